// What map2script and script2map share as commands: reading the named files, writing standard
// output, complaining and the thread count.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace command {

enum ExitStatus { kOk = 0, kConversionFailed = 1, kTrouble = 2 };

inline constexpr unsigned kMaxThreads = 8;

// Writes "PROGRAM: TEXT" and a line break to standard error.
void Complain(std::string_view program, std::string_view text);

// The same, then where to find help.
void ComplainAboutUsage(std::string_view program, std::string_view text);

// The number in `text` if it is a thread count the commands take.
std::optional<unsigned> ParseThreads(std::string_view text);

// One thread for each processor, within the commands' bounds.
unsigned DefaultThreads();

// A command's own flag: its name ("--world") and what giving it sets.
struct Flag {
  std::string_view name;
  bool* given;
};

// A command's own option that takes a value, given as "--format=F" or "--format F".
struct ValueOption {
  std::string_view name;
  std::optional<std::string>* value;
};

// What a run is to convert: the files ("-" for standard input when none is named) and on how
// many threads.
struct CommandLine {
  std::vector<std::string> files;
  unsigned threads = DefaultThreads();
};

// Reads `args` (the program's name first) as both commands take them: their own `flags` and
// `options`, "--threads=N" or "--threads N", "--help" (or "-h"), "--version", "--list-formats",
// "--" before names that start with "-", and file names, each as system_io::FilesMatching gives
// it. Gives what to convert, or the status to end with after "--help", "--version" or
// "--list-formats" has been answered or a wrong option reported.
std::variant<CommandLine, ExitStatus> ReadCommandLine(std::string_view program,
                                                      std::string_view usage,
                                                      std::string_view version,
                                                      const std::vector<std::string>& args,
                                                      std::span<const Flag> flags,
                                                      std::span<const ValueOption> options = {});

// Standard output. The system's text for the first failed write is taken at once, on the thread
// that wrote, as later calls may change errno and what the system keeps beside it.
class Output {
 public:
  bool failed() const { return failed_; }
  const std::string& error_text() const { return error_text_; }

  bool Write(std::string_view text);

 private:
  bool failed_ = false;
  std::string error_text_;
};

// The files named on the command line, opened one at a time as the converter comes to them
// ("-" is standard input). The system's text for a failure is taken at once, as for writes.
class Inputs {
 public:
  explicit Inputs(const std::vector<std::string>& paths) : paths_(paths) {}
  ~Inputs() { Close(); }
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;

  const std::string& error_text() const { return error_text_; }

  std::optional<std::size_t> Read(std::size_t input, std::span<char> buffer);

 private:
  void Close();

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::vector<std::string>& paths_;
  std::FILE* file_ = nullptr;
  std::size_t open_ = kNone;  // the input that file_ reads
  std::string error_text_;
};

}  // namespace command
