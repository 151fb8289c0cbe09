// Turns the placement entries of a map file into script-call lines.
#pragma once

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "conversion_options.h"
#include "conversion_summary.h"

namespace conversion {

// The one failure of a conversion: a value it cannot convert, such as a pickup type that is no
// number.
class ConversionError : public std::runtime_error {
 public:
  static constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

  // The message is "'<type text>' is not a valid integer value".
  explicit ConversionError(std::string_view type_text);

  // An error whose message is `message` exactly.
  static ConversionError WithMessage(std::string message);

  // The whole message. what() gives the same bytes, but as a C string it ends at the first
  // NUL byte, which a type text copied from a map may hold.
  const std::string& message() const { return message_; }

  // Index from 0 of the input line that failed, or kNoLine when it is not known.
  std::size_t line_index() const { return line_index_; }
  void set_line_index(std::size_t index) { line_index_ = index; }

 private:
  struct WholeMessage {
    std::string text;
  };
  explicit ConversionError(WholeMessage message);

  std::string message_;
  std::size_t line_index_ = kNoLine;
};

// The read side of a text: its lines, without line-break characters.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Text that ends in a line break has as many lines as line breaks.
  virtual std::size_t LineCount() const = 0;
  // The view stays valid while the source is unchanged.
  virtual std::string_view Line(std::size_t index) const = 0;
};

// The write side of a text: lines appended after its last line.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void AppendLine(std::string_view line) = 0;

  // Appends each line of `text`, where '\n' separates them.
  void AppendLines(std::string_view text) {
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
      AppendLine(text.substr(0, end));
      text.remove_prefix(end + 1);
    }
    AppendLine(text);
  }
};

namespace detail {

// Converts each line of `input` onto `output` by `convert(line, out)`, which writes the line's
// lines, separated by '\n', into `out`, or gives false for a line that adds nothing. An error is
// told the index of its line. The count is read afresh each time round, as the source may be the
// sink's own text.
template <typename Convert>
void ConvertEachLine(const LineSource& input, LineSink& output, Convert convert) {
  std::string lines;
  for (std::size_t i = 0; i < input.LineCount(); ++i) {
    lines.clear();
    try {
      if (!convert(input.Line(i), lines)) continue;
    } catch (ConversionError& error) {
      error.set_line_index(i);
      throw;
    }
    output.AppendLines(lines);
  }
}

}  // namespace detail

// Appends the call line for one map line (no line break) to `out` and returns true, or returns
// false for a line that adds nothing. A line that holds a kind's marker ("object id=",
// "vehicle id=", "pickup id=" where it begins a name) always gives a call line; failing that, a
// line that holds a kind's start tag ("<object", "<vehicle", "<pickup" before a blank or tab)
// gives one only when it has all values but the rotations, which stand as 0, and a pickup type
// that translates. Throws ConversionError, leaving `out` unchanged, for a line with a marker
// whose pickup type does not translate.
bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options = {});

// The same, adding to `summary` the call lines written, or the element of a line that wrote
// nothing, and a scale that the call does not carry. A line that throws adds nothing to it.
bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options,
                    ConversionSummary& summary);

// Converts every line of `input` in order, appending one call line per map entry to `output`.
// On a ConversionError the lines before the failing one stay appended, and the error carries
// the failing line's index.
void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options = {});

// The same, adding to `summary` what it writes; after a ConversionError `summary` holds what was
// written before the failing line.
void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options,
                     ConversionSummary& summary);

}  // namespace conversion
