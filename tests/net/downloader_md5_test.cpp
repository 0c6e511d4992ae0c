// The controller's background MD5: following the stored prefix, finishing the rest, and
// starting over when the bytes under the mark or the file itself changed.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "base/headless_loop.h"
#include "net/download/downloader_md5.h"
#include "net/engine/part_layout.h"
#include "net/engine/part_store.h"
#include "net/engine/target_file.h"
#include "package/verification.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace kvr {
namespace {

using test::patternBytes;
using test::TempDir;
using test::writeFileBytes;

struct Md5Harness {
  explicit Md5Harness(std::chrono::milliseconds mostWriterWait = std::chrono::seconds(5))
      : md5(loop, mostWriterWait) {}
  std::optional<DownloaderMd5::Result> finish(std::int64_t length) {
    std::optional<DownloaderMd5::Result> result;
    md5.finish(file, length, [&](const DownloaderMd5::Result& r) { result = r; });
    loop.runUntil([&] { return result.has_value(); }, std::chrono::seconds(30));
    return result;
  }
  // Waits until the worker has hashed up to the mark it was given.
  void advanceAndWait(std::int64_t mark) {
    md5.advance(mark);
    loop.runUntil([&] { return md5.hashed() >= mark; }, std::chrono::seconds(30));
    ASSERT_EQ(md5.hashed(), mark);
  }

  HeadlessLoop loop;
  TempDir dir;
  std::filesystem::path file = dir / "download.bin";
  DownloaderMd5 md5;
};

TEST(DownloaderMd5, PrefixHashedWhileGrowingThenTheRest) {
  Md5Harness h;
  const std::string bytes = patternBytes(3 * 1024 * 1024 + 17, 1);
  writeFileBytes(h.file, bytes);
  h.md5.begin(h.file);
  h.advanceAndWait(1024 * 1024);
  h.advanceAndWait(2 * 1024 * 1024 + 5);
  auto result = h.finish(static_cast<std::int64_t>(bytes.size()));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->md5, Md5Hex(bytes));
  EXPECT_EQ(result->length, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(result->hashedBeforeEnd, 2 * 1024 * 1024 + 5);
  EXPECT_FALSE(result->startedOver);
}

TEST(DownloaderMd5, MarkMovingBackStartsOver) {
  Md5Harness h;
  std::string bytes = patternBytes(600000, 2);
  writeFileBytes(h.file, bytes);
  h.md5.begin(h.file);
  h.advanceAndWait(500000);
  // A part below the mark is fetched again, with other bytes this time.
  bytes.replace(1000, 3000, patternBytes(3000, 9));
  writeFileBytes(h.file, bytes);
  h.md5.advance(1000);
  auto result = h.finish(static_cast<std::int64_t>(bytes.size()));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->md5, Md5Hex(bytes));
  EXPECT_TRUE(result->startedOver);
}

TEST(DownloaderMd5, WriteBelowWhatWasHashedStartsOverEvenWhenTheMarkNeverMovedBack) {
  // A part restarted from its start and answered with other bytes: by the next look the
  // stored prefix is back where it was, so only the write itself tells.
  for (const std::int64_t at : {0, 4095, 499999}) {
    SCOPED_TRACE(at);
    Md5Harness h;
    std::string bytes = patternBytes(600000, 2);
    writeFileBytes(h.file, bytes);
    h.md5.begin(h.file);
    h.advanceAndWait(500000);
    bytes.replace(static_cast<std::size_t>(at), 1, 1,
                  static_cast<char>(~bytes[static_cast<std::size_t>(at)]));
    writeFileBytes(h.file, bytes);
    h.md5.written(at);
    h.md5.advance(500000);
    auto result = h.finish(static_cast<std::int64_t>(bytes.size()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->md5, Md5Hex(bytes));
    EXPECT_TRUE(result->startedOver);
  }
}

TEST(DownloaderMd5, WritesAtOrAboveWhatWasHashedKeepThePrefix) {
  Md5Harness h;
  std::string bytes = patternBytes(600000, 3);
  writeFileBytes(h.file, bytes);
  h.md5.begin(h.file);
  h.advanceAndWait(300000);
  bytes.replace(300000, 1, 1, 'x');
  writeFileBytes(h.file, bytes);
  h.md5.written(300000);
  h.md5.written(std::numeric_limits<std::int64_t>::max());  // nothing written
  auto result = h.finish(static_cast<std::int64_t>(bytes.size()));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->md5, Md5Hex(bytes));
  EXPECT_FALSE(result->startedOver);
  EXPECT_EQ(result->hashedBeforeEnd, 300000);
}

TEST(DownloaderMd5, FileReplacedUnderItsNameIsHashedAnew) {
  Md5Harness h;
  writeFileBytes(h.file, patternBytes(400000, 3));
  h.md5.begin(h.file);
  h.advanceAndWait(400000);
  std::filesystem::remove(h.file);
  const std::string fresh = patternBytes(400000, 4);
  writeFileBytes(h.file, fresh);
  auto result = h.finish(-1);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->md5, Md5Hex(fresh));
  EXPECT_TRUE(result->startedOver);
}

TEST(DownloaderMd5, WholeFileWithoutAPrefixAndShortOrUnreadableFiles) {
  Md5Harness h;
  const std::string bytes = patternBytes(123457, 5);
  writeFileBytes(h.file, bytes);
  auto whole = h.finish(-1);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->md5, Md5Hex(bytes));
  EXPECT_EQ(whole->hashedBeforeEnd, 0);
  // A file shorter than the length asked for gives the digest of what is there.
  auto longer = h.finish(999999);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->md5, Md5Hex(bytes));
  // A missing file, a folder or a link under the name has no digest, not that of an empty file.
  std::filesystem::remove(h.file);
  for (const char* what : {"missing", "folder", "link"}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "folder") std::filesystem::create_directory(h.file);
    if (std::string(what) == "link") {
      std::filesystem::remove(h.file);
      writeFileBytes(h.file.string() + ".real", "");
      std::filesystem::create_symlink(h.file.string() + ".real", h.file);
    }
    auto unreadable = h.finish(-1);
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->unreadable);
    EXPECT_EQ(unreadable->md5, "");
  }
}

TEST(DownloaderMd5, CancelDropsTheResult) {
  Md5Harness h;
  writeFileBytes(h.file, patternBytes(2 * 1024 * 1024, 6));
  bool delivered = false;
  h.md5.finish(h.file, -1, [&](const DownloaderMd5::Result&) { delivered = true; });
  h.md5.cancel();
  // A later job is delivered, the cancelled one never.
  auto next = h.finish(10);
  ASSERT_TRUE(next);
  EXPECT_FALSE(delivered);
}

// The engine's store hands its writes to the hash. Bytes written where the hash stands are hashed
// from memory; a later rewrite of them (a reply that starts the part over, or a truncation and a
// new first write) sends the hash back to the file, so the verdict is over the bytes on disk.
TEST(DownloaderMd5, BytesHashedFromMemoryThenRewrittenGetTheVerdictOfTheFile) {
  constexpr std::int64_t kLength = 3 * 1024 * 1024 + 11;
  const std::string first = patternBytes(kLength, 7);
  const std::string second = patternBytes(kLength, 8);
  for (const bool truncate : {false, true}) {
    SCOPED_TRACE(truncate ? "truncated" : "part started over");
    Md5Harness h;
    TargetFile target(h.file, TargetFile::Mode::CreateTruncate);
    PartStore store;
    store.setFile(&target);
    store.setSink(h.md5.sink());
    h.md5.begin(h.file);
    store.setParts(kLength, true, ComputePartLayout(kLength, 1), {0});
    store.authorise(0, 1);
    const auto write = [&](std::int64_t offset, std::string_view bytes) {
      std::size_t stored = 0;
      std::error_code error;
      ASSERT_EQ(store.write(0, 1, offset, bytes, stored, error), PartStore::WriteResult::kStored);
    };
    // Most of the first version, in the pieces a transfer brings, hashed as it comes.
    constexpr std::int64_t kHashedPart = 2 * 1024 * 1024;
    for (std::int64_t at = 0; at < kHashedPart; at += 256 * 1024) {
      write(at, std::string_view(first).substr(static_cast<std::size_t>(at), 256 * 1024));
    }
    h.loop.runUntil([&] { return h.md5.hashed() >= kHashedPart; }, std::chrono::seconds(30));
    ASSERT_EQ(h.md5.hashed(), kHashedPart);

    // The whole file again, with other bytes.
    if (truncate) {
      std::error_code error;
      ASSERT_TRUE(store.truncateFile(error));
      store.setParts(kLength, true, ComputePartLayout(kLength, 1), {0});
      store.authorise(0, 2);
      std::size_t stored = 0;
      ASSERT_EQ(store.write(0, 2, 0, second, stored, error), PartStore::WriteResult::kStored);
    } else {
      ASSERT_TRUE(store.restartPart(0, 1));
      write(0, second);
    }
    auto result = h.finish(kLength);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->startedOver);
    EXPECT_EQ(result->md5, Md5Hex(second));
    EXPECT_EQ(result->length, kLength);
  }
}

// Bytes handed over in file order are hashed without reading the file back: a file that does
// not hold them (here, never written) still gets their digest, which shows where they came from.
TEST(DownloaderMd5, HandedOverBytesInFileOrderAreHashedFromMemory) {
  Md5Harness h;
  const std::string bytes = patternBytes(5 * 1024 * 1024 + 3, 9);
  writeFileBytes(h.file, std::string(bytes.size(), '\0'));
  h.md5.begin(h.file);
  const auto sink = h.md5.sink();
  for (std::size_t at = 0; at < bytes.size(); at += 100000) {
    sink->stored(static_cast<std::int64_t>(at), std::string_view(bytes).substr(at, 100000));
  }
  auto result = h.finish(static_cast<std::int64_t>(bytes.size()));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->md5, Md5Hex(bytes));
  EXPECT_EQ(result->fromMemory, static_cast<std::int64_t>(bytes.size()));
  EXPECT_FALSE(result->startedOver);
}

// A writer held back for the hash (its queue full, or far ahead of it while the parts go out in
// file order) is let go by the hash, before the hash runs out of work: all the parts share the
// writer's thread, so the bytes the hash waits for come only while the writer goes on. The time
// limit here is an hour, so a writer the hash fails to let go hangs the test.
TEST(DownloaderMd5, AWriterHeldBackIsLetGoByTheHashNotByTheClock) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  const std::string bytes = patternBytes(64 * kMiB + 5, 4);
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (const bool handedOver : {false, true}) {
    SCOPED_TRACE(handedOver ? "bytes handed over in file order" : "bytes in the file, far writer");
    Md5Harness h(std::chrono::hours(1));
    // Handed-over bytes are hashed from memory, so the file need not hold them.
    writeFileBytes(h.file, handedOver ? std::string(bytes.size(), '\0') : bytes);
    h.md5.begin(h.file);
    const auto sink = h.md5.sink();
    sink->partsInFileOrder(true);
    if (handedOver) {
      for (std::int64_t at = 0; at < size; at += kMiB / 4) {
        sink->stored(at, std::string_view(bytes).substr(static_cast<std::size_t>(at), kMiB / 4));
      }
    } else {
      sink->prefixStored(size);
      sink->stored(size + 60 * kMiB, "far ahead");
    }
    auto result = h.finish(size);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->md5, Md5Hex(bytes));
    EXPECT_EQ(result->writerWaitsCutShort, 0);
    if (handedOver) {
      EXPECT_EQ(result->fromMemory, size);
      EXPECT_GT(result->writerWaits, 0);  // 64 MiB through a queue of a few
    }
  }
}

}  // namespace
}  // namespace kvr
