#include <gtest/gtest.h>

#include "base/system_file.h"
#include "contract/contract_machine.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

// A file is replaced in one step: the name gives the new bytes and nothing is left over.
TEST(FileReplaceContract, ReplacesAnExistingFile) {
  test::TempDir dir;
  test::writeFileBytes(dir / "target", "old");
  test::writeFileBytes(dir / "next", "new!");
  std::error_code error;
  ASSERT_TRUE(replaceFile(dir / "next", dir / "target", error)) << error.message();
  EXPECT_EQ(test::readFileBytes(dir / "target"), "new!");
  EXPECT_FALSE(std::filesystem::exists(dir / "next"));
  EXPECT_FALSE(replaceFile(dir / "next", dir / "target", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// A target held open elsewhere: Windows may refuse to replace it (always while the holder does
// not share deletion; Wine and older systems even when it does), a POSIX rename does not ask.
// Either way the outcome is whole: replaced (the source gone, the holder still reading the old
// bytes) or refused with an error (both files as they were).
TEST(FileReplaceContract, TargetOpenElsewhereIsReplacedWhollyOrNotAtAll) {
  test::TempDir dir;
  for (const bool ownFile : {false, true}) {
    SCOPED_TRACE(ownFile ? "held by a file of ours" : "held by another program");
    test::writeFileBytes(dir / "target", "old");
    test::writeFileBytes(dir / "next", "new!");
    std::error_code error;
    std::shared_ptr<void> holder;
    SystemFile own;
    if (ownFile) {
      own = SystemFile::open(dir / "target", FileOpen::kRead, error);
      ASSERT_TRUE(own.valid()) << error.message();
    } else {
      holder = contract::holdOpenElsewhere(dir / "target");
      ASSERT_NE(holder, nullptr);
    }
    if (replaceFile(dir / "next", dir / "target", error)) {
      EXPECT_EQ(test::readFileBytes(dir / "target"), "new!");
      EXPECT_FALSE(std::filesystem::exists(dir / "next"));
      if (ownFile) {
        std::string seen(3, '\0');
        ASSERT_TRUE(own.readExactlyAt(0, seen.data(), seen.size()));
        EXPECT_EQ(seen, "old");
      }
    } else {
      EXPECT_TRUE(error) << "a refusal comes with its reason";
      EXPECT_EQ(test::readFileBytes(dir / "target"), "old");
      EXPECT_EQ(test::readFileBytes(dir / "next"), "new!");
    }
  }
}

// Positional writes leave the file position and the other bytes alone; a mapped view sees them.
TEST(FileReplaceContract, PositionalWritesAndMappedReads) {
  test::TempDir dir;
  std::error_code error;
  SystemFile file = SystemFile::open(dir / "f", FileOpen::kCreateTruncate, error);
  ASSERT_TRUE(file.valid()) << error.message();
  ASSERT_TRUE(file.writeAll("abcdef", error));
  ASSERT_TRUE(file.writeAllAt(2, "XY", error));
  ASSERT_TRUE(file.writeAll("g", error));
  ASSERT_TRUE(file.flushAll(error));
  EXPECT_EQ(file.size(), 7u);
  const std::optional<MappedFileView> view = MappedFileView::map(file, 0, 7);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->bytes().data()), 7), "abXYefg");
  EXPECT_EQ(MappedFileView::mappingGranularity() % 4096, 0u);

  // Opening a folder as a file is refused, and a new file is not made over an existing one.
  EXPECT_FALSE(SystemFile::open(dir.path(), FileOpen::kRead, error).valid());
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_FALSE(SystemFile::open(dir / "f", FileOpen::kCreateNew, error).valid());
  EXPECT_EQ(error, std::errc::file_exists);
}

// A removed file gives up its name at once, even while a handle of ours still reads it: a file
// made under the name afterwards is a new one, and it stays when that handle closes. (Windows
// otherwise only marks the file, and the new one would go with the old handle.)
TEST(FileReplaceContract, ARemovedFileHeldOpenFreesItsNameAtOnce) {
  test::TempDir dir;
  test::writeFileBytes(dir / "setup.exe", "first");
  std::error_code error;
  SystemFile reader = SystemFile::open(dir / "setup.exe", FileOpen::kRead, error);
  ASSERT_TRUE(reader.valid()) << error.message();
  ASSERT_TRUE(removeFile(dir / "setup.exe", error)) << error.message();
  EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe"));
  test::writeFileBytes(dir / "setup.exe", "second");
  reader = SystemFile();
  EXPECT_EQ(test::readFileBytes(dir / "setup.exe"), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // nothing left beside it once the old handle is gone
  EXPECT_FALSE(removeFile(dir / "missing", error));
}

}  // namespace
}  // namespace kvr
