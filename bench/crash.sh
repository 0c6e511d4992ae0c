#!/usr/bin/env bash
# The power-cut checker in full: every flush and rename of a 64 MiB four-part kvr-fetch download
# (plain and with --md5), of every writer that replaces a file whole and of the registry, each
# cut with what was not yet flushed dropped, kept and kept in part, then recovered and checked.
# CI runs the same checks bounded (ctest -R CrashCheck).
#
#   bash bench/crash.sh [kvr-crash-check options]
#
# Prints each check's figures (cut points, states tried and recovered, wrong and torn files,
# lost registry values, false verdicts, worst refetch ratio) and the totals; exits non-zero on any
# loss. Options (see tests/crash/crash_check_main.cpp): --only writers|registry|download|md5,
# --states N (bound per check), --seeded K (seeded choices per cut point, default 8),
# --download-mib M (default 64), --rate BYTES_PER_SEC (each connection while recording),
# --shard K/N (the K-th of N processes sharing a long check, each with its own recorded run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target kvr-crash-check -j2 >/dev/null
exec "$build/bin/kvr-crash-check" "$@"
