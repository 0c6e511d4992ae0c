// The path field's filter judges only what the user inserted: a path the program set keeps its
// full stops through the next keystroke.
#include <gtest/gtest.h>

#include "install/path_filter.h"

namespace kvr {
namespace {

TEST(PathEdit, OnlyTheInsertedTextIsFiltered) {
  struct Case {
    std::string before;
    std::string after;
    std::string text;
    std::size_t caret;
  };
  const std::string browsed = "D:\\my.apps\\Kelvra Screen Recorder\\";
  const Case cases[] = {
      // Backspace and a typed letter leave the browsed path's full stop alone.
      {browsed, "D:\\my.apps\\Kelvra Screen Recorder", "D:\\my.apps\\Kelvra Screen Recorder", 33},
      {browsed, browsed + "x", browsed + "x", 35},
      {"D:\\my.apps\\", "D:\\my.appsz\\", "D:\\my.appsz\\", 11},
      // A pasted text is cut before its first filtered character, where it was pasted.
      {"D:\\a\\", "D:\\a;b\\c\\", "D:\\a\\", 4},
      {"D:\\x.y\\", "D:\\x.y\\p.q\\", "D:\\x.y\\p", 8},
      // A typed full stop never stays (the key filter normally stops it first).
      {"C:\\", "C:\\.", "C:\\", 3},
      // Selected text replaced by a paste.
      {"C:\\old.dir\\", "C:\\new*\\", "C:\\new\\", 6},
      // Characters above 127 pass; a cut never splits one.
      {"C:\\\xC3\xA9.d\\", "C:\\\xC3\xA9\xC3\xA8.d\\", "C:\\\xC3\xA9\xC3\xA8.d\\", 7},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    const PathEdit edit = filterPathEdit(c.before, c.after);
    EXPECT_EQ(edit.text, c.text) << c.before << " -> " << c.after;
    EXPECT_EQ(edit.caret, c.caret) << c.before << " -> " << c.after;
  }

  // "\x;y" pasted after "D:": the caret after it says where it began, so the backslash it
  // starts with is part of it.
  const PathEdit pasted = filterPathEdit("D:\\my.apps\\", "D:\\x;y\\my.apps\\", 6);
  EXPECT_EQ(pasted.text, "D:\\x\\my.apps\\");
  EXPECT_EQ(pasted.caret, 4u);
  // A caret that does not fit the edit is not trusted.
  EXPECT_EQ(filterPathEdit("C:\\a", "C:\\ab.c", 1).text, "C:\\ab");
}

}  // namespace
}  // namespace kvr
