/*
 * Exercises the ZLB archive reader TZLBArc2 against archives written by the fixture writer: round
 * trips over every method and directory form, the cipher's tail handling and key rule, damaged
 * archives, failure kinds, state errors, the entry size limit and the one-call ExtractFile. Most
 * tests write an archive to a temporary folder, may patch bytes of its trailer or first directory
 * record with patchLe, then open it with a reader set up by configure and compare extracted bytes
 * or exception texts. messageOf and failureOf turn an EZLBError into its text or its failure kind,
 * so case tables can compare them.
 */
#include "package/zlb_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "base/system_crypto.h"
#include "package/zlb_cipher.h"
#include "package/zlb_extract.h"
#include "support/temp_dir.h"
#include "zlb_fixture.h"

namespace kvr {
namespace {

using test::fixtureData;
using test::FixtureEntry;
using test::patchLe;
using test::writeFixtureArchive;

constexpr const char* kPassword = "zpt8_1975";

// A reader as the installer's recommendation archive needs it, entry CRC on.
void configure(TZLBArc2& reader) {
  reader.Password = kPassword;
  // Without a decrypt handler, encrypted entries fail with "No decryption algorithm found", as
  // EncryptedEntryNeedsPasswordAndHandler shows.
  reader.OnDecryptStream = &TZipDeCompression::DecryptStream;
  reader.VerifyFileCRC = true;
}

// Extracts the named entry into a string; failures surface as EZLBError from ExtractByName.
std::string extractByName(TZLBArc2& reader, const std::string& name) {
  std::ostringstream out;
  reader.ExtractByName(out, name);
  return out.str();
}

// Returns the text of the EZLBError that action throws, or "(no error)" when it returns normally;
// other exception types pass through.
std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EZLBError& e) {
    return e.what();
  }
  return "(no error)";
}

// Every method, both directory forms, with and without leading bytes, sizes around the chunk
// and cipher block edges.
TEST(ZlbArchive, RoundTripTable) {
  test::TempDir dir;
  const ZlbMethod methods[] = {ZlbMethod::Deflate, ZlbMethod::Stored, ZlbMethod::DeflateEncrypted,
                               ZlbMethod::StoredEncrypted};
  // Sizes straddle a 16-byte cipher block (15, 16, 17) and 4096 (4095, 4097), and 70001 is large
  // enough to span many of either.
  const size_t sizes[] = {0, 1, 15, 16, 17, 4095, 4097, 70001};
  int archiveNumber = 0;
  for (bool compressDir : {false, true}) {
    // The second lead puts 7 bytes ahead of the archive, so ArchiveStart must report 7 and
    // extraction must still find every entry.
    for (const std::string& leading : {std::string(), std::string("MZ\x90\0stub", 7)}) {
      for (ZlbMethod method : methods) {
        std::vector<FixtureEntry> entries;
        for (size_t size : sizes) {
          // Even sizes use fixtureData's true variant and odd sizes the other; the size doubles as
          // seed so entries differ.
          entries.push_back({"Data\\e" + std::to_string(size) + ".bin",
                             fixtureData(size, size % 2 == 0, uint32_t(size)), method});
        }
        auto path = dir / ("a" + std::to_string(archiveNumber++) + ".zlb");
        writeFixtureArchive(path, entries, {compressDir, kPassword, leading});

        TZLBArc2 reader;
        configure(reader);
        reader.Open(path);
        ASSERT_EQ(reader.Count(), entries.size());
        EXPECT_EQ(reader.ArchiveStart(), int64_t(leading.size()));
        EXPECT_EQ(reader.Trailer().DirectoryCompressed, compressDir);
        for (size_t i = 0; i < entries.size(); ++i) {
          SCOPED_TRACE(entries[i].name + " method " + std::to_string(int(method)) +
                       (compressDir ? " compressed dir" : "") + (leading.empty() ? "" : " lead"));
          EXPECT_EQ(reader.GetEntry(i).FullName(), entries[i].name);
          EXPECT_EQ(reader.GetEntry(i).Method, uint8_t(method));
          // Name in another letter case.
          EXPECT_EQ(extractByName(reader, "dATA\\E" + entries[i].name.substr(6)), entries[i].data);
        }
      }
    }
  }
}

// Ciphertext of a stored encrypted entry is as long as its data: tails of 0..15 bytes after
// zero, one and several full blocks.
TEST(ZlbArchive, CipherTextTails) {
  test::TempDir dir;
  std::vector<FixtureEntry> entries;
  // Sizes are blocks*16+tail, e.g. one block with tail 5 gives 21 bytes.
  for (size_t blocks : {0u, 1u, 513u}) {
    for (size_t tail = 0; tail < 16; ++tail) {
      size_t size = blocks * 16 + tail;
      entries.push_back({"t" + std::to_string(size), fixtureData(size, false, uint32_t(size)),
                         ZlbMethod::StoredEncrypted});
    }
  }
  writeFixtureArchive(dir / "tails.zlb", entries, {false, kPassword, {}});
  TZLBArc2 reader;
  configure(reader);
  reader.Open(dir / "tails.zlb");
  for (size_t i = 0; i < entries.size(); ++i) {
    // The stored size is the plain size plus 24, an 8-byte salt and a 16-byte IV, with no padding
    // for the tail.
    EXPECT_EQ(reader.GetEntry(i).StoredSize, entries[i].data.size() + 24);
    EXPECT_EQ(extractByName(reader, entries[i].name), entries[i].data) << entries[i].name;
  }
}

// Stored data built here with single AES blocks, not the writer: salt 01..08, an IV of zeros,
// the key HAVAL-256/5(salt + "zpt8_1975" rule), then one CBC block and a 4-byte tail XORed with
// the encryption of that ciphertext block.
TEST(ZlbArchive, DecryptsWithTheArchiveKeyRule) {
  // The password keeps as many UTF-16LE bytes as it has characters: nine for "zpt8_1975", cutting
  // its fifth character's high byte.
  EXPECT_EQ(ZlbPasswordBytes("zpt8_1975"), std::string("z\0p\0t\0"
                                                       "8\0_",
                                                       9));
  // The UTF-8 é (C3 A9) becomes E9 00, and three characters keep three bytes.
  EXPECT_EQ(ZlbPasswordBytes("\xC3\xA9t\xC3\xA9"), std::string("\xE9\0t", 3));  // "été"

  // The key equals the third known answer of the HAVAL test, the digest of salt 01..08 followed by
  // those nine password bytes.
  const Aes256::Key key = {0xd1, 0x54, 0x3e, 0x75, 0x90, 0x0b, 0xb7, 0xdc, 0x3f, 0x22, 0xec,
                           0x91, 0xd0, 0xc0, 0x7b, 0x2e, 0xc9, 0x18, 0xd2, 0xaa, 0x69, 0x56,
                           0x63, 0xbb, 0x28, 0x50, 0x9f, 0xb9, 0xe5, 0x0b, 0x45, 0x29};
  const std::string plain = "[Main]\r\nOffers=3\r\nX=";  // 16 + 4 bytes
  ASSERT_EQ(plain.size(), 20u);
  // With an IV of zeros the first CBC block is the plain encryption of the first 16 bytes.
  uint8_t c1[16], keystream[16];
  Aes256 aes(key);
  ASSERT_TRUE(aes.encryptBlocks(reinterpret_cast<const uint8_t*>(plain.data()), c1, 16));
  ASSERT_TRUE(aes.encryptBlocks(c1, keystream, 16));

  // Layout read by DecryptStream: salt, IV of zeros, then ciphertext, 8+16+16+4 = 44 bytes in all.
  std::string stored("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  stored += std::string(16, '\0');
  stored.append(reinterpret_cast<const char*>(c1), 16);
  for (int i = 0; i < 4; ++i) stored += char(plain[16 + i] ^ keystream[i]);

  // A minimal ZlbSource over a string; read returns fewer bytes than asked near the end and 0 once
  // drained.
  struct : ZlbSource {
    std::string data;
    size_t at = 0;
    size_t read(uint8_t* buffer, size_t size) override {
      size_t take = std::min(size, data.size() - at);
      std::copy_n(data.data() + at, take, buffer);
      at += take;
      return take;
    }
  } source;
  source.data = stored;
  std::ostringstream out;
  ZlbOstreamSink sink(out);
  // The full stored size, 44, is given as the entry's length in the source.
  TZipDeCompression::DecryptStream(source, sink, "zpt8_1975", int64_t(stored.size()));
  EXPECT_EQ(out.str(), plain);
}

// One damaged-archive case: damage patches a freshly written archive, expected is the exception
// text, and failsOnOpen chooses whether Open or the later extraction must throw it.
struct FailureCase {
  const char* what;
  std::function<void(const std::filesystem::path&)> damage;  // applied to a good archive
  std::string expected;                                      // message of Open or extraction
  bool failsOnOpen = true;
};

// Hostile or broken archives: a clean exception with the right text, never a crash or a huge
// allocation (the sanitizer build runs this table too).
TEST(ZlbArchive, DamagedArchives) {
  const std::string corrupted = "The archive appears to be corrupted";
  const std::string registry = "Error reading registry";
  // Patches a little-endian field at an offset inside the trailer; per the case names, 0 is the
  // data size, 12 the entry count, 16 the version, 20 the directory size and 24 the compressed
  // flag.
  auto trailer = [](const std::filesystem::path& p, int field, uint64_t v, int bytes) {
    patchLe(p, test::trailerOffset(p) + field, v, bytes);
  };
  // Patches a field of the first directory record, then reseals the CRC so the archive checksum
  // does not report the change before the checks under test.
  auto record = [](const std::filesystem::path& p, int field, uint64_t v, int bytes) {
    patchLe(p, test::recordOffset(p, 0) + field, v, bytes);
    test::resealCrc(p);
  };
  // Record offsets per the case names: 512 plain size, 528 stored size, 536 entry offset, 548
  // method. Cases with failsOnOpen false must open and then fail on extraction.
  const std::vector<FailureCase> cases = {
      {"flipped data byte", [](auto& p) { test::flipByte(p, 3); }, corrupted},
      {"version 3", [&](auto& p) { trailer(p, 16, 3, 4); },
       "The archive was created with a different version of ZLBArchive (v3)"},
      {"version 1", [&](auto& p) { trailer(p, 16, 1, 4); },
       "The archive was created with a different version of ZLBArchive (v1)"},
      {"shorter than a trailer", [](auto& p) { std::filesystem::resize_file(p, 20); }, corrupted},
      {"negative data size", [&](auto& p) { trailer(p, 0, uint64_t(-5), 8); }, corrupted},
      {"data size past the file start", [&](auto& p) { trailer(p, 0, 1ull << 40, 8); }, corrupted},
      {"directory size past the file start", [&](auto& p) { trailer(p, 20, 0xFFFFFFF0, 4); },
       corrupted},
      {"count whose record bytes wrap 32 bits", [&](auto& p) { trailer(p, 12, 0x80000001, 4); },
       corrupted},
      {"count beyond the plain directory", [&](auto& p) { trailer(p, 12, 3, 4); }, corrupted},
      {"compressed flag on a plain directory", [&](auto& p) { trailer(p, 24, 1, 1); }, registry},
      {"negative entry offset", [&](auto& p) { record(p, 536, uint64_t(-1), 8); }, corrupted,
       false},
      {"entry offset past the data", [&](auto& p) { record(p, 536, 1ull << 33, 8); }, corrupted,
       false},
      {"stored size below salt and IV", [&](auto& p) { record(p, 528, 10, 4); }, corrupted, false},
      {"stored size past the data", [&](auto& p) { record(p, 528, 0x7FFFFFFF, 4); }, corrupted,
       false},
      {"negative plain size", [&](auto& p) { record(p, 512, uint64_t(-24), 8); }, corrupted, false},
      {"plain size over the limit", [&](auto& p) { record(p, 512, 1ull << 60, 8); },
       "installer.upt is larger than the extraction limit", false},
      {"plain size beyond the stored data", [&](auto& p) { record(p, 512, 5000, 8); }, corrupted,
       false},
      {"unknown method", [&](auto& p) { record(p, 548, 9, 1); }, corrupted, false},
  };
  test::TempDir dir;
  const std::string data = fixtureData(3000, true);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = dir / "damaged.zlb";
    // Each case starts from a fresh archive with one stored encrypted entry, because damage
    // changes the file in place.
    writeFixtureArchive(path, {{"installer.upt", data, ZlbMethod::StoredEncrypted}},
                        {false, kPassword, {}});
    c.damage(path);
    TZLBArc2 reader;
    configure(reader);
    if (c.failsOnOpen) {
      EXPECT_EQ(messageOf([&] { reader.Open(path); }), c.expected);
      EXPECT_FALSE(reader.IsOpen());
    } else {
      reader.Open(path);
      EXPECT_EQ(messageOf([&] { extractByName(reader, "installer.upt"); }), c.expected);
    }
  }
}

TEST(ZlbArchive, DamagedCompressedDirectory) {
  test::TempDir dir;
  auto path = dir / "dir.zlb";
  auto build = [&] {
    writeFixtureArchive(path, {{"a.txt", "alpha", ZlbMethod::Deflate}}, {true, {}, {}});
  };
  TZLBArc2 reader;

  build();  // more entries than the compressed directory holds
  // On a plain directory the same kind of count damage reads as corruption; on a compressed one it
  // reads as a registry error.
  patchLe(path, test::trailerOffset(path) + 12, 60000, 4);
  EXPECT_EQ(messageOf([&] { reader.Open(path); }), "Error reading registry");

  build();  // the zlib stream itself damaged: its header byte
  // Opened once only to learn DirectorySize, which puts the compressed directory just before the
  // trailer.
  reader.Open(path);
  const int64_t directory = test::trailerOffset(path) - reader.Trailer().DirectorySize;
  patchLe(path, directory, 0xFF, 1);
  // The checksum is resealed so that the broken zlib header, not the checksum, is what Open trips
  // over.
  test::resealCrc(path);
  EXPECT_EQ(messageOf([&] { reader.Open(path); }), "Error reading registry");
  EXPECT_FALSE(reader.IsOpen());
}

TEST(ZlbArchive, FlippedByteFoundByEntryCrcWhenArchiveCheckIsOff) {
  test::TempDir dir;
  auto path = dir / "flip.zlb";
  writeFixtureArchive(path, {{"plain.txt", "hello, archive", ZlbMethod::Stored}});
  // Overwrites the h of "hello" with j; with no leading bytes this entry's stored data starts at
  // offset 0.
  patchLe(path, 0, 'j', 1);
  TZLBArc2 reader;
  configure(reader);
  // With the archive checksum off, Open succeeds and only the entry CRC can catch the change.
  reader.VerifyArchiveCRC = false;
  reader.Open(path);
  EXPECT_EQ(messageOf([&] { extractByName(reader, "plain.txt"); }), "plain.txt failed CRC check");
  reader.VerifyFileCRC = false;
  EXPECT_EQ(extractByName(reader, "plain.txt"), "jello, archive");
}

TEST(ZlbArchive, EncryptedEntryNeedsPasswordAndHandler) {
  test::TempDir dir;
  auto path = dir / "enc.zlb";
  writeFixtureArchive(path, {{"installer.upt", "[Main]\r\n", ZlbMethod::DeflateEncrypted}},
                      {false, kPassword, {}});
  TZLBArc2 reader;
  int decryptCalls = 0;
  // The handler only counts calls, to show a blank password is refused before any decryption
  // starts.
  reader.OnDecryptStream = [&](ZlbSource&, ZlbSink&, const std::string&, int64_t) {
    ++decryptCalls;
  };
  reader.Open(path);
  // A whitespace-only password counts as none, the same as empty.
  for (const char* blank : {"", "  \t"}) {
    reader.Password = blank;
    EXPECT_EQ(messageOf([&] { extractByName(reader, "installer.upt"); }),
              "No password given for encrypted file");
  }
  EXPECT_EQ(decryptCalls, 0);
  reader.Password = kPassword;
  reader.OnDecryptStream = nullptr;
  EXPECT_EQ(messageOf([&] { extractByName(reader, "installer.upt"); }),
            "No decryption algorithm found");
}

// With the entry CRC off, a stored encrypted entry under the wrong key "succeeds" with garbage;
// the CRC-checked extraction turns that into a failure.
TEST(ZlbArchive, WrongPassword) {
  test::TempDir dir;
  auto path = dir / "installer.zlb";
  const std::string data = fixtureData(5000, true);
  writeFixtureArchive(path,
                      {{"installer.upt", data, ZlbMethod::StoredEncrypted},
                       {"packed.upt", data, ZlbMethod::DeflateEncrypted}},
                      {false, kPassword, {}});
  TZLBArc2 reader;
  configure(reader);
  // Differs in the fourth character, which lies inside the nine bytes that form the key.
  reader.Password = "zpt9_1975";
  reader.Open(path);
  EXPECT_EQ(messageOf([&] { extractByName(reader, "installer.upt"); }),
            "installer.upt failed CRC check");
  // Deflate under the wrong key fails too; the test does not pin which text.
  EXPECT_NE(messageOf([&] { extractByName(reader, "packed.upt"); }), "(no error)");

  reader.VerifyFileCRC = false;
  std::string garbage = extractByName(reader, "installer.upt");
  // Stored encryption keeps the length, so the garbage is exactly as long as the data.
  EXPECT_EQ(garbage.size(), data.size());
  EXPECT_TRUE(garbage != data);

  // Only the first nine password bytes (4.5 characters) enter the key: the archives in the
  // field depend on that, so a password that differs later still opens the entry.
  reader.VerifyFileCRC = true;
  // Differs only in the ninth character, outside the first nine bytes, so the key is unchanged.
  reader.Password = "zpt8_1976";
  EXPECT_TRUE(extractByName(reader, "installer.upt") == data);
}

// Like messageOf, but returns the failure kind; when nothing is thrown it records a test failure
// and gives Other.
ZlbFailure failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EZLBError& e) {
    return e.Failure();
  }
  ADD_FAILURE() << "no error";
  return ZlbFailure::Other;
}

// The texts stay the archive's own; the failure kind tells a file that is no archive (or one
// cut short) from a damaged archive and from a wrong password.
TEST(ZlbArchive, FailuresTellWhatIsWrongWithTheFile) {
  test::TempDir dir;
  auto path = dir / "installer.zlb";
  const std::string data = fixtureData(5000, true);
  auto build = [&] {
    writeFixtureArchive(path,
                        {{"installer.upt", data, ZlbMethod::StoredEncrypted},
                         {"packed.upt", data, ZlbMethod::DeflateEncrypted}},
                        {false, kPassword, {}});
  };
  auto openFails = [&] {
    return failureOf([&] {
      TZLBArc2 reader;
      reader.Open(path);
    });
  };
  const int64_t size = [&] {
    build();
    return int64_t(std::filesystem::file_size(path));
  }();
  // Cuts range from 1 byte to all but 20 bytes; each must read as not an archive rather than as
  // damaged.
  for (const int64_t cut : {int64_t(1), int64_t(35), int64_t(37), size / 2, size - 20}) {
    build();
    std::filesystem::resize_file(path, uint64_t(size - cut));
    EXPECT_EQ(openFails(), ZlbFailure::NotAnArchive) << "cut by " << cut;
  }
  for (const uint32_t seed : {1u, 2u, 3u}) {
    // 4096 bytes of noise per seed must also count as not an archive.
    test::writeFileBytes(path, fixtureData(4096, false, seed));
    EXPECT_EQ(openFails(), ZlbFailure::NotAnArchive) << "noise " << seed;
  }
  build();
  patchLe(path, test::trailerOffset(path) + 16, 1, 4);
  EXPECT_EQ(openFails(), ZlbFailure::OlderVersion);
  build();
  // Byte 100 falls in the first entry's stored bytes, so the archive checksum reports the file as
  // damaged.
  test::flipByte(path, 100);
  EXPECT_EQ(openFails(), ZlbFailure::Damaged);

  build();
  TZLBArc2 reader;
  configure(reader);
  reader.Password = "zpt9_1975";
  reader.Open(path);
  for (const char* name : {"installer.upt", "packed.upt"}) {
    // With the archive checksum passing, both methods blame the password.
    EXPECT_EQ(failureOf([&] { extractByName(reader, name); }), ZlbFailure::WrongPassword) << name;
  }
  // Without the archive checksum a damaged entry looks the same: no password is blamed.
  reader.VerifyArchiveCRC = false;
  reader.Open(path);
  EXPECT_EQ(failureOf([&] { extractByName(reader, "packed.upt"); }), ZlbFailure::Damaged);
}

TEST(ZlbArchive, StateErrors) {
  test::TempDir dir;
  TZLBArc2 reader;
  std::ostringstream out;
  EXPECT_EQ(messageOf([&] { reader.Count(); }), "No archive is currently open");
  EXPECT_EQ(messageOf([&] { reader.ExtractByName(out, "x"); }), "No archive is currently open");
  EXPECT_EQ(messageOf([&] { reader.Open(dir / "missing.zlb"); }), "Archive file not found");
  // A folder exists, so it is reported as unopenable, not as missing.
  EXPECT_EQ(messageOf([&] { reader.Open(dir.path()); }),
            "Unable to open archive " + dir.path().string());

  auto path = dir / "one.zlb";
  writeFixtureArchive(path, {{"Sub\\One.txt", "1", ZlbMethod::Deflate}});
  reader.Open(path);
  EXPECT_EQ(reader.Count(), 1u);
  EXPECT_EQ(messageOf([&] { reader.GetEntry(1); }), "Index out of bounds");
  // Names match the full stored path Sub\One.txt; the bare file name is not found.
  EXPECT_EQ(messageOf([&] { reader.ExtractByName(out, "One.txt"); }),
            "One.txt not found in archive");

  // Fed a file changed since Open: positions no longer hold.
  test::writeFileBytes(path, "short");
  // ExtractToStream takes an index and reads positions recorded by Open, now past the end of a
  // 5-byte file.
  EXPECT_EQ(messageOf([&] { reader.ExtractToStream(0, out); }),
            "The archive appears to be corrupted");

  // A failed open leaves the reader closed; an empty path just closes.
  writeFixtureArchive(path, {{"Sub\\One.txt", "1", ZlbMethod::Deflate}});
  reader.Open(path);
  EXPECT_NE(messageOf([&] { reader.Open(dir / "missing.zlb"); }), "(no error)");
  EXPECT_FALSE(reader.IsOpen());
  reader.Open(path);
  reader.Open("");
  EXPECT_FALSE(reader.IsOpen());
}

TEST(ZlbArchive, EntrySizeLimitIsASetting) {
  test::TempDir dir;
  auto path = dir / "big.zlb";
  writeFixtureArchive(path, {{"big.bin", std::string(100000, 'z'), ZlbMethod::Deflate}});
  TZLBArc2 reader;
  // 65536 is below the entry's 100000 bytes; raising the limit to exactly 100000 lets it through,
  // so the limit is inclusive.
  reader.MaxEntrySize = 65536;
  reader.Open(path);
  EXPECT_EQ(messageOf([&] { extractByName(reader, "big.bin"); }),
            "big.bin is larger than the extraction limit");
  reader.MaxEntrySize = 100000;
  EXPECT_EQ(extractByName(reader, "big.bin").size(), 100000u);
}

TEST(ZlbArchive, ExtractFile) {
  test::TempDir dir;
  auto path = dir / "installer.zlb";
  writeFixtureArchive(path,
                      {{"installer.upt", "[Offers]\r\nCount=2\r\n", ZlbMethod::StoredEncrypted}},
                      {false, kPassword, {}});

  std::stringstream out;
  out << "stale";
  // A missing archive neither throws nor writes.
  TZipDeCompression::ExtractFile(dir / "absent.zlb", "installer.upt", out, kPassword);
  EXPECT_EQ(out.str(), "stale");  // nothing happens without the archive

  std::stringstream fresh;
  // The name is in upper case; the options are given as a designated initializer.
  TZipDeCompression::ExtractFile(path, "INSTALLER.UPT", fresh, kPassword, {.VerifyFileCRC = true});
  // The stream's read position is left at 0, so the caller can read the result directly.
  EXPECT_EQ(fresh.tellg(), 0);
  EXPECT_EQ(fresh.str(), "[Offers]\r\nCount=2\r\n");

  std::stringstream wrong;
  EXPECT_EQ(messageOf([&] {
              // zpt7 differs inside the key bytes, so the wrong key shows up as a CRC failure.
              TZipDeCompression::ExtractFile(path, "installer.upt", wrong, "zpt7_1975",
                                             {.VerifyFileCRC = true});
            }),
            "installer.upt failed CRC check");
}

}  // namespace
}  // namespace kvr
