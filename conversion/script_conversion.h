// Turns the object, vehicle, pickup and removal calls of script text back into map entries.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "map_conversion.h"

namespace conversion {

// How many entries of each kind (object, vehicle, pickup, removal) a map holds so far; each
// kind's ids go on from there.
using EntryCounts = std::array<std::size_t, 4>;

// The numeric constants (#define NAME VALUE) in force at a place in a text.
using ScriptConstants = std::map<std::string, std::string, std::less<>>;

// Reads script text line by line, as a scanner does: calls may share a line or run over several,
// and comments and string or character literals hide what they hold. Each call it knows gives one
// map entry line ("    <object id=…/>"), written in the order the calls start.
class ScriptReader {
 public:
  // `counts` are the entries of earlier texts of the same map.
  explicit ScriptReader(const EntryCounts& counts = {});
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Reads the next line of the text (no line break) and appends each entry line it completes,
  // with a line break after it, to `out`. Throws ConversionError for a call that cannot be
  // converted, its line_index() the index from 0 of the line where that call starts, counted from
  // the start of the text; the entries of the calls that start before it are appended first.
  void ReadLine(std::string_view line, std::string& out);

  // Ends the text: a call still open is the ConversionError "NAME: no closing parenthesis". The
  // next line read starts a new text, with no constants; the ids go on.
  void Finish();

  // Whether no call, comment or literal is open, so that the text may be cut here.
  bool AtRest() const;

  // Lines read of the current text.
  std::size_t lines() const { return line_index_; }
  const EntryCounts& counts() const { return counts_; }
  const ScriptConstants& constants() const { return constants_; }
  // Starts the rest of a text cut where the reader was AtRest, with the constants in force there.
  void Resume(ScriptConstants constants) { constants_ = std::move(constants); }

 private:
  struct OpenCall;
  struct Slot;

  template <bool kDirective>
  void Scan(std::string_view line, std::size_t from, std::string& out);
  void OpenCallAt(std::size_t call, std::size_t after_paren);
  void CloseCall(std::string_view line, std::size_t at, std::string& out);
  void Fail(std::size_t slot, std::size_t line_index, std::string message);
  void Flush(std::string& out);
  void ReadDirective(std::string_view directive);

  bool in_comment_ = false;
  char literal_ = 0;  // the quote of a literal that a backslash carries on to the next line
  std::vector<OpenCall> calls_;
  std::size_t open_ = 0;  // calls_[0, open_) are open, outermost first
  // The entries of calls that started inside an open call, by start; written when none is open.
  std::vector<Slot> slots_;
  std::size_t slots_used_ = 0;
  // The earliest-starting call that failed while an earlier one was still open.
  struct Failure {
    std::size_t slot;
    std::size_t line_index;
    std::string message;
  };
  std::unique_ptr<Failure> failure_;
  ScriptConstants constants_;
  std::size_t line_index_ = 0;
  EntryCounts counts_;
};

// Converts the script text of `input` into one whole map: "<map>", one entry line per call,
// then "</map>". On a ConversionError the entries before the failing call stay appended, with
// no "</map>" after them, and the error's line_index() is the index from 0 of the line where
// the failing call starts.
void ConvertScriptLines(const LineSource& input, LineSink& output);

// The lines that frame a map's entries.
inline constexpr std::string_view kMapStart = "<map>";
inline constexpr std::string_view kMapEnd = "</map>";

}  // namespace conversion
