// Runs script2map as a process, as scripts do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_process.h"

namespace {

using namespace command_test;

#ifndef SCRIPT2MAP_PATH
#define SCRIPT2MAP_PATH ""  // beside the test program
#endif

// Hands the program's name and path to CommandTest, whose Run, Write and dir_ the tests use. They
// compare exit status, standard output and standard error as whole texts where they can.
class Script2MapTest : public CommandTest {
 protected:
  Script2MapTest() : CommandTest({"script2map", SCRIPT2MAP_PATH}) {}
};

// Holds the cases a reader can trip over: a call in a comment, which must give no entry, a call
// assigned to a variable and running over two lines, and arguments with no place in the map, such
// as the two 50.00 at the end.
constexpr std::string_view kScript =
    "public OnGameModeInit()\n"
    "{\n"
    "    // CreateObject(1, 0, 0, 0, 0, 0, 0);\n"
    "    tmpobjid = CreateDynamicObject(19376, 1762.237304, -2507.654785, 12.654688, 0.000000,\n"
    "        90.000000, 0.000000, -1, 32, -1, 50.00, 50.00);\n"
    "    AddStaticVehicleEx(411, 1.5, 2, 3, 90, 7, -1, 600);\n"
    "    CreatePickup(1240, 2, 1, 2, 3);\n"
    "}\n";
// What kScript must give. Numbers keep their spelling, so 1762.237304 and 2 are not rewritten. The
// world -1 and interior 32 of the object become dimension and interior, the vehicle's single angle
// 90 becomes rotZ, its colours 7 and -1 become color="7", and pickup model 1240 becomes type
// "health".
constexpr std::string_view kEntries =
    R"e(    <object id="object (1)" model="19376" interior="32" dimension="-1" posX="1762.237304" posY="-2507.654785" posZ="12.654688" rotX="0.000000" rotY="90.000000" rotZ="0.000000" />
    <vehicle id="vehicle (1)" model="411" color="7" posX="1.5" posY="2" posZ="3" rotX="0" rotY="0" rotZ="90" />
    <pickup id="pickup (1)" type="health" interior="0" dimension="0" posX="1" posY="2" posZ="3" />
)e";
// Gives the entry that ObjectEntry spells out. It has no line break at its end, so tests that
// count lines add their own.
constexpr std::string_view kObject = "CreateObject(7, 1, 2, 3, 0, 0, 90);";

std::string Map(std::string_view entries) { return "<map>\n" + std::string(entries) + "</map>\n"; }

// Replaces each '\n' by line_break and copies every other character, so "a\nb" with "\r" becomes
// "a\rb", with no '\n' left in it.
std::string WithBreaks(std::string_view text, std::string_view line_break) {
  std::string result;
  for (char c : text) {
    if (c == '\n') {
      result.append(line_break);
    } else {
      result.push_back(c);
    }
  }
  return result;
}

// The entry kObject gives, with only the number in its id left open, so that a test can say how
// many entries came before it.
std::string ObjectEntry(int id) {
  return "    <object id=\"object (" + std::to_string(id) +
         ")\" model=\"7\" interior=\"0\" dimension=\"0\" posX=\"1\" posY=\"2\" posZ=\"3\" "
         "rotX=\"0\" rotY=\"0\" rotZ=\"90\" />\n";
}

TEST_F(Script2MapTest, ConvertsFilesWhateverTheirLineBreaks) {
  for (const char* line_break : {"\n", "\r\n", "\r"}) {
    const Result result = Run({Write("script.pwn", WithBreaks(kScript, line_break))});
    EXPECT_EQ(result.status, 0) << result.err;
    // The expected map is the same for each kind of break, so the input's breaks must not show in
    // the output.
    EXPECT_EQ(result.out, Map(kEntries));
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(Script2MapTest, ReadsStandardInputWithoutFilesOrForDash) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
    const Result result = Run(args, kScript);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, Map(kEntries));
  }
}

// One map: one frame, ids counted on; but each file read on its own, so that a comment or a
// constant of one does not reach into the next.
TEST_F(Script2MapTest, FilesMakeOneMapEachReadOnItsOwn) {
  // The open comment at the end would swallow the next file's call if the files were read as one
  // text.
  const std::string first = Write("first.pwn", "#define M 7\n" + std::string(kObject) + "\n/*");
  const std::string second = Write("second.pwn", std::string(kObject) + "\n");
  const std::string uses_constant = Write("third.pwn", "CreateObject(M, 1, 2, 3, 0, 0, 90);\n");
  // Standard input takes its place among the files where "-" stands, and the empty file adds no
  // entry and uses no id, so the three calls count 1, 2, 3.
  const Result result = Run({first, Write("empty.pwn", ""), "-", second}, kObject);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, Map(ObjectEntry(1) + ObjectEntry(2) + ObjectEntry(3)));

  const Result failed = Run({first, uses_constant});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, Map(ObjectEntry(1)));
  EXPECT_EQ(failed.err, "script2map: " + uses_constant + ":1: 'M' is not a number\n");
}

TEST_F(Script2MapTest, EmptyInputGivesAnEmptyMap) {
  const Result result = Run({Write("empty.pwn", "")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "<map>\n</map>\n");
  EXPECT_EQ(result.err, "");
}

// The line named is where the failing call starts; the entries before it are written, the next
// file goes on, its ids after the entries written, and the map is closed.
TEST_F(Script2MapTest, ConversionErrorNamesFileAndLineOfTheCall) {
  const struct {
    std::string script;
    std::string message;
  } cases[] = {
      {std::string(kObject) + "\n\nCreateObject(7,\n 1, 2, 3,\n 0, 0, rz);\n" +
           std::string(kObject),
       ":3: 'rz' is not a number"},
      {std::string(kObject) + "\r\nx = CreateVehicle(1, 2,\r\n 3);",
       ":2: CreateVehicle: 7 arguments needed, 3 given"},
      {std::string(kObject) + "\nCreatePickup(5, 2, 1, 2, 3);", ":2: no pickup type gives model 5"},
      {std::string(kObject) + "\nCreatePickup(5.0, 2, 1, 2, 3);",
       ":2: '5.0' is not a whole number"},
      {std::string(kObject) + "\nCreateObject(1, 2, 3, 4, 5, 6, 7\n\n",
       ":2: CreateObject: no closing parenthesis"},
  };
  for (const auto& c : cases) {
    const std::string script = Write("bad.pwn", c.script);
    const Result result = Run({script, Write("after.pwn", std::string(kObject))});
    EXPECT_EQ(result.status, 1) << c.message;
    // Entry 1 comes from before the failing call and entry 2 from after.pwn. In the first case a
    // good call follows the failing one in the same script, and it must give nothing.
    EXPECT_EQ(result.out, Map(ObjectEntry(1) + ObjectEntry(2))) << c.message;
    EXPECT_EQ(result.err, "script2map: " + script + c.message + "\n");
  }
  // Standard input is named "-" in messages. The argument x is no number either, but the count of
  // arguments is what gets reported.
  const Result piped = Run({}, "\n" + std::string(kObject) + " CreateObject(x)");
  EXPECT_EQ(piped.err, "script2map: -:2: CreateObject: 7 arguments needed, 1 given\n");
}

TEST_F(Script2MapTest, UnreadableFileStopsWithTheSystemsReason) {
  const std::string good = Write("good.pwn", std::string(kObject));
#ifdef _WIN32
  const std::string reason = SystemText(ERROR_FILE_NOT_FOUND);
#else
  const std::string reason = "No such file or directory";
#endif
  // This file is never written, so opening it fails. Its name lies outside ASCII and has a space,
  // and must come back unchanged in the message.
  const std::string missing = Utf8(dir_ / PathOf("нет файла.pwn"));
  const Result result = Run({good, missing, good});
  // A file that cannot be read gives 2, where a failing call gives 1. The good file after it is
  // still converted, as entry 2.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, Map(ObjectEntry(1) + ObjectEntry(2)));
  EXPECT_EQ(result.err, "script2map: " + missing + ": " + reason + "\n");
}

// A collection goes on past a file whose call fails and a file that is missing, each reported
// in turn; the status is the worst, and the ids go on over the entries written.
TEST_F(Script2MapTest, CollectionGoesOnPastBadAndMissingFiles) {
#ifdef _WIN32
  const std::string reason = SystemText(ERROR_FILE_NOT_FOUND);
#else
  const std::string reason = "No such file or directory";
#endif
  const std::string good = Write("good.pwn", std::string(kObject) + "\n");
  // The last call stands after the failing one and is not converted, so this file adds one entry,
  // not two.
  const std::string bad = Write(
      "bad.pwn", std::string(kObject) + "\nCreateObject(1, 2);\n" + std::string(kObject) + "\n");
  const std::string missing = Utf8(dir_ / "missing.pwn");
  const std::string bad_message =
      "script2map: " + bad + ":2: CreateObject: 7 arguments needed, 2 given\n";
  const std::string missing_message = "script2map: " + missing + ": " + reason + "\n";
  // Every list comes to three entries, one for each readable file. The last two differ only in the
  // order of the faults: the messages follow the order of the arguments, while the status stays 2
  // whether the missing file comes before or after the failing call.
  const struct {
    std::vector<std::string> files;
    int status;
    std::string err;
  } cases[] = {
      {{good, bad, good}, 1, bad_message},
      {{good, bad, missing, good}, 2, bad_message + missing_message},
      {{good, missing, bad, good}, 2, missing_message + bad_message},
  };
  for (const auto& c : cases) {
    for (const char* threads : {"--threads=1", "--threads=4"}) {
      std::vector<std::string> args = {threads};
      args.insert(args.end(), c.files.begin(), c.files.end());
      const Result result = Run(args);
      EXPECT_EQ(result.status, c.status) << threads << " " << c.err;
      EXPECT_EQ(result.out, Map(ObjectEntry(1) + ObjectEntry(2) + ObjectEntry(3)))
          << threads << " " << c.err;
      EXPECT_EQ(result.err, c.err) << threads;
    }
  }
}

TEST_F(Script2MapTest, FailedWriteIsReported) {
#ifdef _WIN32
  const std::string reason = SystemText(ERROR_ACCESS_DENIED);
#else
  const std::string reason = "Bad file descriptor";
#endif
  // Runs the program with a standard output it cannot write to, so the conversion itself is sound
  // and only the writing can fail.
  const Result result = Run({}, std::string(kObject), Output::kReadOnly);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "script2map: standard output: " + reason + "\n");
}

TEST_F(Script2MapTest, HelpVersionAndWrongOptions) {
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("script2map ")) << version.out;
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: script2map [FILE]...\n")) << help.out;
  EXPECT_NE(help.out.find("--threads=N"), std::string::npos);
  // Thread counts of 0 and 257 are refused, as is the option without a value. Standard input holds
  // a good call, so the empty output shows that nothing is converted once an option is wrong.
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"-x"}, {"--threads=0"}, {"--threads=257"}, {"--threads"}, {"--world"}}) {
    const Result result = Run(wrong, kObject);
    EXPECT_EQ(result.status, 2) << wrong[0];
    EXPECT_EQ(result.out, "") << wrong[0];
    EXPECT_NE(result.err.find("Try 'script2map --help'"), std::string::npos) << result.err;
  }
  // After "--" an argument is a file even if it looks like an option. The bare name is found only
  // if the program runs in the directory Write writes to.
  Write("--help", std::string(kObject));
  const Result file = Run({"--", "--help"});
  EXPECT_EQ(file.out, Map(ObjectEntry(1)));
}

// The conversion runs on threads in pieces of 256 KiB that end where no call, comment or literal
// is open: every thread count gives the same bytes, message and status, with calls, comments
// and constants running over the pieces' ends and a failure in a later piece.
TEST_F(Script2MapTest, ThreadCountsAgree) {
  // Z is defined once, at the very start, yet every object call uses it, so later pieces depend on
  // what the first one read.
  std::string big = "#define Z 0\n";
  for (int i = 0; i < 12000; ++i) {
    big += "CreateObject(" + std::to_string(i) + ",\n 1, 2, 3, /* a\n long comment */ Z, Z, 90);\n";
    // The literal holds the start of a call and goes on over an escaped line break; reading it as
    // code would give a false call. Lines ending in "\r\n" are mixed with lines ending in "\n".
    big += "print(\"CreateObject( \\\n\"); AddStaticVehicle(411, 1, 2, 3, 4, 5, 6);\r\n";
  }
  std::string bad = big;
  // Rounds the middle down to a multiple of 4096: the text is 1572902 bytes long, so 786451
  // becomes 786432, which is three times 256 KiB. The failing call thus stands near a piece's end,
  // well past the first piece.
  bad.insert(bad.size() / 2 - bad.size() / 2 % 4096, "\nCreateObject(1, 2);\n");
  const std::string big_file = Write("big.pwn", big);
  const std::string bad_file = Write("bad.pwn", bad);
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{big_file, "-", big_file}, {big_file, bad_file, big_file}}) {
    std::vector<std::string> args = {"--threads=1"};
    args.insert(args.end(), files.begin(), files.end());
    const Result one = Run(args, big);
    // The run on one thread is the measure for the others, so its own status is checked first: 0
    // for the list with "-", 1 for the one with bad_file.
    EXPECT_EQ(one.status, files[1] == "-" ? 0 : 1) << one.err;
    for (const char* threads : {"--threads=2", "--threads=8"}) {
      args.front() = threads;
      const Result several = Run(args, big);
      EXPECT_EQ(several.status, one.status) << threads;
      // Compared as a truth value, since EXPECT_EQ would print both outputs, which are very long,
      // on a mismatch.
      EXPECT_TRUE(several.out == one.out) << threads;
      EXPECT_EQ(several.err, one.err) << threads;
    }
  }
}

}  // namespace
