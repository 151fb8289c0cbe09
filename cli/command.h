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

#include "conversion/conversion.h"

namespace command {

enum ExitStatus { kOk = 0, kConversionFailed = 1, kTrouble = 2 };

// The most threads --threads takes: far more than any machine's processors that the commands
// run on, and the converter's pieces shrink with the threads, so its memory stays bounded.
inline constexpr unsigned kMaxThreads = 256;

// Writes "PROGRAM: TEXT" and a line break to standard error.
void Complain(std::string_view program, std::string_view text);

// The same, then where to find help.
void ComplainAboutUsage(std::string_view program, std::string_view text);

// The number in `text` if it is a thread count the commands take.
std::optional<unsigned> ParseThreads(std::string_view text);

// One thread for each processor that the command may run on, up to kMaxThreads.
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

  // Writes `text`, or keeps it to write with what follows; false once writing has failed.
  bool Write(std::string_view text);
  // Writes what is kept; false once writing has failed.
  bool Flush();

 private:
  bool Put(std::string_view text);

  // Short texts gathered, so that the system is called about once a MiB: each call costs a
  // file about as much as a few dozen KiB of bytes, and a piece of call lines is about that.
  static constexpr std::size_t kGathered = 1024 * 1024;
  std::string gathered_;
  bool failed_ = false;
  std::string error_text_;
};

// The files named on the command line, opened one at a time as the converter comes to them
// ("-" is standard input). The system's text for a failure is taken at once, as for writes, and
// kept for each file, as reading goes on with the next.
class Inputs {
 public:
  explicit Inputs(const std::vector<std::string>& paths)
      : paths_(paths), error_texts_(paths.size()) {}
  ~Inputs() { Close(); }
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;

  const std::string& error_text(std::size_t input) const { return error_texts_[input]; }

  std::optional<std::size_t> Read(std::size_t input, std::span<char> buffer);

 private:
  void Close();

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::vector<std::string>& paths_;
  std::FILE* file_ = nullptr;
  std::size_t open_ = kNone;  // the input that file_ reads
  std::vector<std::string> error_texts_;
};

// Reports how a run of `files` ended, in input order: "FILE:LINE: MESSAGE" for a line that failed
// to convert, "FILE: CAUSE" for a file that could not be read, then "standard output: CAUSE" if
// writing failed. Returns the worst status: kTrouble for a file not read or a failed write over
// kConversionFailed over kOk.
ExitStatus Report(std::string_view program, const std::vector<std::string>& files,
                  const Inputs& inputs, const Output& output,
                  const conversion::StreamConverter::Outcome& outcome);

}  // namespace command
