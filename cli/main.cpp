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

struct Failure {
  ExitStatus status;
  std::string message;
};

// Converts one input into `output`; returns the failure that stopped it, if any.
bool ConvertStream(std::FILE* input, std::string_view name, conversion::StreamConverter& converter,
                   conversion::ConversionOptions options, Output& output, Failure& failure) {
  std::string read_error;  // taken on the thread whose read failed, as for writes
  const auto read = [&](std::span<char> buffer) -> std::optional<std::size_t> {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input);
    if (got == 0 && std::ferror(input)) {
      read_error = system_io::SystemText(errno);
      return std::nullopt;
    }
    return got;
  };
  const auto write = [&output](std::string_view calls) { return output.Write(calls); };
  try {
    if (converter.Convert(read, write, options)) return true;
    failure = output.failed() ? Failure{kTrouble, "standard output: " + output.error_text()}
                              : Failure{kTrouble, std::string(name) + ": " + read_error};
  } catch (const conversion::ConversionError& error) {
    failure = {kConversionFailed, std::string(name) + ":" + std::to_string(error.line_index() + 1) +
                                      ": " + error.message()};
  }
  return false;
}

bool ConvertFile(const std::string& path, conversion::StreamConverter& converter,
                 conversion::ConversionOptions options, Output& output, Failure& failure) {
  if (path == "-") return ConvertStream(stdin, "-", converter, options, output, failure);
  std::FILE* file = system_io::OpenForReading(path);
  if (file == nullptr) {
    failure = {kTrouble, path + ": " + system_io::SystemText(errno)};
    return false;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);  // reads are already large
  const bool converted = ConvertStream(file, path, converter, options, output, failure);
  std::fclose(file);
  return converted;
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

  std::setvbuf(stdin, nullptr, _IONBF, 0);
  conversion::StreamConverter converter(threads);
  Output output;
  Failure failure{kOk, {}};
  for (const std::string& file : files) {
    // Lines converted before a failure are written all the same.
    if (!ConvertFile(file, converter, options, output, failure)) {
      Complain(failure.message);
      return failure.status;
    }
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  system_io::UseBinaryStandardStreams();
  return Run(system_io::Arguments(argc, argv));
}
