// map2script's --summary, run as a process.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "map2script_fixture.h"

namespace {

using namespace command_test;
using namespace map2script_test;

// A race map: entries beside elements that no call takes, removed buildings, scaled objects.
constexpr std::string_view kRaceMap =
    "<map edf:definitions=\"race\">\r\n"
    "<object id=\"o\" model=\"7\" scale=\"1.5\" posX=\"1\" posY=\"2\" posZ=\"3\" />\r\n"
    "<object name=\"x\" model=\"7\" posX=\"1\" posY=\"2\" posZ=\"3\" scale=\"1.000\"/>\r\n"
    "<checkpoint id=\"c1\" type=\"checkpoint\" posX=\"1\" />\r\n"
    "<spawnpoint id=\"s1\" vehicle=\"411\" posX=\"1\" />\r\n"
    "<spawnpoint id=\"s2\" vehicle=\"411\" posX=\"1\" />\r\n"
    "<!-- <ped id=\"p\"/> is commented out -->\r\n"
    "<removeWorldObject radius=\"9\" model=\"4019\" lodModel=\"4025\" posX=\"1\" posY=\"2\" "
    "posZ=\"3\"></removeWorldObject>\r\n"
    "<vehicle id=\"v\" model=\"411\" posX=\"1\" posY=\"2\" posZ=\"3\" rotZ=\"0\" />\r\n"
    "<racepickup id=\"r\" type=\"nitro\" />\r\n"
    "<object name=\"y\">\r\n"
    "</map>\r\n";

// After the whole output: what was written, what was not (a commented-out entry is neither), the
// removals written again in a later file, the scales lost; summed over the files, the same
// whatever the options leave unchanged and the threads.
TEST_F(Map2ScriptTest, SummaryFollowsTheOutputOnStandardError) {
  const std::string race = Write("race.map", kRaceMap);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{race},
       "map2script: written: CreateObject 2, CreateVehicle 1\n"
       "map2script: not converted: spawnpoint 2, checkpoint 1, object 1, racepickup 1, "
       "removeWorldObject 1\n"
       "map2script: scale not carried: 1 objects\n"},
      {{"--world", "--removals", race, "-", race},
       "map2script: written: CreateDynamicObject 5, CreateVehicle 3, CreateDynamicPickup 1, "
       "RemoveBuildingForPlayer 2\n"
       "map2script: not converted: spawnpoint 4, checkpoint 2, object 2, racepickup 2\n"
       "map2script: repeats left out: RemoveBuildingForPlayer 2\n"
       "map2script: scale not carried: 2 objects\n"},
  };
  for (const auto& c : cases) {
    const Result plain = Run(c.args, Map("\n"));
    for (const char* threads : {"--threads=1", "--threads=2", "--threads=8"}) {
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), {threads, "--summary"});
      const Result result = Run(args, Map("\n"));
      EXPECT_EQ(result.status, 0) << threads;
      EXPECT_TRUE(result.out == plain.out) << threads << " " << c.args[0];
      EXPECT_EQ(result.err, c.err) << threads;
    }
  }
  // Only what has something to say.
  const Result plain = Run({"--summary", "-"}, Map("\n"));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "map2script: written: CreateObject 1, CreateVehicle 1, CreatePickup 1\n");
  const Result nothing = Run({"--summary"}, "");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err, "map2script: written: nothing\n");
}

// A run that fails reports its failure alone, as without the option.
// After a file that failed, the summary still comes at the end and sums what was written: the
// lines before the failure, and the files after it.
TEST_F(Map2ScriptTest, SummaryAfterAFailedFileSumsWhatWasWritten) {
  const std::string race = Write("race.map", kRaceMap);
  const std::string bad = Write("bad.map", std::string(kObject) + "\n" + std::string(kBadPickup) +
                                               "\n" + std::string(kObject));
  const std::string written = Write("written.map", std::string(kObject) + "\n");
  const std::string missing = Utf8(dir_ / "missing.map");
  const std::string summary = Run({"--summary", race, written, race}).err;
  ASSERT_NE(summary.find("written:"), std::string::npos) << summary;
  const Result failed = Run({"--summary", race, bad, race});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err,
            "map2script: " + bad + ":2: 'weapon' is not a valid integer value\n" + summary);
  const Result unread = Run({"--summary", race, missing, written, race});
  EXPECT_EQ(unread.status, 2);
  EXPECT_TRUE(unread.err.ends_with(summary)) << unread.err;
}

// What the game will not do as the map draws it: a line each on standard error, in one order,
// after the output and after the summary when asked for, whatever the threads; the status as it
// would be without them.
TEST_F(Map2ScriptTest, WarningsFollowTheOutputAndTheSummary) {
  const auto many = [](std::string_view line, int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines.append(line).append("\n");
    return lines;
  };
  std::string removals;
  for (int i = 0; i < 1002; ++i) {
    removals += "<removeWorldObject radius=\"5\" model=\"" + std::to_string(1000 + i) +
                "\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n";
  }
  const std::string map =
      many(R"(<object id="o" model="7" posX="1" posY="2" posZ="3" interior="2" />)", 3) +
      many(R"(<object id="o" model="7" posX="1" posY="2" posZ="3" />)", 1000) + removals +
      many(R"(<vehicle id="v" model="537" posX="1" posY="2" posZ="3" rotY="12" />)", 2) +
      many(R"(<pickup id="p" type="health" posX="5000" posY="2" posZ="3" />)", 3) +
      many(R"(<ped id="a" model="7" posX="1" posY="2" posZ="3" />)", 1001);
  const std::string format =
      Write("all.fmt",
            "object: CreateObject({model}, {posX:f}, {posY:f}, {posZ:f}, 0.0, 0.0, 0.0);\n"
            "removeWorldObject: RemoveBuildingForPlayer(playerid, {model}, {posX:f}, {posY:f}, "
            "{posZ:f}, {radius:f});\n"
            "vehicle: CreateVehicle({model}, {posX:f}, {posY:f}, {posZ:f}, 0.0, -1, -1, 60);\n"
            "pickup: CreatePickup({@pickupModel}, 2, {posX:f}, {posY:f}, {posZ:f});\n"
            "ped: CreateActor({model}, {posX:f}, {posY:f}, {posZ:f}, 0.0);\n");
  const std::string warnings =
      "map2script: warning: 1003 CreateObject lines; the game makes at most 1000 objects\n"
      "map2script: warning: 1002 RemoveBuildingForPlayer lines; a player's game takes at most "
      "about 1000\n"
      "map2script: warning: 2 CreateVehicle lines make no vehicle (a train needs "
      "AddStaticVehicle, a model 400 to 611)\n"
      "map2script: warning: 3 CreatePickup lines stand outside -4096 to 4096 and will not show\n"
      "map2script: warning: 1001 CreateActor lines; the game makes at most 1000 actors\n"
      "map2script: warning: 3 entries stand in a world or interior that their calls do not "
      "carry, and show in every one\n"
      "map2script: warning: 2 vehicles are tilted; a vehicle stands upright\n";
  const std::string map_file = Write("warned.map", map);
  for (const char* threads : {"--threads=1", "--threads=4"}) {
    const Result plain = Run({threads, "--format=" + format, map_file});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, warnings);
    const Result summary = Run({threads, "--summary", "--format=" + format, map_file});
    EXPECT_EQ(summary.out, plain.out);
    EXPECT_EQ(summary.err,
              "map2script: written: object 1003, removeWorldObject 1002, vehicle 2, pickup 3, "
              "ped 1001\n" +
                  warnings);
  }
  // The built-in calls check theirs; a run with nothing to say says nothing.
  EXPECT_EQ(Run({"--removals", map_file}).err,
            "map2script: warning: 1003 CreateObject lines; the game makes at most 1000 objects\n"
            "map2script: warning: 1002 RemoveBuildingForPlayer lines; a player's game takes at "
            "most about 1000\n"
            "map2script: warning: 2 CreateVehicle lines make no vehicle (a train needs "
            "AddStaticVehicle, a model 400 to 611)\n"
            "map2script: warning: 3 CreatePickup lines stand outside -4096 to 4096 and will not "
            "show\n"
            "map2script: warning: 3 entries stand in a world or interior that their calls do not "
            "carry, and show in every one\n"
            "map2script: warning: 2 vehicles are tilted; a vehicle stands upright\n");
  EXPECT_EQ(Run({"-"}, std::string(kObject) + "\n").err, "");
  // A failure's status stays; the warnings count what was written before it.
  const Result failed = Run({map_file, "-"}, std::string(kBadPickup) + "\n");
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(
      failed.err.ends_with("map2script: warning: 2 vehicles are tilted; a vehicle stands "
                           "upright\n"))
      << failed.err;
}

}  // namespace
