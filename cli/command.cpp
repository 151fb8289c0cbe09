/*
 * Turns a command's arguments into a list of files and a thread count, then carries the
 * converter's reads and writes and reports how the run ended. Reading the command line comes first
 * and may end the run by giving a status instead of work to do. During the conversion, Inputs and
 * Output keep the text of each failure, which Report looks up afterwards. Output must be flushed
 * before that, because a short text it has gathered can still fail to be written.
 */
#include "cli/command.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "cli/system_io.h"
#include "conversion/conversion.h"

namespace command {

void Complain(std::string_view program, std::string_view text) {
  std::string message(program);
  message.append(": ").append(text).push_back('\n');
  system_io::WriteError(message);
}

void ComplainAboutUsage(std::string_view program, std::string_view text) {
  std::string message(text);
  // The hint is joined on before Complain adds its prefix, so only the first of the two lines
  // carries the program's name.
  message.append("\nTry '").append(program).append(" --help' for more information.");
  Complain(program, message);
}

std::optional<unsigned> ParseThreads(std::string_view text) {
  unsigned threads = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, threads);
  // The whole text must be a number: "4x" stops before the end, and "", "+4" and "-1" give an
  // error, as does a value too large for unsigned. "0" and "257" parse but fall outside the range.
  if (error != std::errc() || stop != end || threads < 1 || threads > kMaxThreads) {
    return std::nullopt;
  }
  return threads;
}

// Every count accepted here must also suit the converter, so raising the commands' limit past the
// converter's stops the build.
static_assert(kMaxThreads <= conversion::StreamConverter::kMaxThreads);

unsigned DefaultThreads() {
  // The minimum is taken before narrowing, so the cast can't lose anything: 300 processors give
  // 256.
  return static_cast<unsigned>(
      std::min<std::size_t>(conversion::StreamConverter::Processors(), kMaxThreads));
}

namespace {

// The value of an option that takes one, given as "--NAME=VALUE" or "--NAME VALUE", reading the
// next argument for the second; nothing, having complained, when it is missing.
std::optional<std::string_view> OptionValue(std::string_view program, std::string_view name,
                                            const std::vector<std::string>& args, std::size_t& i) {
  const std::string_view arg = args[i];
  // The caller has matched the name, so a longer argument has "=" right after it: "--format=F" has
  // an 8-character name and its value starts at 9. "--format=" gives an empty value, not a missing
  // one.
  if (arg.size() > name.size()) return arg.substr(name.size() + 1);
  // Moving the caller's index on keeps the value from being read again as a file or option. It is
  // taken even if it starts with "-".
  if (i + 1 < args.size()) return std::string_view(args[++i]);
  ComplainAboutUsage(program, "option '" + std::string(name) + "' requires an argument");
  return std::nullopt;
}

// Writes "NAME: DESCRIPTION" for each shipped format to standard output.
ExitStatus ListFormats() {
  std::string list;
  for (const conversion::ShippedFormat& format : conversion::ShippedFormats()) {
    list.append(format.name).append(": ").append(format.description).push_back('\n');
  }
  std::fwrite(list.data(), 1, list.size(), stdout);
  // Output still in the stdio buffer may fail only when flushed, so the status waits for that.
  return std::fflush(stdout) == 0 ? kOk : kTrouble;
}

}  // namespace

std::variant<CommandLine, ExitStatus> ReadCommandLine(std::string_view program,
                                                      std::string_view usage,
                                                      std::string_view version,
                                                      const std::vector<std::string>& args,
                                                      std::span<const Flag> flags,
                                                      std::span<const ValueOption> options) {
  CommandLine line;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto flag = std::find_if(flags.begin(), flags.end(),
                                   [arg](const Flag& candidate) { return candidate.name == arg; });
    const auto option = std::find_if(options.begin(), options.end(), [arg](const ValueOption& o) {
      // The "=" must follow the name directly, so "--formats" is not taken for "--format".
      return arg == o.name ||
             (arg.starts_with(o.name) && arg.size() > o.name.size() && arg[o.name.size()] == '=');
    });
    // This test comes first so that after "--" even "--help" is a file name, and so is a second
    // "--". A lone "-" is a file name at any point.
    if (options_end || arg.size() <= 1 || arg.front() != '-') {
      for (std::string& file : system_io::FilesMatching(std::string(arg))) {
        line.files.push_back(std::move(file));
      }
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      // Answered as soon as it is reached: a wrong option before it is reported instead, and
      // arguments after it are not looked at.
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return std::fflush(stdout) == 0 ? kOk : kTrouble;
    } else if (arg == "--version") {
      const std::string text = std::string(program) + " " + std::string(version) + "\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
      return std::fflush(stdout) == 0 ? kOk : kTrouble;
    } else if (arg == "--list-formats") {
      return ListFormats();
    } else if (flag != flags.end()) {
      *flag->given = true;
    } else if (option != options.end()) {
      const std::optional<std::string_view> value = OptionValue(program, option->name, args, i);
      if (!value) return kTrouble;
      *option->value = std::string(*value);
    } else if (arg == "--threads" || arg.starts_with("--threads=")) {
      const std::optional<std::string_view> value = OptionValue(program, "--threads", args, i);
      if (!value) return kTrouble;
      const std::optional<unsigned> parsed = ParseThreads(*value);
      if (!parsed) {
        ComplainAboutUsage(program, "invalid number of threads: '" + std::string(*value) +
                                        "' (1 to " + std::to_string(kMaxThreads) + ")");
        return kTrouble;
      }
      // When the option is repeated, the last count holds.
      line.threads = *parsed;
    } else {
      ComplainAboutUsage(program, "unrecognized option '" + std::string(arg) + "'");
      return kTrouble;
    }
  }
  if (line.files.empty()) line.files.emplace_back("-");
  return line;
}

bool Output::Write(std::string_view text) {
  // A text of 128 KiB or more skips the gathering, but what was gathered earlier goes out first to
  // keep the order.
  if (text.size() >= kGathered / 8) return Flush() && Put(text);
  // With 1,000,000 bytes kept, a text of 60,000 would pass the limit of 1,048,576, so the kept
  // bytes are written first and the new text starts the next batch.
  if (gathered_.size() + text.size() > kGathered && !Flush()) return false;
  gathered_.append(text);
  return !failed_;
}

bool Output::Flush() {
  const bool written = Put(gathered_);
  // Cleared even after a failure, so the same bytes are not tried again.
  gathered_.clear();
  return written;
}

bool Output::Put(std::string_view text) {
  // With nothing to write, an earlier failure is still passed on.
  if (text.empty()) return !failed_;
  // After the first failure nothing more is written, which also keeps that failure's text from
  // being replaced.
  if (!failed_ && (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
                   std::fflush(stdout) != 0)) {
    failed_ = true;
    // The C standard does not oblige these calls to set errno, so a general input/output error
    // stands in for zero.
    error_text_ = system_io::SystemText(errno != 0 ? errno : EIO);
  }
  return !failed_;
}

std::optional<std::size_t> Inputs::Read(std::size_t input, std::span<char> buffer) {
  // Reading the same input again goes on from where it stopped; changing to another closes the
  // current file, so going back to a named file would start it from the beginning.
  if (input != open_) {
    Close();
    const std::string& path = paths_[input];
    file_ = path == "-" ? stdin : system_io::OpenForReading(path);
    if (file_ == nullptr) {
      // Close has already reset open_, so a failed open leaves no input marked as open.
      error_texts_[input] = system_io::SystemText(errno);
      return std::nullopt;
    }
    // The buffering mode has to be set before the first read of the stream.
    if (file_ != stdin) std::setvbuf(file_, nullptr, _IONBF, 0);  // reads are already large
    open_ = input;
  }
  const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
  // Bytes that arrived before an error are handed over first; only a call that gets none reports
  // the failure. Zero without an error means the end of the input.
  if (got == 0 && std::ferror(file_)) {
    error_texts_[input] = system_io::SystemText(errno);
    return std::nullopt;
  }
  return got;
}

void Inputs::Close() {
  // Standard input was not opened here, so it is left open. Calling this with no file open does no
  // harm, as happens before the first read.
  if (file_ != nullptr && file_ != stdin) std::fclose(file_);
  file_ = nullptr;
  open_ = kNone;
}

ExitStatus Report(std::string_view program, const std::vector<std::string>& files,
                  const Inputs& inputs, const Output& output,
                  const conversion::StreamConverter::Outcome& outcome) {
  using Failure = conversion::StreamConverter::Failure;
  ExitStatus status = kOk;
  for (const Failure& failure : outcome.failures) {
    const std::string& file = files[failure.input];
    if (failure.kind == Failure::kReadFailed) {
      Complain(program, file + ": " + inputs.error_text(failure.input));
      status = kTrouble;
    } else {
      Complain(program, file + ":" + std::to_string(failure.error->line_index() + 1) + ": " +
                            failure.error->message());
      // Relies on the order of the status values: a conversion failure after an unread file leaves
      // the status at 2 rather than lowering it to 1.
      status = std::max(status, kConversionFailed);
    }
  }
  if (outcome.write_failed) {
    Complain(program, "standard output: " + output.error_text());
    status = kTrouble;
  }
  return status;
}

}  // namespace command
