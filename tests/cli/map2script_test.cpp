// Runs map2script as a process, as scripts do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map2script_fixture.h"

namespace {

using namespace command_test;
using namespace map2script_test;

// Expects the same calls from one map whether its lines end in LF, CR LF or a lone CR, and whether
// or not the last line has a break.
TEST_F(Map2ScriptTest, ConvertsFilesWhateverTheirLineBreaks) {
  const std::pair<std::string, std::string> maps[] = {
      {"lf.map", Map("\n")},
      {"crlf.map", Map("\r\n")},
      {"cr.map", Map("\r")},
      {"no_final_break.map", Map("\r\n", false)},
  };
  for (const auto& [name, text] : maps) {
    const Result result = Run({Write(name, text)});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.out, kCalls) << name;
    EXPECT_EQ(result.err, "") << name;
  }
}

// No argument at all and a single dash must both read the map from standard input.
TEST_F(Map2ScriptTest, ReadsStandardInputWithoutFilesOrForDash) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
    const Result result = Run(args, Map("\n"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kCalls);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(Map2ScriptTest, ConvertsFilesInTurn) {
  const std::string first = Write("first.map", std::string(kObject) + "\n");
  const std::string empty = Write("empty.map", "");
  // The dash takes its turn among the files, so the vehicle lands between the two objects. Its
  // input has no final line break, yet its call ends in one and does not run into the next file's.
  // The empty file adds no line, and a file named twice is converted twice.
  const Result result = Run({first, empty, "-", first}, std::string(kVehicle));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n"
            "CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);\n"
            "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n");
}

// An empty file counts as converted: status 0 and no message.
TEST_F(Map2ScriptTest, EmptyInputGivesNothing) {
  const Result result = Run({Write("empty.map", "")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(Map2ScriptTest, ReadsEveryByteAsItStands) {
  // \x1A would end a text-mode read on Windows, and CR LF would become LF.
  const std::string at = R"( posX="1" posY="2" posZ="3")";
  // The length 32 is needed because the literal holds NUL bytes: without it the string would end
  // after the first 5 bytes, at the line break. It counts 3 bytes of tag end, CR LF, two NULs, LF
  // and the 24 bytes up to the second model. The input also starts with a UTF-8 byte order mark,
  // and its id holds bytes that are not valid UTF-8. A changed literal needs a new length.
  const Result result =
      Run({}, "\xEF\xBB\xBF<object id=\"\x01\x1A\x7F\xC0\xFF\" model=\"5\"" + at +
                  std::string(" />\r\n\0\0\n<object id=\"o\" model=\"7\"", 32) + at + " />\r\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "CreateObject(5,1.0,2.0,3.0,0.0,0.0,0.0);\nCreateObject(7,1.0,2.0,3.0,0.0,0.0,0.0);\n");
}

TEST_F(Map2ScriptTest, LineLongerThanManyReadsIsReadWhole) {
  const std::string padding(3'000'000, 'x');
  const std::string digits(3'000'000, '0');
  // Both the id and posX run to about 3 MB, so the line is about 6 MB long. Ordinary lines stand
  // before and after it to show that the neighbours come out whole.
  const std::string line = "<object id=\"" + padding + "\" model=\"7\" posX=\"1" + digits +
                           "\" posY=\"2\" posZ=\"3\" />";
  const Result result = Run(
      {Write("long.map", std::string(kObject) + "\r\n" + line + "\r\n" + std::string(kObject))});
  EXPECT_EQ(result.status, 0);
  // All 3,000,001 digits of posX must come back with .0 added. A value taken through a
  // floating-point type would lose them.
  EXPECT_EQ(result.out,
            "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\nCreateObject(7,1" + digits +
                ".0,2.0,3.0,0.0,0.0,0.0);\nCreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n");
}

TEST_F(Map2ScriptTest, ConversionErrorNamesFileAndLineAndKeepsEarlierLines) {
  const std::string map = Write(
      "bad.map", Map("\r\n") + std::string(kBadPickup) + "\r\n" + std::string(kObject) + "\r\n");
  const std::string after = Write("after.map", std::string(kObject));
  const Result result = Run({map, after});
  EXPECT_EQ(result.status, 1);
  // The object of bad.map after the failure and the one in after.map would give the same call. It
  // is expected once, which shows that the first was dropped and the next file still converted.
  EXPECT_EQ(result.out, std::string(kCalls) + "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n");
  EXPECT_EQ(result.err, "map2script: " + map + ":6: 'weapon' is not a valid integer value\n");
}

TEST_F(Map2ScriptTest, ConversionErrorOnStandardInputIsNamedDash) {
  const Result result = Run({}, std::string(kObject) + "\r" + std::string(kBadPickup));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n");
  EXPECT_EQ(result.err, "map2script: -:2: 'weapon' is not a valid integer value\n");
}

TEST_F(Map2ScriptTest, ConversionErrorMessageKeepsWhatFollowsANulByte) {
  using namespace std::string_literals;
  // The suffix keeps the NUL inside the string. The digit after it is written as \x31 because \01
  // would be read as one octal escape and the NUL would be gone.
  const Result result =
      Run({}, "<pickup id=\"p\" type=\"3\0\x31\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n"s);
  EXPECT_EQ(result.status, 1);
  // The message has to hold the whole value, both the NUL and the 1 behind it, so it cannot be
  // built as a C string that ends at the first NUL.
  EXPECT_EQ(result.err, "map2script: -:1: '3\0\x31' is not a valid integer value\n"s);
}

// A downloaded map cannot write code into the user's script: a value that could end its call
// stops the conversion as a pickup type that is no number does, in either layout.
TEST_F(Map2ScriptTest, ValueThatCouldEndTheCallStopsTheConversion) {
  // The value stands in single quotes, which the converter must accept as it does double ones. In
  // the raw string a closing parenthesis directly before a double quote would end the literal, so
  // a new value must avoid that pair.
  const std::string line =
      R"(<object id="o" model="1337" posX='1);ShutDownServer();//' posY="2" posZ="3" />)";
  for (const char* option : {"--summary", "--world", "--threads=1"}) {
    const std::string map =
        Write("planted.map", std::string(kObject) + "\n" + line + "\n" + std::string(kObject));
    const Result result = Run({option, map});
    EXPECT_EQ(result.status, 1) << option;
    // One object is expected, the one before the refused line. The object after it would show up
    // as a second, equal call.
    EXPECT_EQ(result.out, std::string(option) == "--world"
                              ? "CreateDynamicObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0,0,0);\n"
                              : "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n")
        << option;
    // Only the start is compared, because the summary option adds its own lines after the error.
    EXPECT_TRUE(result.err.starts_with("map2script: " + map +
                                       ":2: '1);ShutDownServer();//' is not a number\n"))
        << option << result.err;
  }
  // The same rule holds for rotZ of a vehicle. With no earlier entry, nothing at all is written.
  const Result tag =
      Run({}, R"(<vehicle name="v" model="411" posX="1" posY="2" posZ="3" rotZ="0);}" />)");
  EXPECT_EQ(tag.status, 1);
  EXPECT_EQ(tag.out, "");
  EXPECT_EQ(tag.err, "map2script: -:1: '0);}' is not a number\n");
}

// Entries written without an id right after the element name, as many editors write them.
TEST_F(Map2ScriptTest, ConvertsEntriesKnownByTheirStartTag) {
  // The object has its id last and the vehicle has none, yet both are converted. The pickup that
  // starts with a name is expected to give neither a call nor a message, and the status stays 0.
  const Result result =
      Run({Write("editor.map",
                 "<map>\r\n"
                 "<object posX=\"1\" posY=\"2\" posZ=\"3\" rotZ=\"6\" model=\"7\" "
                 "id=\"o\" />\r\n"
                 "<pickup name=\"Sniper\" posX=\"1\" posY=\"2\" posZ=\"3\" "
                 "type=\"weapon\" weapon=\"34\" />\r\n"
                 "<vehicle posX=\"1\" posY=\"2\" posZ=\"3\" model=\"446\" />\r\n"
                 "</map>\r\n")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "CreateObject(7,1.0,2.0,3.0,0.0,0.0,6.0);\n"
            "CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);\n");
  EXPECT_EQ(result.err, "");
}

// Each output option changes only its own lines, whatever the others, their order and the threads.
TEST_F(Map2ScriptTest, OutputOptionsInAnyOrderAndCombination) {
  const std::string map =
      "<map>\r\n"
      "<object id=\"o\" model=\"7\" interior=\"3\" dimension=\"12\" posX=\"1\" posY=\"2\" "
      "posZ=\"3\" rotX=\"4\" rotY=\"5\" rotZ=\"6\" />\r\n"
      "<removeWorldObject radius=\"9.5\" model=\"4019\" lodModel=\"4025\" posX=\"1\" "
      "posY=\"2\" posZ=\"3\"></removeWorldObject>\r\n"
      "<vehicle posX=\"1\" posY=\"2\" posZ=\"3\" model=\"446\" color=\"37 1 0 0\" />\r\n"
      "<pickup posX=\"1\" posY=\"2\" posZ=\"3\" type=\"health\" />\r\n"
      "</map>\r\n";
  const fs::path file = Write("options.map", map);
  // Each of the three options is one bit, which gives all eight combinations. Mask 5, for example,
  // has removals and colours without world.
  for (unsigned mask = 0; mask < 8; ++mask) {
    const bool removals = (mask & 1) != 0;
    const bool world = (mask & 2) != 0;
    const bool colours = (mask & 4) != 0;
    // The text is put together in the order of the map's entries, with each option choosing only
    // its own lines. For mask 5 that is CreateObject, two removals, a vehicle with 37,1 and
    // CreatePickup. One removeWorldObject gives two lines, for its model and for its lodModel.
    const std::string expected =
        std::string(world ? "CreateDynamicObject(7,1.0,2.0,3.0,4.0,5.0,6.0,12,3);\n"
                          : "CreateObject(7,1.0,2.0,3.0,4.0,5.0,6.0);\n") +
        (removals ? "RemoveBuildingForPlayer(playerid,4019,1.0,2.0,3.0,9.5);\n"
                    "RemoveBuildingForPlayer(playerid,4025,1.0,2.0,3.0,9.5);\n"
                  : "") +
        (colours ? "CreateVehicle(446,1.0,2.0,3.0,0.0,37,1,60000);\n"
                 : "CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);\n") +
        (world ? "CreateDynamicPickup(1240,22,1.0,2.0,3.0,0,0);\n"
               : "CreatePickup(1240,22,1.0,2.0,3.0);\n");
    // One option goes before the file name and two after it, so options have to be accepted on
    // both sides.
    std::vector<std::string> args;
    if (colours) args.emplace_back("--colours");
    args.emplace_back(file.string());
    if (world) args.emplace_back("--world");
    if (removals) args.emplace_back("--removals");
    for (const char* threads : {"--threads=1", "--threads=2"}) {
      // The thread count is added for one run and taken off again, so the second run differs from
      // the first in nothing else.
      args.emplace_back(threads);
      const Result result = Run(args);
      args.pop_back();
      EXPECT_EQ(result.status, 0) << mask;
      EXPECT_EQ(result.out, expected) << mask << " " << threads;
      // Without --world, the object shows in every world and interior.
      EXPECT_EQ(result.err, world ? ""
                                  : "map2script: warning: 1 entries stand in a world or interior "
                                    "that their calls do not carry, and show in every one\n")
          << mask;
    }
  }
  // Options never change the error, nor what is written before it.
  const Result failed =
      Run({"--world", "--colours", "--removals", "-"}, map + std::string(kBadPickup) + "\n");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "map2script: -:7: 'weapon' is not a valid integer value\n");
  EXPECT_TRUE(failed.out.starts_with("CreateDynamicObject(")) << failed.out;
  // The pickup is the last entry before the bad line, so its call must be the last thing written.
  EXPECT_TRUE(failed.out.ends_with("CreateDynamicPickup(1240,22,1.0,2.0,3.0,0,0);\n"))
      << failed.out;
}

TEST_F(Map2ScriptTest, UnreadableFileStopsWithTheSystemsReason) {
  const std::string good = Write("good.map", std::string(kObject));
  // The reason is the system's own text and so differs by platform. The last case names a
  // directory: on POSIX systems it can be opened for reading and the read is what fails, while
  // Windows refuses access.
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
#ifdef _WIN32
      {Utf8(dir_ / "missing.map"), SystemText(ERROR_FILE_NOT_FOUND)},
      {Utf8(dir_ / PathOf("нет карты.map")), SystemText(ERROR_FILE_NOT_FOUND)},
      {Utf8(dir_), SystemText(ERROR_ACCESS_DENIED)},
#else
      {Utf8(dir_ / "missing.map"), "No such file or directory"},
      {Utf8(dir_ / PathOf("нет карты.map")), "No such file or directory"},
      {Utf8(dir_), "Is a directory"},
#endif
  };
  for (const auto& c : cases) {
    // The bad path stands between two good files. Two objects in the output show that the run goes
    // on past it, although the status ends as 2.
    const Result result = Run({good, c.path, good});
    EXPECT_EQ(result.status, 2) << c.path;
    EXPECT_EQ(result.out,
              "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n"
              "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n")
        << c.path;
    EXPECT_EQ(result.err, "map2script: " + c.path + ": " + c.reason + "\n");
  }
}

TEST_F(Map2ScriptTest, ConvertsFileWithCyrillicName) {
  // The name has letters outside ASCII, so it must survive the command line and the opening of the
  // file unchanged.
  const std::string map = Write("карта Ёж.map", std::string(kObject));
  const Result result = Run({map});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n");
}

#ifdef _WIN32
TEST_F(Map2ScriptTest, FileHeldOpenWithoutSharingIsRefused) {
  const std::string map = Write("held.map", std::string(kObject));
  // A share mode of 0 refuses every other open while this handle exists, which brings about the
  // sharing violation.
  const HANDLE held = CreateFileW(PathOf(map).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without the handle the file would simply be converted, so the test cannot go on.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Result result = Run({map});
  // The handle must stay open until Run has returned, or the command could read the file.
  CloseHandle(held);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "map2script: " + map + ": " + SystemText(ERROR_SHARING_VIOLATION) + "\n");
}
#else
TEST_F(Map2ScriptTest, FileWithoutReadPermissionIsRefused) {
  // Permission bits do not hold root back, so under root the run would succeed and the checks
  // below would fail.
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string locked = Write("locked.map", std::string(kObject));
  // The permissions go only after the contents are written.
  fs::permissions(PathOf(locked), fs::perms::none);
  const Result result = Run({locked});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "map2script: " + locked + ": Permission denied\n");
}
#endif

TEST_F(Map2ScriptTest, FailedWriteIsReported) {
  // Each case gives the command a standard output that fails in its own way. The full device is
  // tried only outside Windows.
  const struct {
    Output output;
    std::string reason;
  } cases[] = {
#ifdef _WIN32
      {Output::kReadOnly, SystemText(ERROR_ACCESS_DENIED)},
#else
      {Output::kReadOnly, "Bad file descriptor"},
      {Output::kDeviceFull, "No space left on device"},
#endif
  };
  for (const auto& c : cases) {
    // The input must hold an entry that gives a call, so that there is something to write.
    const Result result = Run({}, std::string(kObject), c.output);
    // A failed write ends with status 2, like an unreadable file, and not with the 1 of a bad
    // value.
    EXPECT_EQ(result.status, 2) << c.reason;
    EXPECT_EQ(result.err, "map2script: standard output: " + c.reason + "\n");
  }
}

TEST_F(Map2ScriptTest, HelpAndVersion) {
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole version text is compared, so this line has to change with the program's version.
  EXPECT_EQ(version.out, "map2script 0.1.0.5\n");
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only there, so this checks that the help begins
  // with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: map2script [FILE]...\n", 0), 0u) << help.out;
  for (const char* option : {"--removals", "--world", "--colours", "--summary", "--threads=N"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.err, "");
}

TEST_F(Map2ScriptTest, WrongOptionFailsWithStatusTwo) {
  for (const char* option : {"--bogus", "-x"}) {
    // The input holds an entry that could be converted, so empty output shows that the option was
    // refused before any conversion.
    const Result result = Run({option}, std::string(kObject));
    EXPECT_EQ(result.status, 2) << option;
    EXPECT_EQ(result.out, "") << option;
    // The message need only name the option, as the rest of its wording is not fixed here.
    EXPECT_NE(result.err.find(option), std::string::npos) << result.err;
  }
}

TEST_F(Map2ScriptTest, DoubleDashEndsOptions) {
  // The file itself is called --help, and the bare name finds it only if the command runs in the
  // directory that Write fills.
  Write("--help", std::string(kObject));
  const Result result = Run({"--", "--help"});
  EXPECT_EQ(result.status, 0);
  // Help would also end with status 0, so it is this output that shows the name was taken as a
  // file.
  EXPECT_EQ(result.out, "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n");
}

// The conversion runs on threads in pieces of 256 KiB; every thread count must give the same
// bytes, message and status, with failures in a later piece and lines longer than a piece.
TEST_F(Map2ScriptTest, ThreadCountsAgree) {
  std::string big;
  // CR LF and LF take turns from one map to the next, so both kinds of line break occur throughout
  // the input.
  for (int i = 0; i < 2000; ++i) big.append(Map(i % 2 == 0 ? "\r\n" : "\n"));
  const std::size_t bad_line = 18000;  // about 1.2 MB in: the fifth piece
  std::string bad_big;
  for (int i = 0; i < 4000; ++i) bad_big.append(Map("\r\n"));
  std::size_t at = 0;
  for (std::size_t line = 1; line < bad_line; ++line) at = bad_big.find('\n', at) + 1;
  bad_big.insert(at, std::string(kBadPickup) + "\r\n");
  // At more than 400,000 bytes the line is longer than a piece of 262,144 bytes, so it cannot fit
  // in one.
  const std::string long_line = "<object id=\"" + std::string(400'000, 'x') + "\" model=\"7\" />";

  const fs::path big_map = Write("big.map", big);
  const fs::path bad_map = Write("bad.map", bad_big);
  const fs::path long_map = Write("long.map", Map("\r") + long_line + "\r" + Map("\r"));
  // The cases put standard input, a file that fails at a late line and a directory that cannot be
  // read between other files, so what follows them is compared too.
  const struct {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{big_map.string(), "-", long_map.string()}, big},
      {{big_map.string(), bad_map.string(), big_map.string()}, ""},
      {{long_map.string(), dir_.string(), big_map.string()}, ""},
  };
  const Result bad = Run({"--threads=1", bad_map.string()});
  EXPECT_EQ(bad.status, 1);
  // The warnings count what was written before the failure.
  EXPECT_EQ(bad.err, "map2script: " + bad_map.string() + ":" + std::to_string(bad_line) +
                         ": 'weapon' is not a valid integer value\n"
                         "map2script: warning: 3600 CreateObject lines; the game makes at most "
                         "1000 objects\n"
                         "map2script: warning: 3600 CreateVehicle lines; the game makes at most "
                         "1999 vehicles\n");
  for (const auto& c : cases) {
    // The thread count stays in front so that the loop below can replace it and leave the rest as
    // it is.
    std::vector<std::string> args = {"--threads=1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result one = Run(args, c.input);
    for (const char* threads : {"--threads=2", "--threads=8"}) {
      args.front() = threads;
      const Result several = Run(args, c.input);
      EXPECT_EQ(several.status, one.status) << threads << " " << c.args[1];
      // The comparison is made outside the macro so that a difference does not print megabytes of
      // output.
      EXPECT_TRUE(several.out == one.out) << threads << " " << c.args[1];
      EXPECT_EQ(several.err, one.err) << threads;
    }
  }
}

// Small files go through the threads many at a time; each keeps its place in the output and its
// own line numbers. A bad or missing file in the middle ends there, is reported in turn, and the
// next file goes on; the status is the worst, whatever the number of threads.
TEST_F(Map2ScriptTest, SmallFilesKeepTheirOrderAndLineNumbers) {
  std::vector<std::string> small;
  for (int i = 0; i < 200; ++i) {
    small.push_back(
        Write("small" + std::to_string(i) + ".map", Map(i % 2 == 0 ? "\r\n" : "\r", i % 3 != 0)));
  }
  const std::string bad = Write("bad.map", std::string(kObject) + "\r\n" + std::string(kBadPickup) +
                                               "\r\n" + std::string(kObject));
  const std::string missing = Utf8(dir_ / "missing.map");
#ifdef _WIN32
  const std::string not_found = SystemText(ERROR_FILE_NOT_FOUND);
#else
  const std::string not_found = "No such file or directory";
#endif
  const std::string bad_message =
      "map2script: " + bad + ":2: 'weapon' is not a valid integer value\n";
  const std::string missing_message = "map2script: " + missing + ": " + not_found + "\n";
  // The range leaves out its end, so files(0, 75) and files(75, 100) meet without a gap or a
  // repeat.
  const auto files = [&small](std::size_t from, std::size_t to) {
    return std::vector<std::string>(small.begin() + static_cast<std::ptrdiff_t>(from),
                                    small.begin() + static_cast<std::ptrdiff_t>(to));
  };
  const auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> args;
    for (const auto& part : parts) args.insert(args.end(), part.begin(), part.end());
    return args;
  };
  // Each small file holds the same entries whatever its line breaks, so the expected text of
  // several files is that many copies of kCalls.
  const auto calls = [](std::size_t maps) {
    std::string text;
    for (std::size_t i = 0; i < maps; ++i) text += kCalls;
    return text;
  };
  // In the first case 100 files, standard input and 50 files give 151 maps. Around the bad file
  // come 75 and 25 maps, with the one object it wrote before failing between them. In the last
  // case standard input raises the 25 to 26. Messages follow the order of the arguments, and the
  // status is 2 where a file is missing, even if the bad file comes after it.
  const struct {
    std::vector<std::string> args;
    Result expected;
  } cases[] = {
      {join({files(0, 100), {"-"}, files(0, 50)}), {0, calls(151), ""}},
      {join({files(0, 75), {bad}, files(75, 100)}),
       {1, calls(75) + "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n" + calls(25),
        bad_message}},
      {join({files(0, 75), {bad}, files(75, 100), {missing}}),
       {2, calls(75) + "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n" + calls(25),
        bad_message + missing_message}},
      {join({files(0, 75), {missing, bad}, files(75, 100), {"-"}}),
       {2, calls(75) + "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n" + calls(26),
        missing_message + bad_message}},
  };
  for (const auto& c : cases) {
    for (const char* threads : {"--threads=1", "--threads=2", "--threads=8"}) {
      std::vector<std::string> args = {threads};
      args.insert(args.end(), c.args.begin(), c.args.end());
      // Standard input is supplied in every run, but only the cases with a dash have it in their
      // output.
      const Result result = Run(args, Map("\n"));
      EXPECT_EQ(result.status, c.expected.status) << threads << " " << c.expected.err;
      EXPECT_TRUE(result.out == c.expected.out) << threads << " " << c.expected.err;
      EXPECT_EQ(result.err, c.expected.err) << threads;
    }
  }
}

TEST_F(Map2ScriptTest, ThreadsOptionTakesOneTo256) {
  // Both ends of the range are tried, and the value is given both after an equals sign and as a
  // separate argument.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--threads=256"}, {"--threads", "1"}, {"--threads=64"}}) {
    const Result result = Run(args, Map("\n"));
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_EQ(result.out, kCalls) << args[0];
  }
  // These are the numbers just outside the range, a value that is no number, an empty value and an
  // option with no value at all.
  for (const char* wrong :
       {"--threads=0", "--threads=257", "--threads=x", "--threads=", "--threads"}) {
    const Result result = Run({wrong}, Map("\n"));
    EXPECT_EQ(result.status, 2) << wrong;
    EXPECT_EQ(result.out, "") << wrong;
    EXPECT_NE(result.err.find("Try 'map2script --help'"), std::string::npos) << result.err;
  }
  // The message quotes the value as it was typed and names the range, so a new limit has to be
  // changed here as well.
  EXPECT_EQ(Run({"--threads=1000"}).err,
            "map2script: invalid number of threads: '1000' (1 to 256)\n"
            "Try 'map2script --help' for more information.\n");
}

}  // namespace
