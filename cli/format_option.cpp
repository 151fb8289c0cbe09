/*
 * Turns the value of --format into a compiled format. LoadFormat looks among the shipped formats
 * first and reads a file when none matches, then compiles the text the same way from either
 * source. A failure to read or compile is reported under the program's name and gives nothing.
 */
#include "cli/format_option.h"

#include <cerrno>
#include <cstdio>

#include "cli/command.h"
#include "cli/system_io.h"

namespace command {
namespace {

// The bytes of the file at `path`, or nothing, with the system's text for the cause in `cause`.
std::optional<std::string> ReadFile(const std::string& path, std::string& cause) {
  std::FILE* const file = system_io::OpenForReading(path);
  if (file == nullptr) {
    cause = system_io::SystemText(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[64 * 1024];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) != 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  // Taken before fclose, which may change errno; EIO stands in when errno is zero.
  if (failed) cause = system_io::SystemText(errno != 0 ? errno : EIO);
  std::fclose(file);
  if (failed) return std::nullopt;
  return text;
}

}  // namespace

std::optional<conversion::Format> LoadFormat(std::string_view program, const std::string& value,
                                             bool read_back) {
  std::string text;
  // A shipped format wins over a file of the same name.
  if (const conversion::ShippedFormat* shipped = conversion::FindShippedFormat(value)) {
    text = shipped->text;
  } else {
    std::string cause;
    std::optional<std::string> read = ReadFile(value, cause);
    if (!read) {
      Complain(program, value + ": " + cause);
      return std::nullopt;
    }
    text = std::move(*read);
  }
  try {
    return conversion::Format::Compile(text, read_back);
  } catch (const conversion::FormatError& error) {
    Complain(program, error.Located(value));
    return std::nullopt;
  }
}

}  // namespace command
