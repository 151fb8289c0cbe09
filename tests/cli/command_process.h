// Runs a command of this project as a process, as scripts do, with its standard streams in files
// of a fresh folder for each test.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace command_test {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Where the command's standard output goes.
enum class Output {
  kCaptured,
  kReadOnly,  // a file opened for reading only, so every write fails
#ifndef _WIN32
  kDeviceFull,
#endif
};

// Paths in UTF-8, as the commands take and report them on every system.
inline std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

inline fs::path PathOf(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteBytes(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

#ifdef _WIN32

inline unsigned long ProcessId() { return GetCurrentProcessId(); }

// The system's text for a Windows error, as the commands give it.
inline std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.pop_back();
  }
  return Utf8(fs::path(message));
}

// One argument of a command line, quoted so that the C library's parsing gives it back.
inline std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// The command a test runs: its name, and its path where it is not beside the test program.
struct Program {
  const char* name;
  const char* path;
};

inline int Spawn(const Program& tested, const std::vector<std::string>& args, const fs::path& dir,
                 const fs::path& in, const fs::path& out, Output output, const fs::path& err) {
  // Under Wine the build's own paths are no Windows paths: the command lies beside this program.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const fs::path program = fs::path(self).parent_path() / (std::string(tested.name) + ".exe");
  std::wstring command = Quoted(program.wstring());
  for (const std::string& arg : args) command += L" " + Quoted(PathOf(arg).wstring());

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open = [&](const fs::path& path, DWORD access, DWORD disposition) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open(in, GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = output == Output::kReadOnly ? open(out, GENERIC_READ, OPEN_ALWAYS)
                                                   : open(out, GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = open(err, GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  int status = -1;
  // Under a loaded Wine, starting a process now and then fails for a moment: try again before
  // taking it for the test's failure.
  bool started = false;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             dir.c_str(), &startup, &process) != 0;
    if (!started) start_error = GetLastError();
  }
  if (!started) {
    ADD_FAILURE() << tested.name << ".exe did not start: error " << start_error;
  } else {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) {
      status = static_cast<int>(code);
    } else {
      ADD_FAILURE() << "no exit code of " << tested.name << ".exe: error " << GetLastError();
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    CloseHandle(handle);
  }
  return status;
}

#else

inline unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

// The command a test runs: its name, and its path where it is not beside the test program.
struct Program {
  const char* name;
  const char* path;
};

inline int Spawn(const Program& tested, const std::vector<std::string>& args, const fs::path& dir,
                 const fs::path& in, const fs::path& out, Output output, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  switch (output) {
    case Output::kCaptured:
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      break;
    case Output::kReadOnly:
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_RDONLY | O_CREAT, 0600);
      break;
    case Output::kDeviceFull:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> argv_text = {tested.path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, tested.path, &actions, nullptr, argv.data(), environ) == 0) {
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (WIFEXITED(wait_status)) status = WEXITSTATUS(wait_status);
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

#endif

class CommandTest : public testing::Test {
 protected:
  explicit CommandTest(Program program) : program_(program) {}

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string(program_.name) + "_test_" + std::to_string(ProcessId()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a file in the test's folder; returns its path in UTF-8.
  std::string Write(std::string_view name, std::string_view text) {
    WriteBytes(dir_ / PathOf(name), text);
    return Utf8(dir_ / PathOf(name));
  }

  Result Run(const std::vector<std::string>& args, std::string_view input = {},
             Output output = Output::kCaptured) {
    WriteBytes(dir_ / "stdin", input);
    Result result;
    result.status =
        Spawn(program_, args, dir_, dir_ / "stdin", dir_ / "stdout", output, dir_ / "stderr");
    if (output == Output::kCaptured) result.out = ReadBytes(dir_ / "stdout");
    result.err = ReadBytes(dir_ / "stderr");
    return result;
  }

  Program program_;
  fs::path dir_;
};

}  // namespace command_test
