#include <gtest/gtest.h>

#include "base/system_file.h"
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

}  // namespace
}  // namespace kvr
