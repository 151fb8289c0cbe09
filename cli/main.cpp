// map2script: converts map files to script-call lines on standard output.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/summary_lines.h"
#include "cli/system_io.h"
#include "conversion/map_conversion.h"
#include "conversion/stream_converter.h"

namespace {

constexpr std::string_view kProgram = "map2script";

using command::ExitStatus;
using command::kConversionFailed;
using command::kMaxThreads;
using command::kOk;
using command::kTrouble;
using command::ParseThreads;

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

void Complain(std::string_view text) { command::Complain(kProgram, text); }

void ComplainAboutUsage(std::string_view text) { command::ComplainAboutUsage(kProgram, text); }

// Converts the files in turn onto standard output; returns the exit status, having reported
// what stopped the conversion, if anything did. The lines before a failure are written.
// With `summary`, a successful run ends with its report on standard error.
ExitStatus ConvertFiles(const std::vector<std::string>& files, unsigned threads,
                        conversion::ConversionOptions options, bool summary) {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  conversion::StreamConverter converter(threads);
  command::Inputs inputs(files);
  command::Output output;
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

int Run(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  unsigned threads = command::DefaultThreads();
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
