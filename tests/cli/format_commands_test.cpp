// map2script and script2map with a format, run as processes, as scripts do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_process.h"
#include "map2script_fixture.h"

namespace {

using namespace command_test;

#ifndef SCRIPT2MAP_PATH
#define SCRIPT2MAP_PATH ""  // beside the test program
#endif

using Map2ScriptFormatTest = map2script_test::Map2ScriptTest;

// Hands the base the name and path of script2map, so Run in these tests starts that program, while
// Map2ScriptFormatTest runs map2script with the same format.
class Script2MapFormatTest : public CommandTest {
 protected:
  Script2MapFormatTest() : CommandTest({"script2map", SCRIPT2MAP_PATH}) {}
};

// The rules cover what the tests rely on. The f form writes 1 as 1.0, and the text after a bar
// stands in for a missing attribute, so an object without rotZ gets 0.0 and a checkpoint without
// size gets 4.0. The bar in {id|} with nothing after it lets the id be missing, and {@i} numbers
// the objects from 0.
constexpr std::string_view kFormat =
    "# Numbered objects and checkpoints\n"
    "@begin: // begin\n"
    "object: o[{@i}] = CreateObject({model}, {posX:f}, {rotZ:f|0}); // {id|}\n"
    "checkpoint: C({posX:f}, {size:f|4.0});\n"
    "@end: // end\n";

// The object line ends in CR LF and the others in LF. No rule of kFormat takes spawnpoint, so it
// writes nothing and appears only in the summary. The checkpoint has no size, which brings in the
// default.
constexpr std::string_view kMap =
    "<map>\n"
    "<object id=\"object (a) (1)\" model=\"7\" posX=\"1\" rotZ=\"90\" />\r\n"
    "<checkpoint posX=\"2.5\" />\n"
    "<spawnpoint posX=\"1\" />\n"
    "</map>\n";

TEST_F(Map2ScriptFormatTest, WritesByTheFormatOnceAroundAllFiles) {
  const std::string format = Write("numbered.fmt", kFormat);
  const std::string map = Write("a.map", kMap);
  // The map is read twice, from the file and from standard input, so both calls appear twice. The
  // object number runs on from 0 to 1 over the inputs, while the begin and end texts appear once.
  const std::string expected =
      "// begin\n"
      "o[0] = CreateObject(7, 1.0, 90.0); // object (a) (1)\n"
      "C(2.5, 4.0);\n"
      "o[1] = CreateObject(7, 1.0, 90.0); // object (a) (1)\n"
      "C(2.5, 4.0);\n"
      "// end\n";
  for (const char* threads : {"--threads=1", "--threads=3"}) {
    // The two lists also try both spellings of the option, with an equals sign and as a separate
    // argument, before and after the thread count.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--format=" + format, threads, map, "-"},
          std::vector<std::string>{threads, "--format", format, "--summary", map, "-"}}) {
      const Result result = Run(args, kMap);
      EXPECT_EQ(result.status, 0) << threads;
      EXPECT_EQ(result.out, expected) << threads;
      // Index 3 exists in both lists: it is the dash in the first and the summary option in the
      // second. A change in the order of the arguments has to change this index too.
      if (args[3] == "--summary") {
        // With a format, the summary counts by element name, not by the name of the call written.
        // One spawnpoint from each of the two inputs makes 2.
        EXPECT_EQ(result.err,
                  "map2script: written: object 2, checkpoint 2\n"
                  "map2script: not converted: spawnpoint 2\n");
      } else {
        EXPECT_EQ(result.err, "");
      }
    }
  }
}

TEST_F(Map2ScriptFormatTest, ShippedFormatsByNameAndFilesByPath) {
  const std::string map = Write("race.map",
                                "<checkpoint posX=\"1\" posY=\"2\" posZ=\"3\" size=\"6\" />\n"
                                "<checkpoint posX=\"4\" posY=\"5\" posZ=\"6\" />\n");
  const Result shipped = Run({"--format=race", map});
  EXPECT_EQ(shipped.status, 0);
  EXPECT_EQ(shipped.out,
            "AddRaceCheckpoint(0, 1.0, 2.0, 3.0, 6.0); //  -> \n"
            "AddRaceCheckpoint(1, 4.0, 5.0, 6.0, 4.0); //  -> \n");
  // A file that bears a shipped format's name is named by its path.
  Write("race", "checkpoint: X({posX});\n");
  // The relative path is found only if the command runs in the directory that Write fills. The
  // plain {posX} also shows the value left as the map has it, 1 and not 1.0.
  EXPECT_EQ(Run({"--format=./race", map}).out, "X(1);\nX(4);\n");

  const Result list = Run({"--list-formats"});
  EXPECT_EQ(list.status, 0);
  // The leading line break ties the name to the start of a line, so the word inside another
  // format's description does not count.
  EXPECT_NE(list.out.find("\nrace: A race: "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\nstreamer: "), std::string::npos) << list.out;
  EXPECT_EQ(list.err, "");
}

TEST_F(Map2ScriptFormatTest, WrongFormatsAndOptionsWriteNothing) {
  const std::string map = Write("a.map", kMap);
  const std::string bad = Write("bad.fmt", "# fine\nobject {model}\n");
#ifdef _WIN32
  const std::string not_found = SystemText(ERROR_FILE_NOT_FOUND);
#else
  const std::string not_found = "No such file or directory";
#endif
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A name that is not a shipped format ends in the system's reason for a missing file, and
  // clashing options fail even though both the format and the map are good.
  const Case cases[] = {
      {{"--format=" + bad, map}, "map2script: " + bad + ":2: no ':' after the element name\n"},
      {{"--format=nonesuch", map}, "map2script: nonesuch: " + not_found + "\n"},
      {{"--format=race", "--world", map},
       "map2script: '--format' cannot go with '--removals', '--world' or '--colours', which "
       "belong to the built-in calls\nTry 'map2script --help' for more information.\n"},
      {{map, "--format"},
       "map2script: option '--format' requires an argument\n"
       "Try 'map2script --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.args);
    EXPECT_EQ(result.status, 2) << c.err;
    // The map holds entries that could be converted, so empty output shows that the run stopped
    // before writing even a begin text.
    EXPECT_EQ(result.out, "") << c.err;
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(Map2ScriptFormatTest, ValuesThatCannotStandStopAtTheirLine) {
  const std::string format = Write("f.fmt", kFormat);
  // The first object is written and the second refused, yet the end text still closes the output.
  // The status is 1 for a bad value, against 2 for a bad format or option.
  const Result refused =
      Run({"--format=" + format, "-"},
          "<object model=\"1\" posX=\"1\" />\n<object model=\"2);x(\" posX=\"1\" />\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "// begin\no[0] = CreateObject(1, 1.0, 0.0); // \n// end\n");
  EXPECT_EQ(refused.err, "map2script: -:2: '2);x(' is not a number\n");
  // The id goes into a line comment, where the tab is refused, although the same id would not
  // matter to a call that leaves it out.
  const Result comment =
      Run({"--format=" + format}, "<object id=\"a\tb\" model=\"1\" posX=\"1\" />\n");
  EXPECT_EQ(comment.status, 1);
  EXPECT_EQ(comment.err, "map2script: -:1: 'a\tb' cannot stand in a comment\n");
}

// A file that fails in a collection ends there; the numbers go on over what it wrote, the next
// file goes on, and the @end texts close the output.
TEST_F(Map2ScriptFormatTest, CollectionGoesOnPastABadFile) {
  const std::string format = Write("f.fmt", kFormat);
  const std::string map = Write("a.map", kMap);
  const std::string bad =
      Write("bad.map",
            "<object model=\"1\" posX=\"1\" />\n<object model=\"2);x(\" posX=\"1\" />\n"
            "<object model=\"3\" posX=\"1\" />\n");
  for (const char* threads : {"--threads=1", "--threads=3"}) {
    // The objects are numbered 0 from the first map, 1 from the bad file and 2 from the last map.
    // The bad file's third object, model 7 being the map's and 3 its own, must not appear.
    const Result result = Run({threads, "--format=" + format, map, bad, map});
    EXPECT_EQ(result.status, 1) << threads;
    EXPECT_EQ(result.out,
              "// begin\n"
              "o[0] = CreateObject(7, 1.0, 90.0); // object (a) (1)\n"
              "C(2.5, 4.0);\n"
              "o[1] = CreateObject(1, 1.0, 0.0); // \n"
              "o[2] = CreateObject(7, 1.0, 90.0); // object (a) (1)\n"
              "C(2.5, 4.0);\n"
              "// end\n")
        << threads;
    EXPECT_EQ(result.err, "map2script: " + bad + ":2: '2);x(' is not a number\n") << threads;
  }
}

TEST_F(Script2MapFormatTest, ReadsTheCallsOfTheFormat) {
  const std::string format = Write("f.fmt", kFormat);
  // The underscore leaves the size to the format's default, so the checkpoint gets 4.0.
  // CreateVehicle has no rule in the format and is passed over without a message.
  const std::string script = Write("a.pwn",
                                   "// begin\n"
                                   "o[0] = CreateObject(7, 1.0, 90.0); // object (a) (1)\n"
                                   "C(2.5, _); CreateVehicle(1, 2, 3, 4, 5, 6, 7);\n");
  for (const char* threads : {"--threads=1", "--threads=3"}) {
    // The same script is given twice and one map element encloses both. Ids are numbered anew by
    // element over the files, so the comment's "object (a) (1)" becomes object (1) and then object
    // (2).
    const Result result = Run({threads, "--format", format, script, script});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "<map>\n"
              "    <object id=\"object (1)\" model=\"7\" posX=\"1.0\" rotZ=\"90.0\" />\n"
              "    <checkpoint id=\"checkpoint (1)\" posX=\"2.5\" size=\"4.0\" />\n"
              "    <object id=\"object (2)\" model=\"7\" posX=\"1.0\" rotZ=\"90.0\" />\n"
              "    <checkpoint id=\"checkpoint (2)\" posX=\"2.5\" size=\"4.0\" />\n"
              "</map>\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(Script2MapFormatTest, FormatsWithNothingToReadAndCallsThatFail) {
  // A format may be good for writing and still have no call to look for. That counts as a wrong
  // format, with status 2 and not even an empty map written.
  const Result values = Run({"--format=values"}, "CreateObject(1, 2, 3, 4, 5, 6, 7);\n");
  EXPECT_EQ(values.status, 2);
  EXPECT_EQ(values.out, "");
  EXPECT_EQ(values.err, "script2map: values:6: no rule holds a call to read\n");
  // The first call is kept and the second, with 2 of the 4 arguments needed, ends the input with
  // status 1. The closing map tag is still written after the failure.
  const Result failed =
      Run({"--format=race"}, "AddRaceSpawn(411, 1, 2, 3, 0);\nAddRaceSpawn(411, 1);\n");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(
      failed.out,
      "<map>\n"
      "    <spawnpoint id=\"spawnpoint (1)\" vehicle=\"411\" posX=\"1\" posY=\"2\" posZ=\"3\" "
      "rotZ=\"0\" />\n"
      "</map>\n");
  EXPECT_EQ(failed.err, "script2map: -:2: AddRaceSpawn: 4 arguments needed, 2 given\n");
  const Result list = Run({"--list-formats"});
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(list.out.starts_with("array: ")) << list.out;
}

}  // namespace
