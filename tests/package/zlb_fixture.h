// Archives built for the tests with the real writer, and byte surgery on them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package/zlb_format.h"
#include "package/zlb_writer.h"

namespace kvr::test {

struct FixtureEntry {
  std::string name;
  std::string data;
  ZlbMethod method = ZlbMethod::Deflate;
};

// Deterministic bytes: text-like (compresses well) or noise (does not).
std::string fixtureData(size_t size, bool compressible, uint32_t seed = 1);

void writeFixtureArchive(const std::filesystem::path& path,
                         const std::vector<FixtureEntry>& entries,
                         const ZlbWriterOptions& options = {});

// Little-endian integer of `bytes` bytes at offset into the file.
void patchLe(const std::filesystem::path& path, int64_t offset, uint64_t value, int bytes);
// Inverts every bit of the byte at offset: a change whatever the byte was (salts are random).
void flipByte(const std::filesystem::path& path, int64_t offset);
// Offset of the trailer, and of record i of a plain directory.
int64_t trailerOffset(const std::filesystem::path& path);
int64_t recordOffset(const std::filesystem::path& path, size_t index);
// Recomputes the trailer CRC so that a patched archive still opens with the check on.
void resealCrc(const std::filesystem::path& path);

}  // namespace kvr::test
