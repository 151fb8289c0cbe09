// Script text back into a map: the object, vehicle, pickup and removal calls, or the calls of a
// format's rules, each read into the entry of its element.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "conversion/format.h"
#include "conversion/lines.h"

namespace conversion {

namespace detail {
class CallTable;
class ScriptReader;
}  // namespace detail

// The lines that frame a map's entries.
inline constexpr std::string_view kMapStart = "<map>";
inline constexpr std::string_view kMapEnd = "</map>";

// Reads script text line by line, as a scanner does: calls may share a line or run over several,
// and comments and string or character literals hide what they hold. Each call it knows gives one
// map entry line ("    <object id=…/>"), written in the order the calls start.
class ScriptLineReader {
 public:
  // Reads the built-in calls.
  ScriptLineReader();
  // Reads the calls of `format`'s rules that can be read back; the format must outlive the
  // reader.
  explicit ScriptLineReader(const Format& format);
  ~ScriptLineReader();
  ScriptLineReader(const ScriptLineReader&) = delete;
  ScriptLineReader& operator=(const ScriptLineReader&) = delete;

  // Reads the next line (no line break) and appends each entry line it completes, with a line
  // break after it, to `out`. Throws ConversionError for a call that cannot be converted, its
  // line_index() that of the line where the call starts, from the start of the text; the
  // entries of the calls that start before it are appended first.
  void Read(std::string_view line, std::string& out);
  // Ends the text: a call still open is the ConversionError "NAME: no closing parenthesis".
  void Finish();

 private:
  std::unique_ptr<detail::CallTable> calls_;  // a format's; the built-in ones are shared
  std::unique_ptr<detail::ScriptReader> reader_;
};

// Converts the script text of `input` into one whole map: "<map>", one entry line per call,
// then "</map>". On a ConversionError the entries before the failing call stay appended, with
// no "</map>" after them, and the error's line_index() is the index from 0 of the line where
// the failing call starts.
void ConvertScriptLines(const LineSource& input, LineSink& output);

// The same for the calls of `format` that can be read back, of which it must have one: each
// call gives an entry of its rule's element.
void ConvertScriptLinesByFormat(const LineSource& input, LineSink& output, const Format& format);

}  // namespace conversion
