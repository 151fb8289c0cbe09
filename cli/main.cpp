// map2script: converts map files to script-call lines on standard output.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/system_io.h"
#include "conversion/line_reader.h"
#include "conversion/map_conversion.h"

namespace {

constexpr std::string_view kProgram = "map2script";
constexpr std::size_t kReadSize = 256 * 1024;
constexpr std::size_t kFlushSize = 256 * 1024;

enum ExitStatus { kOk = 0, kConversionFailed = 1, kTrouble = 2 };

constexpr std::string_view kUsage =
    "Usage: map2script [FILE]...\n"
    "Convert the object, vehicle and pickup entries of map files into CreateObject,\n"
    "CreateVehicle and CreatePickup lines on standard output.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 if all went well, 1 if a pickup type is no number,\n"
    "2 if a file could not be read or written, or an option is wrong.\n";

void Complain(std::string_view text) {
  std::string message(kProgram);
  message.append(": ").append(text).push_back('\n');
  system_io::WriteError(message);
}

// Standard output, written in large blocks. The first failed write is kept, as later writes
// and conversions may change errno.
class Output {
 public:
  Output() { buffer_.reserve(kFlushSize + 4096); }

  std::string& buffer() { return buffer_; }

  // The errno of the first failed write, or 0.
  int error() const { return error_; }

  void FlushIfFull() {
    if (buffer_.size() >= kFlushSize) Flush();
  }

  void Flush() {
    if (error_ == 0 && (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size() ||
                        std::fflush(stdout) != 0)) {
      error_ = errno != 0 ? errno : EIO;
    }
    buffer_.clear();
  }

 private:
  std::string buffer_;
  int error_ = 0;
};

struct Failure {
  ExitStatus status;
  std::string message;
};

// Converts one input into `output`; returns the failure that stopped it, if any.
bool ConvertStream(std::FILE* input, std::string_view name, Output& output, Failure& failure) {
  std::vector<char> chunk(kReadSize);
  conversion::LineReader reader;
  std::size_t line_number = 0;
  const auto convert = [&](std::string_view line) {
    ++line_number;
    std::string& out = output.buffer();
    if (conversion::ConvertMapLine(line, out)) {
      out.push_back('\n');
      output.FlushIfFull();
    }
  };
  const auto write_failure = [&] {
    failure = {kTrouble, "standard output: " + system_io::SystemText(output.error())};
    return false;
  };
  try {
    while (true) {
      const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), input);
      if (got == 0) {
        if (std::ferror(input)) {
          failure = {kTrouble, std::string(name) + ": " + system_io::SystemText(errno)};
          return false;
        }
        break;
      }
      reader.Feed(std::string_view(chunk.data(), got), convert);
      if (output.error() != 0) return write_failure();
    }
    reader.Finish(convert);
    if (output.error() != 0) return write_failure();
  } catch (const conversion::ConversionError& error) {
    failure = {kConversionFailed,
               std::string(name) + ":" + std::to_string(line_number) + ": " + error.message()};
    return false;
  }
  return true;
}

bool ConvertFile(const std::string& path, Output& output, Failure& failure) {
  if (path == "-") return ConvertStream(stdin, "-", output, failure);
  std::FILE* file = system_io::OpenForReading(path);
  if (file == nullptr) {
    failure = {kTrouble, path + ": " + system_io::SystemText(errno)};
    return false;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);  // reads are already large
  const bool converted = ConvertStream(file, path, output, failure);
  std::fclose(file);
  return converted;
}

int Run(const std::vector<std::string>& args) {
  std::vector<std::string> files;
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
    } else if (!options_end && arg.size() > 1 && arg.front() == '-') {
      Complain("unrecognized option '" + std::string(arg) +
               "'\nTry 'map2script --help' for more information.");
      return kTrouble;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) files.emplace_back("-");

  std::setvbuf(stdin, nullptr, _IONBF, 0);
  Output output;
  Failure failure{kOk, {}};
  bool converted = true;
  for (const std::string& file : files) {
    converted = ConvertFile(file, output, failure);
    if (!converted) break;
  }
  // Lines converted before a failure are written all the same.
  output.Flush();
  if (output.error() != 0 && failure.status != kTrouble) {
    failure = {kTrouble, "standard output: " + system_io::SystemText(output.error())};
    converted = false;
  }
  if (converted) return kOk;
  Complain(failure.message);
  return failure.status;
}

}  // namespace

int main(int argc, char** argv) {
  system_io::UseBinaryStandardStreams();
  return Run(system_io::Arguments(argc, argv));
}
