#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include "ini_test_util.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

TEST(WriteFileAtomically, ReplacesContentAndKeepsMode) {
  test::TempDir dir;
  const auto path = dir.path() / "f";
  std::error_code error;
  ASSERT_TRUE(writeFileAtomically(path, "first", error)) << error.message();
  EXPECT_EQ(readFileBytes(path), "first");
  std::filesystem::permissions(path, std::filesystem::perms(0604));
  ASSERT_TRUE(writeFileAtomically(path, std::string_view("second\0", 7), error));
  EXPECT_EQ(readFileBytes(path), std::string("second\0", 7));
  EXPECT_EQ(test::permissionBits(path), 0604u);
  EXPECT_EQ(test::countEntries(dir.path()), 1u);
}

TEST(WriteFileAtomically, FollowsALinkAndKeepsIt) {
  test::TempDir dir;
  writeFileBytes(dir / "real", "old");
  std::filesystem::create_symlink("real", dir / "link");
  std::error_code error;
  ASSERT_TRUE(writeFileAtomically(dir / "link", "new", error)) << error.message();
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(readFileBytes(dir / "real"), "new");
}

TEST(WriteFileAtomically, RefusesFoldersAndMissingFolders) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "d");
  std::error_code error;
  EXPECT_FALSE(writeFileAtomically(dir / "d", "x", error));
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "f", "x", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(ReadFileLimited, BoundsAndKinds) {
  test::TempDir dir;
  writeFileBytes(dir / "f", "12345");
  std::error_code error;
  EXPECT_EQ(readFileLimited(dir / "f", 5, error), "12345");
  EXPECT_EQ(readFileLimited(dir / "f", 4, error), std::nullopt);
  EXPECT_EQ(error, std::errc::file_too_large);
  EXPECT_EQ(readFileLimited(dir.path(), 100, error), std::nullopt);
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_EQ(readFileLimited(dir / "none", 100, error), std::nullopt);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  writeFileBytes(dir / "empty", "");
  EXPECT_EQ(readFileLimited(dir / "empty", 0, error), "");
}

TEST(EnsureFolder, CreatesParentsAndRefusesAFileInTheWay) {
  test::TempDir dir;
  std::error_code error;
  EXPECT_TRUE(ensureFolder(dir.path() / "a" / "b" / "c", error));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
  writeFileBytes(dir / "file", "");
  EXPECT_FALSE(ensureFolder(dir.path() / "file" / "sub", error));
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace kvr
