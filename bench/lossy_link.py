#!/usr/bin/env python3
"""A user-space long lossy link between two tun devices, for kernels without a delaying qdisc.

    lossy_link.py SERVER_TUN CLIENT_TUN [delay 40ms] [loss 0.5%] [limit 10000]

Opens the two tun devices (made here, gone when this process ends), prints "ready" on standard
output, and then copies packets between them until SIGTERM:
  - from SERVER_TUN to CLIENT_TUN: a share of "loss" dropped at random, the rest held for "delay"
    and then delivered in order; at most "limit" packets waiting, further ones dropped (the same
    words as the kernel's delaying qdisc on the server's side);
  - from CLIENT_TUN to SERVER_TUN: as they come.
The limit's default is ten times the qdisc's: there, the sending host's own small-queue limits
keep each connection from filling it, while a tun device lets go of the packets it hands here, so
the senders fill whatever queue there is. With the qdisc's 1000, a few fast connections over
40 ms lose a tenth of their packets to the queue on top of the loss asked for.
The caller moves each device into its namespace and gives it its addresses; the open file
descriptors stay valid across the move. The loss draws are seeded from BENCH_LINK_SEED
(default 1), so a run drops the same packets of the same sequence.
Python standard library only. Exit status 2 on bad arguments, 1 when a device cannot be made.
Checked by bench/lossy_link_test.py (as root).
"""

import collections
import ctypes
import errno
import fcntl
import os
import random
import re
import select
import signal
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000
PR_SET_PDEATHSIG = 1
READ_BATCH = 256  # packets read from one device before looking at the other
PACKET_MAX = 65536


def usage(message):
    sys.stderr.write(f"lossy_link: {message}\n")
    sys.exit(2)


def parse_duration(text):
    m = re.fullmatch(r"([0-9]+(?:\.[0-9]*)?)(us|ms|s)?", text)
    if not m:
        usage(f"not a delay: {text!r}")
    scale = {"us": 1e-6, "ms": 1e-3, "s": 1.0, None: 1e-6}[m.group(2)]  # bare numbers are µs
    return float(m.group(1)) * scale


def parse_link(words):
    delay, loss, limit = 0.0, 0.0, 10000
    if words and words[0] == "netem":  # the qdisc's own name may lead, as in BENCH_LINK
        words = words[1:]
    i = 0
    while i < len(words):
        if i + 1 >= len(words):
            usage(f"{words[i]!r} needs a value")
        key, value = words[i], words[i + 1]
        if key == "delay":
            delay = parse_duration(value)
        elif key == "loss":
            m = re.fullmatch(r"([0-9]+(?:\.[0-9]*)?)%?", value)
            if not m or float(m.group(1)) > 100:
                usage(f"not a loss share: {value!r}")
            loss = float(m.group(1)) / 100
        elif key == "limit":
            if not value.isdigit() or int(value) == 0:
                usage(f"not a packet limit: {value!r}")
            limit = int(value)
        else:
            usage(f"unknown link word {key!r} (delay, loss and limit are known)")
        i += 2
    return delay, loss, limit


def open_tun(name):
    if not name or len(name) > 15:
        usage(f"not a device name: {name!r}")
    fd = os.open("/dev/net/tun", os.O_RDWR | os.O_NONBLOCK)
    try:
        fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TUN | IFF_NO_PI))
    except OSError as e:
        os.close(fd)
        sys.stderr.write(f"lossy_link: cannot make {name}: {e.strerror}\n")
        sys.exit(1)
    return fd


def die_with_parent():
    # Should the caller be killed outright, its exit trap never runs: go with it.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass
    if os.getppid() == 1:
        sys.exit(0)


def main():
    if len(sys.argv) < 3:
        usage("usage: lossy_link.py SERVER_TUN CLIENT_TUN [delay D] [loss P%] [limit N]")
    delay, loss, limit = parse_link(sys.argv[3:])
    seed = os.environ.get("BENCH_LINK_SEED", "1")
    rng = random.Random(seed)

    def on_term(_sig, _frame):
        # Raised, not flagged: the interpreter resumes an interrupted poll() by itself, and an
        # idle link would wait in it for ever.
        raise Stop()

    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)
    die_with_parent()

    server = open_tun(sys.argv[1])
    client = open_tun(sys.argv[2])
    sys.stdout.write("ready\n")
    sys.stdout.flush()

    counts = {"forwarded": 0, "returned": 0, "lost": 0, "overflow": 0, "write_failed": 0}
    try:
        run(server, client, delay, loss, limit, rng, counts)
    except Stop:
        pass
    sys.stderr.write("lossy_link: " + " ".join(f"{k} {v}" for k, v in counts.items()) + "\n")


class Stop(Exception):
    pass


def run(server, client, delay, loss, limit, rng, counts):
    """Copies packets until a signal raises Stop."""
    # The delay is the same for every packet, so the packets waiting are in order of due time.
    waiting = collections.deque()
    poller = select.poll()
    poller.register(server, select.POLLIN)
    poller.register(client, select.POLLIN)

    def write(fd, packet):
        try:
            os.write(fd, packet)
            return True
        except OSError as e:
            # The device is down or its namespace going away: the packet is lost, as on a wire.
            if e.errno not in (errno.EIO, errno.EINVAL, errno.ENOBUFS, errno.EAGAIN, errno.EBADFD):
                raise
            counts["write_failed"] += 1
            return False

    read = os.read
    while True:
        now = time.monotonic()
        while waiting and waiting[0][0] <= now:
            if write(client, waiting.popleft()[1]):
                counts["forwarded"] += 1
        timeout_ms = None
        if waiting:
            timeout_ms = max(0.0, (waiting[0][0] - now) * 1000)
        events = poller.poll(timeout_ms)
        # What a wake-up finds queued arrived by now; one clock read serves the whole batch.
        due = time.monotonic() + delay
        for fd, _ev in events:
            for _ in range(READ_BATCH):
                try:
                    packet = read(fd, PACKET_MAX)
                except BlockingIOError:
                    break
                except OSError as e:
                    if e.errno in (errno.EIO, errno.EBADFD):
                        break
                    raise
                if fd == client:
                    if write(server, packet):
                        counts["returned"] += 1
                elif loss and rng.random() < loss:
                    counts["lost"] += 1
                elif len(waiting) >= limit:
                    counts["overflow"] += 1
                elif delay == 0:
                    if write(client, packet):
                        counts["forwarded"] += 1
                else:
                    waiting.append((due, packet))


if __name__ == "__main__":
    main()
