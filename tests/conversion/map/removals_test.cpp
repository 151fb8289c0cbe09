#include "conversion/map/removals.h"

#include <gtest/gtest.h>

#include <string>

#include "conversion/summary.h"

namespace conversion::detail {
namespace {

// Repeats are taken out where they stand, first, last or between, with or without the text's
// last line break, and only from `from` on; the lines around them keep every byte.
TEST(WrittenRemovals, LeavesOutRepeatedLinesWhereverTheyStand) {
  const std::string a = "RemoveBuildingForPlayer(playerid,1,1.0,2.0,3.0,5.0);";
  const std::string b = "RemoveBuildingForPlayer(playerid,2,1.0,2.0,3.0,5.0);";
  const std::string object = "CreateObject(7,1.0,2.0,3.0,0.0,0.0,0.0);";
  struct Case {
    const char* what;
    std::string text;
    std::size_t from;
    std::string left;
    std::size_t repeats;
  };
  const Case cases[] = {
      {"no removal", object + "\n" + object + "\n", 0, object + "\n" + object + "\n", 0},
      {"none repeated", a + "\n" + object + "\n" + b + "\n", 0, a + "\n" + object + "\n" + b + "\n",
       0},
      {"a repeat between", a + "\n" + object + "\n" + a + "\n" + b + "\n", 0,
       a + "\n" + object + "\n" + b + "\n", 1},
      {"a repeat last, with its line break", a + "\n" + object + "\n" + a + "\n", 0,
       a + "\n" + object + "\n", 1},
      {"a repeat last, without one", a + "\n" + object + "\n" + a, 0, a + "\n" + object, 1},
      {"repeats in a row", a + "\n" + a + "\n" + a + "\n" + object, 0, a + "\n" + object, 2},
      {"only what stands from `from` on", a + "\n" + a + "\n" + object + "\n" + a, a.size() + 1,
       a + "\n" + a + "\n" + object, 1},
  };
  for (const Case& c : cases) {
    WrittenRemovals written;
    ConversionSummary summary;
    std::string text = c.text;
    written.LeaveOutRepeats(text, c.from, &summary);
    EXPECT_EQ(text, c.left) << c.what;
    EXPECT_EQ(summary.repeats_left_out, c.repeats) << c.what;
  }
}

// A removal written in an earlier text is a repeat in a later one, and a text of repeats alone
// is left empty.
TEST(WrittenRemovals, RemembersWhatEarlierTextsWrote) {
  const std::string a = "RemoveBuildingForPlayer(playerid,1,1.0,2.0,3.0,5.0);";
  WrittenRemovals written;
  std::string first = a;
  EXPECT_TRUE(written.LeaveOutRepeats(first, 0, nullptr));
  EXPECT_EQ(first, a);
  std::string second = a + "\n" + a;
  EXPECT_FALSE(written.LeaveOutRepeats(second, 0, nullptr));
  EXPECT_EQ(second, "");
}

}  // namespace
}  // namespace conversion::detail
