// map2script: converts map files to script-call lines on standard output.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/format_option.h"
#include "cli/summary_lines.h"
#include "cli/system_io.h"
#include "conversion/conversion.h"

namespace {

constexpr std::string_view kProgram = "map2script";

using command::ExitStatus;
using command::kConversionFailed;
using command::kOk;
using command::kTrouble;

// The help, the options' lines made from the table of options.
std::string Usage() {
  std::string usage =
      "Usage: map2script [FILE]...\n"
      "Convert the object, vehicle and pickup entries of map files into CreateObject,\n"
      "CreateVehicle and CreatePickup lines on standard output.\n"
      "\n"
      "With no FILE, or when FILE is -, read standard input.\n"
      "\n"
      "Output options, each off unless given:\n";
  constexpr std::size_t kHelpColumn = 19;
  for (const conversion::OptionInfo& option : conversion::kOptions) {
    std::string line = "      " + std::string(option.flag);
    line.resize(std::max(kHelpColumn, line.size() + 1), ' ');
    for (std::string_view help = option.help; !help.empty();) {
      const std::size_t end = std::min(help.find('\n'), help.size());
      usage.append(line).append(help.substr(0, end)).push_back('\n');
      help.remove_prefix(std::min(end + 1, help.size()));
      line.assign(kHelpColumn, ' ');
    }
  }
  usage +=
      "\n"
      "      --format=F   write each element by the rules of format F, a shipped format\n"
      "                   by its name or a format file; not with the options above\n"
      "      --list-formats  list the shipped formats and exit\n"
      "\n"
      "      --summary    report after the output, on standard error, the calls written,\n"
      "                   the elements not converted (checkpoint, spawnpoint, ...) and\n"
      "                   the objects whose scale is lost\n"
      "\n"
      "      --threads=N  convert on N threads, 1 to 256 (default: one for each\n"
      "                   processor)\n"
      "  -h, --help       display this help and exit\n"
      "      --version    output version information and exit\n"
      "\n"
      "What the game will not make or show as the map draws it (too many objects, a\n"
      "vehicle model it does not know, ...) is said after the output, on standard\n"
      "error, in lines that begin with 'map2script: warning: '.\n"
      "\n"
      "A file that fails ends where it fails, its earlier lines written; the next file\n"
      "goes on.\n"
      "\n"
      "Exit status: 0 if all went well, 1 if a pickup type is no number or a value is\n"
      "no number of its kind, 2 if a file could not be read or written, or an option\n"
      "or the format is wrong; with several failures, the highest.\n";
  return usage;
}

// "'--removals', '--world' or '--colours'": the options' flags, quoted.
std::string QuotedFlags() {
  std::string flags;
  for (std::size_t i = 0; i < conversion::kOptions.size(); ++i) {
    if (i != 0) flags += i + 1 == conversion::kOptions.size() ? " or " : ", ";
    flags.append("'").append(conversion::kOptions[i].flag).append("'");
  }
  return flags;
}

void Complain(std::string_view text) { command::Complain(kProgram, text); }

// Converts the files in turn onto standard output; returns the worst status, having reported
// what ended a file early, if anything did. A file that fails ends there, its lines before the
// failure written, and the next goes on; only a failed write ends the run at once.
// With `summary`, the run ends with its report on standard error, of what was written; then,
// asked for or not, a warning for each thing the game will not do as the written lines ask.
// With a format, the lines come in its shape, its @begin texts first and its @end texts last,
// once for the whole run.
ExitStatus ConvertFiles(const std::vector<std::string>& files, unsigned threads,
                        conversion::ConversionOptions options, const conversion::Format* format,
                        bool summary) {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  conversion::StreamConverter converter(threads);
  command::Inputs inputs(files);
  command::Output output;
  const auto read = [&inputs](std::size_t input, std::span<char> buffer) {
    return inputs.Read(input, buffer);
  };
  const auto write = [&output](std::string_view calls) { return output.Write(calls); };
  // Counted whether or not asked for: what the game will refuse is said every time.
  conversion::ConversionSummary counts;
  conversion::StreamConverter::Outcome outcome =
      format != nullptr ? converter.ConvertByFormat(files.size(), read, write, *format, &counts)
                        : converter.Convert(files.size(), read, write, options, &counts);
  if (!outcome.write_failed && !output.Flush()) outcome.write_failed = true;
  const ExitStatus status = command::Report(kProgram, files, inputs, output, outcome);
  if (!outcome.write_failed) {
    if (summary) {
      for (const std::string& line : cli::SummaryLines(counts, format)) Complain(line);
    }
    for (const std::string& line : cli::WarningLines(counts)) Complain(line);
  }
  return status;
}

int Run(const std::vector<std::string>& args) {
  conversion::ConversionOptions options;
  bool summary = false;
  std::optional<std::string> format_name;
  std::vector<command::Flag> flags;
  for (const conversion::OptionInfo& option : conversion::kOptions) {
    flags.push_back({option.flag, &(options.*option.on)});
  }
  flags.push_back({"--summary", &summary});
  const command::ValueOption value_options[] = {{"--format", &format_name}};
  const auto line =
      command::ReadCommandLine(kProgram, Usage(), MAP2SCRIPT_VERSION, args, flags, value_options);
  if (const auto* status = std::get_if<command::ExitStatus>(&line)) return *status;
  const auto& [files, threads] = std::get<command::CommandLine>(line);
  if (!format_name) return ConvertFiles(files, threads, options, nullptr, summary);
  if (options != conversion::ConversionOptions()) {
    command::ComplainAboutUsage(kProgram, "'--format' cannot go with " + QuotedFlags() +
                                              ", which belong to the built-in calls");
    return kTrouble;
  }
  const std::optional<conversion::Format> format =
      command::LoadFormat(kProgram, *format_name, false);
  if (!format) return kTrouble;
  return ConvertFiles(files, threads, options, &*format, summary);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before anything touches the standard streams, including the answer to --help, which
  // Run writes while still reading the arguments.
  system_io::UseBinaryStandardStreams();
  return Run(system_io::Arguments(argc, argv));
}
