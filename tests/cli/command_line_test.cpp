// What both commands take on their command lines beyond their options: "-h".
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

}  // namespace
