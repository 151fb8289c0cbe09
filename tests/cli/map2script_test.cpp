// Runs map2script as a process, as scripts do.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

class Map2ScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("map2script_test_" + std::to_string(getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, std::string_view text) {
    WriteFile(dir_ / name, text);
    return dir_ / name;
  }

  Result Run(const std::vector<std::string>& args, std::string_view input = {},
             const std::string& out_path = {}) {
    const fs::path in = Write("stdin", input);
    const std::string out = out_path.empty() ? (dir_ / "stdout").string() : out_path;
    const std::string err = (dir_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    std::vector<std::string> argv_text = {MAP2SCRIPT_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Result result;
    if (posix_spawn(&pid, MAP2SCRIPT_PATH, &actions, nullptr, argv.data(), environ) == 0) {
      int wait_status = 0;
      waitpid(pid, &wait_status, 0);
      if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (out_path.empty()) result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  fs::path dir_;
};

constexpr std::string_view kObject =
    R"(<object id="o1" model="1337" interior="0" posX="10.5" posY="-3" posZ="4" rotX="0" rotY="0" rotZ="90" />)";
constexpr std::string_view kVehicle =
    R"(<vehicle id="veh1" model="411" plate="ABC" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="180" upgrades="1010" />)";
constexpr std::string_view kPickup =
    R"(<pickup id="p1" type="health" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
constexpr std::string_view kBadPickup =
    R"(<pickup id="p2" type="weapon" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
constexpr std::string_view kCalls =
    "CreateObject(1337,10.5,-3,4,0,0,90);\n"
    "CreateVehicle(411,1,2,3,180,-1,-1,60000);\n"
    "CreatePickup(1240,22,1,2,3);\n";

std::string Map(std::string_view line_break, bool final_break = true) {
  std::string text = "<map>";
  for (std::string_view line : {kObject, kVehicle, kPickup, std::string_view("</map>")}) {
    text.append(line_break).append(line);
  }
  if (final_break) text.append(line_break);
  return text;
}

TEST_F(Map2ScriptTest, ConvertsFilesWhateverTheirLineBreaks) {
  const std::pair<std::string, std::string> maps[] = {
      {"lf.map", Map("\n")},
      {"crlf.map", Map("\r\n")},
      {"cr.map", Map("\r")},
      {"no_final_break.map", Map("\r\n", false)},
  };
  for (const auto& [name, text] : maps) {
    const Result result = Run({Write(name, text).string()});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.out, kCalls) << name;
    EXPECT_EQ(result.err, "") << name;
  }
}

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
  const fs::path first = Write("first.map", std::string(kObject) + "\n");
  const fs::path empty = Write("empty.map", "");
  const Result result =
      Run({first.string(), empty.string(), "-", first.string()}, std::string(kVehicle));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "CreateObject(1337,10.5,-3,4,0,0,90);\n"
            "CreateVehicle(411,1,2,3,180,-1,-1,60000);\n"
            "CreateObject(1337,10.5,-3,4,0,0,90);\n");
}

TEST_F(Map2ScriptTest, EmptyInputGivesNothing) {
  const Result result = Run({Write("empty.map", "").string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(Map2ScriptTest, CopiesBytesVerbatim) {
  const std::string value("\xC0\xFF\x00\x7F\xD0\x96", 6);
  const Result result =
      Run({}, "\xEF\xBB\xBF<object id=\"\x01\" model=\"" + value + "\" />\r\n\0\0\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "CreateObject(" + value + ",\n");
}

TEST_F(Map2ScriptTest, LineLongerThanManyReadsIsReadWhole) {
  const std::string padding(3'000'000, 'x');
  const std::string line =
      "<object id=\"" + padding + "\" model=\"7\" posX=\"" + padding + "\" posY=\"2\" />";
  const Result result =
      Run({Write("long.map", std::string(kObject) + "\r\n" + line + "\r\n" + std::string(kObject))
               .string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "CreateObject(1337,10.5,-3,4,0,0,90);\nCreateObject(7," + padding +
                            ",2,\nCreateObject(1337,10.5,-3,4,0,0,90);\n");
}

TEST_F(Map2ScriptTest, ConversionErrorNamesFileAndLineAndKeepsEarlierLines) {
  const fs::path map = Write(
      "bad.map", Map("\r\n") + std::string(kBadPickup) + "\r\n" + std::string(kObject) + "\r\n");
  const fs::path after = Write("after.map", std::string(kObject));
  const Result result = Run({map.string(), after.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kCalls);
  EXPECT_EQ(result.err,
            "map2script: " + map.string() + ":6: 'weapon' is not a valid integer value\n");
}

TEST_F(Map2ScriptTest, ConversionErrorOnStandardInputIsNamedDash) {
  const Result result = Run({}, std::string(kObject) + "\r" + std::string(kBadPickup));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "CreateObject(1337,10.5,-3,4,0,0,90);\n");
  EXPECT_EQ(result.err, "map2script: -:2: 'weapon' is not a valid integer value\n");
}

TEST_F(Map2ScriptTest, UnreadableFileStopsWithTheSystemsReason) {
  const fs::path good = Write("good.map", std::string(kObject));
  const std::string missing = (dir_ / "missing.map").string();
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {{missing, "No such file or directory"}, {dir_.string(), "Is a directory"}};
  for (const auto& c : cases) {
    const Result result = Run({good.string(), c.path, good.string()});
    EXPECT_EQ(result.status, 2) << c.path;
    EXPECT_EQ(result.out, "CreateObject(1337,10.5,-3,4,0,0,90);\n") << c.path;
    EXPECT_EQ(result.err, "map2script: " + c.path + ": " + c.reason + "\n");
  }
}

TEST_F(Map2ScriptTest, FileWithoutReadPermissionIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const fs::path locked = Write("locked.map", std::string(kObject));
  fs::permissions(locked, fs::perms::none);
  const Result result = Run({locked.string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "map2script: " + locked.string() + ": Permission denied\n");
}

TEST_F(Map2ScriptTest, FailedWriteIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Result result = Run({}, std::string(kObject), "/dev/full");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "map2script: standard output: No space left on device\n");
}

TEST_F(Map2ScriptTest, HelpAndVersion) {
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "map2script 0.1.0.5\n");
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: map2script [FILE]...\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
}

TEST_F(Map2ScriptTest, WrongOptionFailsWithStatusTwo) {
  for (const char* option : {"--bogus", "-x"}) {
    const Result result = Run({option}, std::string(kObject));
    EXPECT_EQ(result.status, 2) << option;
    EXPECT_EQ(result.out, "") << option;
    EXPECT_NE(result.err.find(option), std::string::npos) << result.err;
  }
}

TEST_F(Map2ScriptTest, DoubleDashEndsOptions) {
  Write("--help", std::string(kObject));
  const Result result = Run({"--", "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "CreateObject(1337,10.5,-3,4,0,0,90);\n");
}

// The conversion runs on threads in pieces of 256 KiB; every thread count must give the same
// bytes, message and status, with failures in a later piece and lines longer than a piece.
TEST_F(Map2ScriptTest, ThreadCountsAgree) {
  std::string big;
  for (int i = 0; i < 2000; ++i) big.append(Map(i % 2 == 0 ? "\r\n" : "\n"));
  const std::size_t bad_line = 18000;  // about 1.2 MB in: the fifth piece
  std::string bad_big;
  for (int i = 0; i < 4000; ++i) bad_big.append(Map("\r\n"));
  std::size_t at = 0;
  for (std::size_t line = 1; line < bad_line; ++line) at = bad_big.find('\n', at) + 1;
  bad_big.insert(at, std::string(kBadPickup) + "\r\n");
  const std::string long_line = "<object id=\"" + std::string(400'000, 'x') + "\" model=\"7\" />";

  const fs::path big_map = Write("big.map", big);
  const fs::path bad_map = Write("bad.map", bad_big);
  const fs::path long_map = Write("long.map", Map("\r") + long_line + "\r" + Map("\r"));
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
  EXPECT_EQ(bad.err, "map2script: " + bad_map.string() + ":" + std::to_string(bad_line) +
                         ": 'weapon' is not a valid integer value\n");
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--threads=1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result one = Run(args, c.input);
    for (const char* threads : {"--threads=2", "--threads=8"}) {
      args.front() = threads;
      const Result several = Run(args, c.input);
      EXPECT_EQ(several.status, one.status) << threads << " " << c.args[1];
      EXPECT_TRUE(several.out == one.out) << threads << " " << c.args[1];
      EXPECT_EQ(several.err, one.err) << threads;
    }
  }
}

TEST_F(Map2ScriptTest, ThreadsOptionTakesOneToEight) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--threads=8"}, {"--threads", "1"}}) {
    const Result result = Run(args, Map("\n"));
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_EQ(result.out, kCalls) << args[0];
  }
  for (const char* wrong :
       {"--threads=0", "--threads=9", "--threads=x", "--threads=", "--threads"}) {
    const Result result = Run({wrong}, Map("\n"));
    EXPECT_EQ(result.status, 2) << wrong;
    EXPECT_EQ(result.out, "") << wrong;
    EXPECT_NE(result.err.find("Try 'map2script --help'"), std::string::npos) << result.err;
  }
  EXPECT_EQ(Run({"--threads=12"}).err,
            "map2script: invalid number of threads: '12' (1 to 8)\n"
            "Try 'map2script --help' for more information.\n");
}

}  // namespace
