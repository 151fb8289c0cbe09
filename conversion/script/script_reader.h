// The script reader: follows script text line by line, as a scanner does, and writes the map entry
// of each call it reads back.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/script/call_table.h"
#include "conversion/script/count_text.h"

namespace conversion::detail {

// How many entries of each group (a kind: object, vehicle, pickup, removal; or an element of a
// format) a map holds so far; each group's ids go on from there.
using EntryCounts = std::vector<std::size_t>;

// The numeric constants (#define NAME VALUE) in force at a place in a text.
using ScriptConstants = std::map<std::string, std::string, std::less<>>;

// What reading needs to go on from a place in a text where no call, comment or literal is open.
struct ScriptPlace {
  EntryCounts counts;                                // none: nothing read yet
  std::shared_ptr<const ScriptConstants> constants;  // nullptr: none
  std::size_t line_index = 0;                        // of the text's next line
};

// Reads script text line by line, as a scanner does: calls may share a line or run over several,
// and comments and string or character literals hide what they hold. Each call it knows gives one
// map entry line ("    <object id=…/>"), written in the order the calls start.
class ScriptReader {
 public:
  // A reader that only follows the text's calls, comments and constants, to find where it may be
  // cut and what reading needs to go on from there; it writes no entry and finds no error.
  struct Skimming {};
  // A reader that reads every line byte by byte, never plain lines from a few of their bytes:
  // the reading that those must agree with.
  struct ByteByByte {};

  // A reader of the calls of `calls` (which must outlive it): the built-in ones, or those of a
  // format.
  explicit ScriptReader(const CallTable& calls = CallTable::BuiltIn());
  explicit ScriptReader(Skimming, const CallTable& calls = CallTable::BuiltIn());
  explicit ScriptReader(ByteByByte, const CallTable& calls = CallTable::BuiltIn());
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Reads the next line of the text (no line break) and appends each entry line it completes,
  // with a line break after it, to `out`. Throws ConversionError for a call that cannot be
  // converted, its line_index() the index from 0 of the line where that call starts, counted from
  // the start of the text; the entries of the calls that start before it are appended first.
  void ReadLine(std::string_view line, std::string& out);
  // The same, every byte looked at: for a line that ReadPlainLines has just left, which would
  // leave it again.
  void ReadLineByteByByte(std::string_view line, std::string& out);

  // Ends the text: a call still open is the ConversionError "NAME: no closing parenthesis". The
  // next line read starts a new text, with no constants; the ids go on, after a ConversionError
  // from the entries written.
  void Finish();

  // Reads, from the start of `text` where the reader is AtRest, the whole lines whose calls each
  // close on them, with plain numbers (an optional sign, digits, an optional fraction) where a
  // converting reader takes arguments, and that open no comment or literal, as ReadLine reads
  // them but from the positions of a few of their bytes; returns the size of those lines with
  // their line breaks. With `ended`, the text ends with `text`, so its last line is whole without
  // a line break. The lines after them are left to ReadLine.
  std::size_t ReadPlainLines(std::string_view text, bool ended, std::string& out);

  // Whether no call, comment or literal is open, so that the text may be cut here.
  bool AtRest() const;

  // The index from 0 of the next line to read, counted from the start of the text.
  std::size_t line_index() const { return line_index_; }

  // How many times the constants have changed so far, and the constants as they stood before
  // the last change: a place where the text may be cut keeps its constants only where a change
  // follows it before the next such place.
  std::size_t constant_changes() const { return constant_changes_; }
  std::shared_ptr<const ScriptConstants> ConstantsBeforeLastChange() const;

  // Where the reader stands; what it gives is whole only while it is AtRest.
  ScriptPlace Place() const { return {counts_, constants_, line_index_}; }
  // Goes on from `place`, as if what came before it had just been read.
  void Restart(const ScriptPlace& place);

 private:
  struct OpenCall;
  struct Slot;

  // kSkimming: skimming_, known when compiled.
  template <bool kDirective, bool kSkimming>
  void Scan(std::string_view line, std::size_t from, std::string& out);
  template <bool kConverting>
  std::size_t ReadPlainLinesAs(std::string_view text, bool ended, std::string& entries);
  void OpenCallAt(const TableCall& call, std::size_t after_paren);
  void CloseCall(std::string_view line, std::size_t at, std::string& out);
  void Fail(std::size_t slot, std::size_t line_index, std::string message);
  void Flush(std::string& out);
  // Ends the open calls' slots, the entries of those from `written` on not counted: after a
  // failure the counts are those of the entries written.
  void Uncount(std::size_t written);
  void ReadDirective(std::string_view directive);

  const bool skimming_ = false;
  const bool plain_lines_ = true;
  bool in_comment_ = false;
  char literal_ = 0;  // the quote of a literal that a backslash carries on to the next line
  std::vector<OpenCall> calls_;
  std::size_t open_ = 0;  // calls_[0, open_) are open, outermost first
  // The outermost open call's arguments: kept as a view of the current line while they can be,
  // and copied once they run over lines or hold comments, each comment and line break standing
  // as one blank. Every inner call's arguments lie within them.
  std::string copied_;
  bool copying_ = false;
  std::size_t from_ = 0;   // where they go on in the current line
  std::size_t depth_ = 0;  // brackets open within them, the calls' own parentheses counted
  std::size_t Offset(std::size_t at) const { return copied_.size() + (at - from_); }
  void CopyUpTo(std::string_view line, std::size_t at) {
    copied_.append(line.substr(from_, at - from_));
    copying_ = true;
    from_ = at;
  }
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
  std::shared_ptr<const ScriptConstants> constants_;  // shared by the places cut at
  std::size_t constant_changes_ = 0;
  std::string last_changed_;               // the name the last change defined or ended
  std::optional<std::string> last_value_;  // its value before the change, if it had one
  std::size_t line_index_ = 0;
  const CallTable* table_;
  EntryCounts counts_;
  // ReadPlainLines' own: each group's next id.
  std::vector<std::optional<CountText>> plain_ids_;
};

}  // namespace conversion::detail
