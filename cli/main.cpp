// map2script: converts map files to script-call lines on standard output.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/summary_lines.h"
#include "cli/system_io.h"
#include "conversion/map_conversion.h"
#include "conversion/stream_converter.h"

namespace {

constexpr std::string_view kProgram = "map2script";
constexpr unsigned kMaxThreads = 8;

enum ExitStatus { kOk = 0, kConversionFailed = 1, kTrouble = 2 };

constexpr std::string_view kUsage =
    "Usage: map2script [FILE]...\n"
    "Convert the object, vehicle and pickup entries of map files into CreateObject,\n"
    "CreateVehicle and CreatePickup lines on standard output.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "Output options, each off unless given:\n"
    "      --removals   write the buildings the map removes (removeWorldObject entries)\n"
    "                   as RemoveBuildingForPlayer(playerid,...) lines\n"
    "      --world      write CreateDynamicObject and CreateDynamicPickup lines, which\n"
    "                   carry the entry's world (dimension) and interior\n"
    "      --colours    write a vehicle's colours from its color attribute in place of\n"
    "                   -1,-1\n"
    "\n"
    "      --summary    when all went well, report after the output, on standard error,\n"
    "                   the calls written, the elements not converted (checkpoint,\n"
    "                   spawnpoint, ...) and the objects whose scale is lost\n"
    "\n"
    "      --threads=N  convert on N threads, 1 to 8 (default: one for each processor)\n"
    "      --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "Exit status: 0 if all went well, 1 if a pickup type is no number,\n"
    "2 if a file could not be read or written, or an option is wrong.\n";

void Complain(std::string_view text) {
  std::string message(kProgram);
  message.append(": ").append(text).push_back('\n');
  system_io::WriteError(message);
}

void ComplainAboutUsage(std::string_view text) {
  Complain(std::string(text) + "\nTry 'map2script --help' for more information.");
}

// Standard output. The system's text for the first failed write is taken at once, on the thread
// that wrote, as later calls may change errno and what the system keeps beside it.
class Output {
 public:
  bool failed() const { return failed_; }
  const std::string& error_text() const { return error_text_; }

  bool Write(std::string_view text) {
    if (!failed_ && (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
                     std::fflush(stdout) != 0)) {
      failed_ = true;
      error_text_ = system_io::SystemText(errno != 0 ? errno : EIO);
    }
    return !failed_;
  }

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

  std::optional<std::size_t> Read(std::size_t input, std::span<char> buffer) {
    if (input != open_) {
      Close();
      const std::string& path = paths_[input];
      file_ = path == "-" ? stdin : system_io::OpenForReading(path);
      if (file_ == nullptr) {
        error_text_ = system_io::SystemText(errno);
        return std::nullopt;
      }
      if (file_ != stdin) std::setvbuf(file_, nullptr, _IONBF, 0);  // reads are already large
      open_ = input;
    }
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
    if (got == 0 && std::ferror(file_)) {
      error_text_ = system_io::SystemText(errno);
      return std::nullopt;
    }
    return got;
  }

 private:
  void Close() {
    if (file_ != nullptr && file_ != stdin) std::fclose(file_);
    file_ = nullptr;
    open_ = kNone;
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::vector<std::string>& paths_;
  std::FILE* file_ = nullptr;
  std::size_t open_ = kNone;  // the input that file_ reads
  std::string error_text_;
};

// Converts the files in turn onto standard output; returns the exit status, having reported
// what stopped the conversion, if anything did. The lines before a failure are written.
// With `summary`, a successful run ends with its report on standard error.
ExitStatus ConvertFiles(const std::vector<std::string>& files, unsigned threads,
                        conversion::ConversionOptions options, bool summary) {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  conversion::StreamConverter converter(threads);
  Inputs inputs(files);
  Output output;
  const auto read = [&inputs](std::size_t input, std::span<char> buffer) {
    return inputs.Read(input, buffer);
  };
  const auto write = [&output](std::string_view calls) { return output.Write(calls); };
  conversion::ConversionSummary counts;
  const conversion::StreamConverter::Outcome outcome =
      converter.Convert(files.size(), read, write, options, summary ? &counts : nullptr);
  switch (outcome.kind) {
    case conversion::StreamConverter::Outcome::kConverted:
      if (summary) {
        for (const std::string& line : cli::SummaryLines(counts)) Complain(line);
      }
      return kOk;
    case conversion::StreamConverter::Outcome::kReadFailed:
      Complain(files[outcome.input] + ": " + inputs.error_text());
      return kTrouble;
    case conversion::StreamConverter::Outcome::kWriteFailed:
      Complain("standard output: " + output.error_text());
      return kTrouble;
    case conversion::StreamConverter::Outcome::kConversionFailed:
      Complain(files[outcome.input] + ":" + std::to_string(outcome.error->line_index() + 1) + ": " +
               outcome.error->message());
      return kConversionFailed;
  }
  return kTrouble;
}

// The number in `text` if it is a thread count this program takes.
std::optional<unsigned> ParseThreads(std::string_view text) {
  unsigned threads = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, threads);
  if (error != std::errc() || stop != end || threads < 1 || threads > kMaxThreads) {
    return std::nullopt;
  }
  return threads;
}

int Run(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  conversion::ConversionOptions options;
  bool summary = false;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return std::fflush(stdout) == 0 ? kOk : kTrouble;
    } else if (!options_end && arg == "--version") {
      std::printf("%s %s\n", kProgram.data(), MAP2SCRIPT_VERSION);
      return std::fflush(stdout) == 0 ? kOk : kTrouble;
    } else if (!options_end && arg == "--removals") {
      options.removals = true;
    } else if (!options_end && arg == "--world") {
      options.world = true;
    } else if (!options_end && arg == "--colours") {
      options.colours = true;
    } else if (!options_end && arg == "--summary") {
      summary = true;
    } else if (!options_end && (arg == "--threads" || arg.starts_with("--threads="))) {
      std::string_view value;
      if (arg.size() > std::string_view("--threads").size()) {
        value = arg.substr(std::string_view("--threads=").size());
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        ComplainAboutUsage("option '--threads' requires an argument");
        return kTrouble;
      }
      const std::optional<unsigned> parsed = ParseThreads(value);
      if (!parsed) {
        ComplainAboutUsage("invalid number of threads: '" + std::string(value) + "' (1 to " +
                           std::to_string(kMaxThreads) + ")");
        return kTrouble;
      }
      threads = *parsed;
    } else if (!options_end && arg.size() > 1 && arg.front() == '-') {
      ComplainAboutUsage("unrecognized option '" + std::string(arg) + "'");
      return kTrouble;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) files.emplace_back("-");

  return ConvertFiles(files, threads, options, summary);
}

}  // namespace

int main(int argc, char** argv) {
  system_io::UseBinaryStandardStreams();
  return Run(system_io::Arguments(argc, argv));
}
