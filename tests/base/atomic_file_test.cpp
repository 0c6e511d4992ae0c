/*
 * Checks the file helpers against the real file system, each test in its own temporary folder.
 * writeFileAtomically replaces a file's bytes as a whole, keeps its POSIX mode, and replaces a
 * planted link instead of writing through it. It also leaves no helper file beside the target.
 * readFileLimited enforces an inclusive byte limit, and ensureFolder creates whole chains of
 * folders. Failures come back as a false or empty result, with the reason in the std::error_code
 * passed in.
 */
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
  // Access bits are POSIX's; a Windows file takes its access list from its folder.
  const bool posixBits = std::filesystem::path::preferred_separator == '/';
  // The mode is changed before the second write, so the check further down shows the rewrite
  // carried the old mode over instead of giving the file a default one.
  if (posixBits) std::filesystem::permissions(path, std::filesystem::perms(0604));
  // Seven bytes ending in a NUL show the content is taken by its length, not cut at the first zero
  // byte.
  ASSERT_TRUE(writeFileAtomically(path, std::string_view("second\0", 7), error));
  EXPECT_EQ(readFileBytes(path), std::string("second\0", 7));
  if (posixBits) {
    EXPECT_EQ(test::permissionBits(path), 0604u);
  }
  // One entry means whatever the write used on the way was renamed or removed, not left beside the
  // target.
  EXPECT_EQ(test::countEntries(dir.path()), 1u);
}

// A link planted where a file is rewritten: the new file takes the link's place and nothing
// outside is written, whether the link points at a file, a folder or nothing yet.
TEST(WriteFileAtomically, ReplacesALinkNeverItsTarget) {
  test::TempDir outside;
  writeFileBytes(outside / "secret", "keep");
  std::filesystem::create_directory(outside / "folder");
  for (const char* aim : {"secret", "folder", "not-yet"}) {
    SCOPED_TRACE(aim);
    test::TempDir dir;
    std::error_code error;
    // The error_code overload lets a refusal to make links skip the test instead of throwing.
    std::filesystem::create_symlink(outside / aim, dir / "f", error);
    // Windows lets only privileged accounts make links.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    ASSERT_TRUE(writeFileAtomically(dir / "f", "new", error)) << error.message();
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "f"));
    EXPECT_EQ(readFileBytes(dir / "f"), "new");
    // A single entry per round: the link itself was replaced, and no second file was added next to
    // it.
    EXPECT_EQ(test::countEntries(dir.path()), 1u);
  }
  // Checked after all three rounds: no write reached any link target, and the missing target was
  // never created.
  EXPECT_EQ(readFileBytes(outside / "secret"), "keep");
  EXPECT_TRUE(std::filesystem::is_empty(outside / "folder"));
  EXPECT_FALSE(std::filesystem::exists(outside / "not-yet"));
}

TEST(WriteFileAtomically, RefusesFoldersAndMissingFolders) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "d");
  std::error_code error;
  EXPECT_FALSE(writeFileAtomically(dir / "d", "x", error));
  // The error code names the reason, so callers can tell a folder in the way from a missing
  // parent.
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "f", "x", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(ReadFileLimited, BoundsAndKinds) {
  test::TempDir dir;
  writeFileBytes(dir / "f", "12345");
  std::error_code error;
  EXPECT_EQ(readFileLimited(dir / "f", 5, error), "12345");
  // A limit of 4 fails for the 5-byte file, while the limit of 5 above succeeds, so the limit is
  // inclusive.
  EXPECT_EQ(readFileLimited(dir / "f", 4, error), std::nullopt);
  EXPECT_EQ(error, std::errc::file_too_large);
  EXPECT_EQ(readFileLimited(dir.path(), 100, error), std::nullopt);
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_EQ(readFileLimited(dir / "none", 100, error), std::nullopt);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  writeFileBytes(dir / "empty", "");
  // An empty file fits a zero limit and gives an empty string, not nullopt.
  EXPECT_EQ(readFileLimited(dir / "empty", 0, error), "");
}

TEST(EnsureFolder, CreatesParentsAndRefusesAFileInTheWay) {
  test::TempDir dir;
  std::error_code error;
  EXPECT_TRUE(ensureFolder(dir.path() / "a" / "b" / "c", error));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
  writeFileBytes(dir / "file", "");
  // "file" is a regular file, so no folder can be made under it and the call fails with the error
  // set.
  EXPECT_FALSE(ensureFolder(dir.path() / "file" / "sub", error));
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace kvr
