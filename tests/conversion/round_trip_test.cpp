// The way from a map to calls and back, and from calls to a map and back, over the sample maps and
// the fuzz corpus's maps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversion/maps.h"
#include "conversion/script/script_reader.h"
#include "round_trip.h"

namespace conversion {
namespace {

namespace fs = std::filesystem;
using round_trip::BackToMap;
using round_trip::CompleteEntries;
using round_trip::ForwardCalls;
using round_trip::Maps;
using round_trip::ReadFile;

TEST(RoundTrip, MapToCallsAndBackGivesTheSameCalls) {
  const std::vector<fs::path> maps = Maps(VTC_SOURCE_DIR);
  ASSERT_GE(maps.size(), 7u);
  std::size_t entries = 0;
  for (const fs::path& path : maps) {
    const std::string text = ReadFile(path);
    for (unsigned mask = 0; mask < 8; ++mask) {
      const ConversionOptions options{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
      const std::string map = CompleteEntries(text, options);
      entries += TextLines(map).LineCount();
      const std::optional<std::string> calls = ForwardCalls(map, options);
      ASSERT_TRUE(calls) << path;
      // The sample is made to be converted whole.
      if (path.filename() == "example.map") {
        EXPECT_EQ(calls, ForwardCalls(text, options));
      }
      const std::optional<std::string> back = BackToMap(*calls);
      ASSERT_TRUE(back) << path << " " << mask;
      EXPECT_EQ(ForwardCalls(*back, options), calls) << path << " " << mask;
    }
  }
  EXPECT_GT(entries, 200u);
}

TEST(RoundTrip, CallsToMapAndBackGivesTheSameMap) {
  const ConversionOptions all{true, true, true};
  const std::string scripts[] = {
      "CreateObject(1, 2.5, -3, 4, 0, 0, 90); CreateDynamicObjectEx(2, 1, 1, 1, 1, 1, 1, 300.0);\n"
      "CreateDynamicObject(3, 16, +2, (3), 4, 5, 6, 7); CreateDynamicObject(4,0,0,0,0,0,0,_,5);\n"
      "AddStaticVehicle(411, 1, 2, 3, 90, 037, 1); CreateVehicle(412, 1, 2, 3, 4, 7, -1, 60);\n"
      "AddStaticVehicleEx(413, 1, 2, 3, 4, -1, -1, 10, 1); CreateVehicle(1,2,3,4,5,256,1,0);\n"
      "CreatePickup(1240, 2, 1, 2, 3); AddStaticPickup(356, 23, 1, 2, 3, 9);\n"
      "CreateDynamicPickup(352, 1, 1, 2, 3); CreateDynamicPickup(1242, 1, 1, 2, 3, 4, 5);\n"
      "RemoveBuildingForPlayer(playerid, 4019, 1777.8, -1773.9, 12.5, 76.97);\n",
      "#define W 5\n/* CreateObject(x) */ Foo(CreateObject(1,W,W,W,W,W,W,\n "
      "CreatePickup(331,1,1,1,1)));",
  };
  // A map from a script holds its numbers as the script writes them; once converted to calls,
  // the whole numbers that the game reads with a fraction come back with ".0", and a '+' goes,
  // and they stay so.
  const auto without_fraction_tails = [](std::string text) {
    for (std::size_t at = text.find(".0\""); at != std::string::npos; at = text.find(".0\"", at)) {
      text.erase(at, 2);
    }
    for (std::size_t at = text.find("=\"+"); at != std::string::npos; at = text.find("=\"+", at)) {
      text.erase(at + 2, 1);
    }
    return text;
  };
  for (const std::string& script : scripts) {
    const std::optional<std::string> map = BackToMap(script);
    ASSERT_TRUE(map) << script;
    const std::optional<std::string> calls = ForwardCalls(*map, all);
    ASSERT_TRUE(calls);
    const std::optional<std::string> again = BackToMap(*calls);
    ASSERT_TRUE(again) << *calls;
    EXPECT_EQ(without_fraction_tails(*again), without_fraction_tails(*map));
    EXPECT_EQ(BackToMap(*ForwardCalls(*again, all)), again) << *calls;
  }
}

}  // namespace
}  // namespace conversion
