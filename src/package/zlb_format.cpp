/*
 * Converts trailer and directory records between bytes and structures at fixed little-endian
 * offsets, and compares entry names. Parsing copies each field as it is, without checking its
 * value.
 */
#include "package/zlb_format.h"

#include <cstring>

namespace kvr {

namespace {

uint64_t loadLe(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  // Builds the value from the highest byte down, so the bytes 01 02 with bytes=2 give 0x0201.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void storeLe(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

std::string loadName(const uint8_t* field) {
  // The length byte is at most 255, so a name never reads past its 256-byte field.
  return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
}

void storeName(uint8_t* field, const std::string& name) {
  // A longer name would not fit in the single length byte.
  if (name.size() > zlb::kMaxNameLength) throw EZLBError("Entry name too long: " + name);
  field[0] = uint8_t(name.size());
  std::memcpy(field + 1, name.data(), name.size());
}

char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}  // namespace

TZLBTrailer ParseZlbTrailer(const uint8_t* bytes) {
  TZLBTrailer t;
  // Trailer fields occupy bytes 0 to 24; bytes 25 to 35 are not read.
  t.DataSize = int64_t(loadLe(bytes + 0, 8));
  t.CRC = uint32_t(loadLe(bytes + 8, 4));
  t.Count = uint32_t(loadLe(bytes + 12, 4));
  t.Version = uint32_t(loadLe(bytes + 16, 4));
  t.DirectorySize = uint32_t(loadLe(bytes + 20, 4));
  t.DirectoryCompressed = bytes[24] != 0;
  return t;
}

void SerializeZlbTrailer(const TZLBTrailer& t, uint8_t* bytes) {
  // Zeroing first leaves the unused bytes 25 to 35 as 0.
  std::memset(bytes, 0, zlb::kTrailerSize);
  storeLe(bytes + 0, uint64_t(t.DataSize), 8);
  storeLe(bytes + 8, t.CRC, 4);
  storeLe(bytes + 12, t.Count, 4);
  storeLe(bytes + 16, t.Version, 4);
  storeLe(bytes + 20, t.DirectorySize, 4);
  bytes[24] = t.DirectoryCompressed ? 1 : 0;
}

TZLBEntry ParseZlbEntry(const uint8_t* bytes) {
  TZLBEntry e;
  e.FileName = loadName(bytes);
  e.Path = loadName(bytes + zlb::kNameFieldSize);
  // The numbers follow the two 256-byte name fields; byte 549 is left unused.
  e.PlainSize = int64_t(loadLe(bytes + 512, 8));
  e.StoredSize64 = int64_t(loadLe(bytes + 520, 8));
  e.StoredSize = uint32_t(loadLe(bytes + 528, 4));
  e.Offset = int64_t(loadLe(bytes + 536, 8));
  e.CRC = uint32_t(loadLe(bytes + 544, 4));
  e.Method = bytes[548];
  return e;
}

void SerializeZlbEntry(const TZLBEntry& e, uint8_t* bytes) {
  std::memset(bytes, 0, zlb::kRecordSize);
  storeName(bytes, e.FileName);
  storeName(bytes + zlb::kNameFieldSize, e.Path);
  storeLe(bytes + 512, uint64_t(e.PlainSize), 8);
  storeLe(bytes + 520, uint64_t(e.StoredSize64), 8);
  storeLe(bytes + 528, e.StoredSize, 4);
  storeLe(bytes + 536, uint64_t(e.Offset), 8);
  storeLe(bytes + 544, e.CRC, 4);
  bytes[548] = e.Method;
}

bool ZlbSameName(std::string_view a, std::string_view b) {
  // Names of different lengths never match. Otherwise each byte is compared with only A to Z
  // folded, so "README.TXT" matches "readme.txt", but bytes above 0x7F must be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  return true;
}

}  // namespace kvr
