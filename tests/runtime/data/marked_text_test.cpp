// Searching and showing texts that hold internal markers.
#include "runtime/data/marked_text.h"

#include <gtest/gtest.h>

namespace {
std::string T(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
}  // namespace

TEST(FindText, StepsOverMarkersForShortNeedles) {
  std::string text = T({1, 3, 9, 'a', 'a'});
  EXPECT_EQ(FindText(text, "a", 0), 4);      // not 3, inside the marker
  EXPECT_EQ(FindText(text, "\x01", 0), 0);   // a needle that begins with 0x01 finds markers
  EXPECT_EQ(FindText("x,y,z", ",", 2), 3);
  EXPECT_EQ(FindText("abc", "abc", 0), 0);
  EXPECT_EQ(FindText("abc", "", 0), -1);
  EXPECT_EQ(FindText("abc", "d", 0), -1);
  EXPECT_EQ(FindText("abc", "c", 5), -1);
  // Needles of more than three bytes are searched plainly, markers included.
  EXPECT_EQ(FindText(T({'x', 1, 3, 'a', 'b', 'c', 'd'}), "abcd", 0), 3);
  // A marker whose length byte is missing or runs past the end ends the search without reading beyond it.
  EXPECT_EQ(FindText(T({'q', 1}), "z", 0), -1);
  EXPECT_EQ(FindText(T({1, 200, 'a'}), "a", 0), -1);
}

TEST(StripControlMarkers, GivesTheReadableForm) {
  struct Case {
    std::string marked;
    std::string readable;
  } const cases[] = {
      {T({1, 2, 1}), "\\"},
      {"a" + T({1, 2, 1}) + "n", "a\\n"},
      {"x" + T({1, 2, 9}) + "name,12]y", "xnamey"},
      {"x" + T({1, 2, 9}) + "no comma", "xno comma"},
      {"x" + T({1, 2, 23}) + "drop]y", "xy"},
      {"x" + T({1, 3, 34, 5}) + "drop]y]", "xy]"},
      {"p" + T({1, 3, 5, 7}) + "q", "pq"},
      {"cut" + T({1, 9, 5}), "cut"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripControlMarkers(c.marked), c.readable);
}
