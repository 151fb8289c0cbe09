// map2script: converts map files to script-call lines on standard output.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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
using command::kOk;
using command::kTrouble;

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
  conversion::ConversionOptions options;
  bool summary = false;
  const command::Flag flags[] = {
      {"--removals", &options.removals},
      {"--world", &options.world},
      {"--colours", &options.colours},
      {"--summary", &summary},
  };
  const auto line = command::ReadCommandLine(kProgram, kUsage, MAP2SCRIPT_VERSION, args, flags);
  if (const auto* status = std::get_if<command::ExitStatus>(&line)) return *status;
  const auto& [files, threads] = std::get<command::CommandLine>(line);
  return ConvertFiles(files, threads, options, summary);
}

}  // namespace

int main(int argc, char** argv) {
  system_io::UseBinaryStandardStreams();
  return Run(system_io::Arguments(argc, argv));
}
