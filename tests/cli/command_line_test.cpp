// What both commands take on their command lines beyond their options: "-h", and file names
// with "*" and "?", which Windows' command prompt hands over as they stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_process.h"

namespace {

using namespace command_test;

#ifndef MAP2SCRIPT_PATH
#define MAP2SCRIPT_PATH ""  // beside the test program
#endif
#ifndef SCRIPT2MAP_PATH
#define SCRIPT2MAP_PATH ""
#endif

constexpr Program kMap2Script{"map2script", MAP2SCRIPT_PATH};
constexpr Program kScript2Map{"script2map", SCRIPT2MAP_PATH};

class CommandLineTest : public CommandTest {
 protected:
  CommandLineTest() : CommandTest(kMap2Script) {}

  Result RunCommand(const Program& program, const std::vector<std::string>& args) {
    program_ = program;
    return Run(args);
  }
};

TEST_F(CommandLineTest, ShortHelpIsHelp) {
  for (const Program& program : {kMap2Script, kScript2Map}) {
    const Result help = RunCommand(program, {"--help"});
    EXPECT_EQ(help.status, 0) << program.name;
    EXPECT_NE(help.out.find("  -h, --help "), std::string::npos) << help.out;
    const Result short_help = RunCommand(program, {"-h"});
    EXPECT_EQ(short_help.status, 0) << program.name;
    EXPECT_EQ(short_help.out, help.out) << program.name;
    EXPECT_EQ(short_help.err, "") << program.name;
  }
}

// An object entry of model `model`.
std::string Entry(int model) {
  return "<object model=\"" + std::to_string(model) + "\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n";
}

#ifdef _WIN32

// The call of Entry(model).
std::string Call(int model) {
  return "CreateObject(" + std::to_string(model) + ",1.0,2.0,3.0,0.0,0.0,0.0);\n";
}

TEST_F(CommandLineTest, PatternsMatchTheFilesOfTheirFolderByName) {
  Write("b.map", Entry(2));
  Write("a.map", Entry(1));
  Write("C.map", Entry(3));
  Write("ab.txt", Entry(9));
  fs::create_directory(dir_ / "d.map");
  // Left out as the command prompt's own commands leave them out.
  for (const auto& [name, attribute] :
       {std::pair<const char*, DWORD>{"hidden.map", FILE_ATTRIBUTE_HIDDEN},
        {"system.map", FILE_ATTRIBUTE_SYSTEM}}) {
    const fs::path path = dir_ / name;
    WriteBytes(path, Entry(8));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute));
    ASSERT_NE(GetFileAttributesW(path.c_str()) & attribute, 0u) << name;
  }
  fs::create_directory(dir_ / "sub");
  Write("sub/x1.map", Entry(4));
  Write("sub/x2.map", "<pickup id=\"p\" type=\"weapon\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n");

  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      // By name, letter case aside; each pattern in its place among the other arguments.
      {{"*.map"}, 0, Call(1) + Call(2) + Call(3), ""},
      {{"?.map", "-"}, 0, Call(1) + Call(2) + Call(3) + Call(5), ""},
      {{"b*", "a*"}, 0, Call(2) + Call(1) + Call(9), ""},
      {{Utf8(dir_) + "\\a.*"}, 0, Call(1), ""},
      // The folder part as written, with either separator.
      {{"sub\\x?.map"},
       1,
       Call(4),
       "map2script: sub\\x2.map:1: 'weapon' is not a valid integer value\n"},
      {{"sub/*2.map"}, 1, "", "map2script: sub/x2.map:1: 'weapon' is not a valid integer value\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Result result = Run(c.args, Entry(5));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// The system's own text for it, whatever its language, after the argument as written.
TEST_F(CommandLineTest, PatternThatMatchesNoFileIsNamedAsWritten) {
  fs::create_directory(dir_ / "only-a-folder.map");
  for (const std::string pattern : {"*.none", "only-*.map", "s?b\\*.map"}) {
    const Result result = Run({Write("a.map", Entry(1)), pattern});
    EXPECT_EQ(result.status, 2) << pattern;
    EXPECT_EQ(result.out, Call(1)) << pattern;
    EXPECT_EQ(result.err.rfind("map2script: " + pattern + ": ", 0), 0u) << result.err;
  }
}

TEST_F(CommandLineTest, Script2MapMatchesPatternsToo) {
  Write("b.pwn", Call(2));
  Write("a.pwn", Call(1));
  const Result result = RunCommand(kScript2Map, {"*.pwn"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, RunCommand(kScript2Map, {"a.pwn", "b.pwn"}).out);
  EXPECT_NE(result.out.find("model=\"2\""), std::string::npos) << result.out;
}

#else

// The shell has matched any pattern before the command sees it: what is left is a name.
TEST_F(CommandLineTest, PatternIsAFileName) {
  Write("a.map", Entry(1));
  const Result result = Run({"*.map"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "map2script: *.map: No such file or directory\n");
}

#endif

}  // namespace
