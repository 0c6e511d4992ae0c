/*
 * Builds ZLB archives for the tests with the real writer and then edits their bytes in place.
 * Offsets are found from the trailer at the end of the file: the directory sits just before the
 * trailer and the data just before the directory. A test that patches a record or the data calls
 * resealCrc afterwards, so the archive still passes the CRC check and only the intended change is
 * tested.
 */
#include "zlb_fixture.h"

#include <zlib.h>

#include <array>
#include <fstream>

#include "support/temp_dir.h"

namespace kvr::test {

std::string fixtureData(size_t size, bool compressible, uint32_t seed) {
  std::string out;
  out.reserve(size);
  // Seeds the generator from seed, so the same seed always gives the same bytes.
  uint32_t x = seed * 2654435761u + 12345;
  static const char* words[] = {"offer ",    "Kelvra ",    "screen ",
                                "recorder ", "[Main]\r\n", "=1\r\n"};
  while (out.size() < size) {
    // Linear congruential step: the state wraps modulo 2^32 on each iteration.
    x = x * 1664525u + 1013904223u;
    if (compressible) {
      // Picks one of the six words from the state's middle bits, so the output is repetitive text
      // that deflates well.
      out += words[(x >> 16) % 6];
    } else {
      // Takes the top byte of the state as noise, which barely compresses.
      out += char(x >> 24);
    }
  }
  // The last word may overshoot, so the result is cut to exactly size bytes.
  out.resize(size);
  return out;
}

void writeFixtureArchive(const std::filesystem::path& path,
                         const std::vector<FixtureEntry>& entries,
                         const ZlbWriterOptions& options) {
  ZlbWriter writer(path, options);
  for (const FixtureEntry& e : entries) writer.AddData(e.data, e.name, e.method);
  writer.Commit();
}

// Writes the lowest byte first; for example, value 0x1234 with bytes=2 writes 0x34 then 0x12.
void patchLe(const std::filesystem::path& path, int64_t offset, uint64_t value, int bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  for (int i = 0; i < bytes; ++i) f.put(char(value >> (8 * i)));
}

void flipByte(const std::filesystem::path& path, int64_t offset) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekg(offset);
  const int byte = f.get();
  f.seekp(offset);
  // Writing the complement changes the byte whatever its value was; for example, 0x00 becomes
  // 0xFF.
  f.put(char(~byte));
}

namespace {

TZLBTrailer readTrailer(const std::filesystem::path& path) {
  std::string bytes = readFileBytes(path);
  // The trailer is the last kTrailerSize bytes of the file.
  return ParseZlbTrailer(
      reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - zlb::kTrailerSize));
}

}  // namespace

int64_t trailerOffset(const std::filesystem::path& path) {
  return int64_t(std::filesystem::file_size(path)) - int64_t(zlb::kTrailerSize);
}

int64_t recordOffset(const std::filesystem::path& path, size_t index) {
  TZLBTrailer t = readTrailer(path);
  // The directory ends where the trailer starts, and records are fixed-size, so record index
  // starts index*kRecordSize bytes after the directory start.
  return trailerOffset(path) - int64_t(t.DirectorySize) + int64_t(index * zlb::kRecordSize);
}

void resealCrc(const std::filesystem::path& path) {
  std::string bytes = readFileBytes(path);
  TZLBTrailer t = readTrailer(path);
  int64_t end = trailerOffset(path);
  // The CRC covers the data and the directory, which run back to back up to the trailer.
  int64_t start = end - int64_t(t.DirectorySize) - t.DataSize;
  uLong crc = crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data() + start),
                      size_t(end - start));
  // The CRC is stored 8 bytes into the trailer as a 4-byte little-endian value.
  patchLe(path, end + 8, crc, 4);
}

}  // namespace kvr::test
