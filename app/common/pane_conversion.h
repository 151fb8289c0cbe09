// One conversion of a pane's text into the other pane, as every window and the page run it:
// options or a format, what stays written after an error, the status line and the line to
// select. The shells only adapt their panes, boxes and dialogs to it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/conversion.h"

namespace window {

// Which way a conversion goes: the map's entries into script lines, or script lines back into
// a map.
enum class Direction { kToScript, kToMap };

// A format as chosen, before it is compiled: its name, as errors name it, and its text.
struct FormatSource {
  std::string name;
  std::string text;
};

// What a conversion converts by.
struct ConversionChoice {
  // The built-in calls' options, where no format is chosen.
  conversion::ConversionOptions options;
  // The chosen format, read when the conversion starts, or nothing for the built-in calls; what
  // it throws (a file that cannot be read) ends the conversion before it begins.
  std::function<std::optional<FormatSource>()> format;
};

// How a conversion ended, for the shell to show.
struct ConversionEnd {
  // Where the line to select after the error box stands.
  enum class Select {
    kNothing,
    kInput,   // the pane that was converted
    kFormat,  // the format's text
  };

  // The status line's new text: what was written, or after an error what the error box says;
  // and, where it says so, the warnings its tool tip shows, each a line.
  std::string status;
  std::string warnings;
  // Whether the conversion began: a format that is wrong or cannot be read stops it before,
  // and then the panes stay as they were.
  bool began = true;
  bool failed = false;
  // The error box's text, its full stop added as every box adds it.
  std::string error_text;
  Select select = Select::kNothing;
  std::size_t line = 0;  // from 0, in the text `select` names
};

// A conversion fed a line or a chunk at a time, whole or as one piece of a text that several
// conversions share (the page converts a long map in pieces, side by side, and adds up their
// counts). Its lines go to the sink each call is given; an error stops it, and what came before
// stays written.
class PaneConversion {
 public:
  // Takes the choice's format, compiled for `direction`; one that is wrong or cannot be read
  // fails the conversion at once, before anything is written.
  PaneConversion(Direction direction, const ConversionChoice& choice);
  ~PaneConversion();
  PaneConversion(const PaneConversion&) = delete;
  PaneConversion& operator=(const PaneConversion&) = delete;

  // Writes what comes before the first entry: the map's first line back, or forward a format's
  // @begin texts (unless it holds its lines to the end), which only a text's first piece writes.
  void Begin(conversion::LineSink& output, bool first_piece = true);
  // Converts one line of the text.
  void ConvertLine(std::string_view line, conversion::LineSink& output);
  // Converts the lines that a chunk of the text completes.
  void Feed(std::string_view chunk, conversion::LineSink& output);
  // Ends the text: its last line without a line break, and the map's last line back.
  void Finish(conversion::LineSink& output);
  // Writes what comes after the last piece of a text that converted: a format's lines that it
  // held, in its shape, and its @end texts. A conversion that fails writes what it held then.
  void End(conversion::LineSink& output);

  bool failed() const { return failed_; }
  // Whether the text may go in pieces converted side by side: not where a format numbers the
  // entries over the whole text or holds its lines to the end, or where repeated removals are
  // left out over all of it.
  bool may_split() const;
  // Whether a comment of the map is open after the lines converted so far: the next piece of the
  // text would start inside it.
  bool in_comment() const { return writer_ && writer_->InComment(); }
  // The input lines converted so far, forward.
  std::size_t lines_read() const { return line_index_; }
  // What was written forward, to be added to another piece's.
  const conversion::ConversionSummary& summary() const { return summary_; }
  void AddSummary(const conversion::ConversionSummary& other) { summary_ += other; }
  // Fails the conversion with a piece's error found elsewhere, at its line in the whole text.
  void FailAt(std::string error_text, std::size_t line);

  // How the conversion ended.
  ConversionEnd Ended() const;

 private:
  void Fail(const conversion::ConversionError& error);
  // Hands the lines of the line just converted to `output`.
  void WriteLines(conversion::LineSink& output);
  // Hands what a format writes after the lines converted to `output`: without its @end texts
  // where the conversion `failed`.
  void WriteEnd(conversion::LineSink& output, bool failed);

  Direction direction_;
  std::optional<conversion::Format> format_;
  std::optional<conversion::MapLineConverter> writer_;  // forward
  std::optional<conversion::ScriptLineReader> reader_;  // back
  conversion::LineSplitter lines_;
  conversion::ConversionSummary summary_;
  std::string written_;  // the lines one input line gives, each ending in a line break
  std::size_t line_index_ = 0;
  bool failed_ = false;
  bool format_failed_ = false;
  std::string error_text_;
  ConversionEnd::Select select_ = ConversionEnd::Select::kNothing;
  std::size_t error_line_ = 0;
};

// Converts the whole of `input` onto `output`, as a window does at a click.
ConversionEnd ConvertPane(Direction direction, const ConversionChoice& choice,
                          const conversion::LineSource& input, conversion::LineSink& output);

}  // namespace window
