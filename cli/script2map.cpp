// script2map: converts the calls of script files back into the entries of one map on standard
// output.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/format_option.h"
#include "cli/system_io.h"
#include "conversion/conversion.h"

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
    "      --format=F   read the calls of the rules of format F, a shipped format by\n"
    "                   its name or a format file, instead of the built-in calls\n"
    "      --list-formats  list the shipped formats and exit\n"
    "      --threads=N  convert on N threads, 1 to 256 (default: one for each\n"
    "                   processor)\n"
    "  -h, --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "A file that fails ends where it fails, its earlier entries written; the next\n"
    "file goes on, and the map is closed after the last.\n"
    "\n"
    "Exit status: 0 if all went well, 1 if a call cannot be converted,\n"
    "2 if a file could not be read or written, or an option or the format is wrong;\n"
    "with several failures, the highest.\n";

// Converts the files in turn into one map on standard output; returns the worst status, having
// reported what ended a file early, if anything did. A file that fails ends there, its entries
// before the failure written, and the next goes on; the map is closed after the last. Only a
// failed write ends the run at once.
command::ExitStatus ConvertFiles(const std::vector<std::string>& files, unsigned threads,
                                 const conversion::Format* format) {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  command::Inputs inputs(files);
  command::Output output;
  if (!output.Write(std::string(conversion::kMapStart) + "\n")) {
    command::Complain(kProgram, "standard output: " + output.error_text());
    return command::kTrouble;
  }
  conversion::StreamConverter converter(threads, conversion::StreamConverter::kScriptPieceSize);
  const auto read = [&inputs](std::size_t input, std::span<char> buffer) {
    return inputs.Read(input, buffer);
  };
  const auto write = [&output](std::string_view entries) { return output.Write(entries); };
  conversion::StreamConverter::Outcome outcome =
      converter.ConvertScripts(files.size(), read, write, format);
  if (!outcome.write_failed &&
      (!output.Write(std::string(conversion::kMapEnd) + "\n") || !output.Flush())) {
    outcome.write_failed = true;
  }
  return command::Report(kProgram, files, inputs, output, outcome);
}

int Run(const std::vector<std::string>& args) {
  std::optional<std::string> format_name;
  // The option carries the address of `format_name`, which must therefore be declared first; it
  // stays empty when --format is not given.
  const command::ValueOption options[] = {{"--format", &format_name}};
  const auto line = command::ReadCommandLine(kProgram, kUsage, VTC_VERSION, args, {}, options);
  // The result holds either a status that ends the run here or the parsed command line, so
  // std::get below runs only once the status is ruled out.
  if (const auto* status = std::get_if<command::ExitStatus>(&line)) return *status;
  const auto& [files, threads] = std::get<command::CommandLine>(line);
  if (!format_name) return ConvertFiles(files, threads, nullptr);
  const std::optional<conversion::Format> format =
      command::LoadFormat(kProgram, *format_name, true);
  // Leaving before ConvertFiles keeps even the map's opening line off standard output.
  if (!format) return command::kTrouble;
  // The pointer refers to the local `format`, which lives until ConvertFiles has returned.
  return ConvertFiles(files, threads, &*format);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede all input and output, as it changes the mode and buffering of the standard
  // streams.
  system_io::UseBinaryStandardStreams();
  return Run(system_io::Arguments(argc, argv));
}
