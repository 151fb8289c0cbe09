// script2map: converts the calls of script files back into the entries of one map on standard
// output.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/system_io.h"
#include "conversion/script_conversion.h"
#include "conversion/stream_converter.h"

namespace {

constexpr std::string_view kProgram = "script2map";

constexpr std::string_view kUsage =
    "Usage: script2map [FILE]...\n"
    "Convert the CreateObject, CreateDynamicObject, CreateVehicle, AddStaticVehicle,\n"
    "CreatePickup, RemoveBuildingForPlayer and related calls of script files back into\n"
    "the entries of one map on standard output.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input. Several files make one map,\n"
    "each file read on its own.\n"
    "\n"
    "      --threads=N  convert on N threads, 1 to 8 (default: one for each processor)\n"
    "      --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "Exit status: 0 if all went well, 1 if a call cannot be converted,\n"
    "2 if a file could not be read or written, or an option is wrong.\n";

// Converts the files in turn into one map on standard output; returns the exit status, having
// reported what stopped the conversion, if anything did. The entries before a failure are
// written, without the map's closing line.
command::ExitStatus ConvertFiles(const std::vector<std::string>& files, unsigned threads) {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  command::Inputs inputs(files);
  command::Output output;
  if (!output.Write(std::string(conversion::kMapStart) + "\n")) {
    command::Complain(kProgram, "standard output: " + output.error_text());
    return command::kTrouble;
  }
  conversion::StreamConverter converter(threads);
  const auto read = [&inputs](std::size_t input, std::span<char> buffer) {
    return inputs.Read(input, buffer);
  };
  const auto write = [&output](std::string_view entries) { return output.Write(entries); };
  const conversion::StreamConverter::Outcome outcome =
      converter.ConvertScripts(files.size(), read, write);
  switch (outcome.kind) {
    case conversion::StreamConverter::Outcome::kConverted:
      if (output.Write(std::string(conversion::kMapEnd) + "\n")) return command::kOk;
      [[fallthrough]];
    case conversion::StreamConverter::Outcome::kWriteFailed:
      command::Complain(kProgram, "standard output: " + output.error_text());
      return command::kTrouble;
    case conversion::StreamConverter::Outcome::kReadFailed:
      command::Complain(kProgram, files[outcome.input] + ": " + inputs.error_text());
      return command::kTrouble;
    case conversion::StreamConverter::Outcome::kConversionFailed:
      command::Complain(kProgram, files[outcome.input] + ":" +
                                      std::to_string(outcome.error->line_index() + 1) + ": " +
                                      outcome.error->message());
      return command::kConversionFailed;
  }
  return command::kTrouble;
}

int Run(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  unsigned threads = command::DefaultThreads();
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return std::fflush(stdout) == 0 ? command::kOk : command::kTrouble;
    } else if (!options_end && arg == "--version") {
      std::printf("%s %s\n", kProgram.data(), VTC_VERSION);
      return std::fflush(stdout) == 0 ? command::kOk : command::kTrouble;
    } else if (!options_end && (arg == "--threads" || arg.starts_with("--threads="))) {
      std::string_view value;
      if (arg.size() > std::string_view("--threads").size()) {
        value = arg.substr(std::string_view("--threads=").size());
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        command::ComplainAboutUsage(kProgram, "option '--threads' requires an argument");
        return command::kTrouble;
      }
      const std::optional<unsigned> parsed = command::ParseThreads(value);
      if (!parsed) {
        command::ComplainAboutUsage(kProgram, "invalid number of threads: '" + std::string(value) +
                                                  "' (1 to " +
                                                  std::to_string(command::kMaxThreads) + ")");
        return command::kTrouble;
      }
      threads = *parsed;
    } else if (!options_end && arg.size() > 1 && arg.front() == '-') {
      command::ComplainAboutUsage(kProgram, "unrecognized option '" + std::string(arg) + "'");
      return command::kTrouble;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) files.emplace_back("-");

  return ConvertFiles(files, threads);
}

}  // namespace

int main(int argc, char** argv) {
  system_io::UseBinaryStandardStreams();
  return Run(system_io::Arguments(argc, argv));
}
