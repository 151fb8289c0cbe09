// Format texts: how each element of a map becomes lines of script, and how those lines are read
// back into map entries. A format is compiled once, and every shell converts by it.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace conversion {

namespace detail {
struct FormatTables;
}

// A format text that does not compile: what is wrong and on which of its lines.
class FormatError : public std::runtime_error {
 public:
  FormatError(std::size_t line, std::string message);

  // The line of the format text, from 1.
  std::size_t line() const { return line_; }
  // What is wrong, without the line.
  const std::string& message() const { return message_; }
  // "NAME:LINE: MESSAGE", for the format named `name`, as every shell reports it.
  std::string Located(std::string_view name) const;

 private:
  std::size_t line_;
  std::string message_;
};

// A compiled format; copies share its tables.
class Format {
 public:
  // Compiles a format text; throws FormatError at its first fault. A format for reading back
  // must have a rule that can be read back (kNoCallToRead, at its last line); one that only
  // writes need not.
  static Format Compile(std::string_view text, bool read_back = false);

  // The names of the elements that have rules, in the order of each one's first rule.
  std::vector<std::string_view> ElementNames() const;
  // Whether a rule writes {@n} or {@i}, which number entries over the whole run.
  bool numbers_entries() const;
  // Whether a conversion by it holds its lines until every entry is converted: a text counts
  // lines ({@count:ELEMENT}), or @text lines part its rules into more than one run.
  bool holds_lines() const;
  // Whether a rule holds a call that can be read back.
  bool reads_back() const;

  // What the engine converts by.
  const detail::FormatTables& tables() const { return *tables_; }

 private:
  explicit Format(std::shared_ptr<const detail::FormatTables> tables);

  std::shared_ptr<const detail::FormatTables> tables_;
};

// The message when a format has no rule that can be read back.
inline constexpr std::string_view kNoCallToRead = "no rule holds a call to read";

// A format that comes with the converter.
struct ShippedFormat {
  std::string_view name;         // its file name without ".fmt"
  std::string_view description;  // its first comment line, without '#' and the blanks after it
  std::string_view text;
};

// The shipped formats, by name.
const std::vector<ShippedFormat>& ShippedFormats();
// The shipped format named `name`, or nullptr.
const ShippedFormat* FindShippedFormat(std::string_view name);

}  // namespace conversion
