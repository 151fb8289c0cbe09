// Map lines into script lines: the built-in calls, with the options, or the lines of a format.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/format.h"
#include "conversion/lines.h"
#include "conversion/options.h"
#include "conversion/summary.h"

namespace conversion {

namespace detail {
class FormatOutput;
class FormatWriter;
struct RunLines;
}  // namespace detail

// Appends the call line for one map line (no line break), read on its own, to `out` and returns
// true, or returns false for a line that adds nothing. A line that holds a kind's marker
// ("object id=", "vehicle id=", "pickup id=" where it begins a name), or failing that a kind's
// start tag ("<object", "<vehicle", "<pickup" before a blank or tab), gives a call line when it
// has every value the call takes but the rotations, which stand as 0, and, known by its tag, a
// pickup type that translates. Each value is written as the script compiler reads it exactly.
// Throws ConversionError, leaving `out` unchanged, for a value that is no number of its kind,
// or, with a marker, a pickup type that does not translate.
bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options = {});

// The same, adding to `summary` the call lines written, or the element of a line that wrote
// nothing, and a scale that the call does not carry. A line that throws adds nothing to it.
bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options,
                    ConversionSummary& summary);

// Converts the lines of a map one after another, by the built-in calls with options or by a
// format's rules: what stands in XML comments, on one line or over several, writes nothing, a
// RemoveBuildingForPlayer line written before is left out, and a format's entries are numbered
// from the first line it converts. By a format, the lines come in the format's shape: its @begin
// texts from Begin, unless it holds its lines, then those of each line converted, then from End
// all that it held and the rest.
class MapLineConverter {
 public:
  // By the built-in calls.
  explicit MapLineConverter(ConversionOptions options = {});
  // By `format`'s rules; the format must outlive the converter.
  explicit MapLineConverter(const Format& format);
  ~MapLineConverter();
  MapLineConverter(const MapLineConverter&) = delete;
  MapLineConverter& operator=(const MapLineConverter&) = delete;

  // Appends the lines that the entry of `line` writes, separated by '\n', to `out` and returns
  // true; false for a line that writes none, or whose lines are held. Adds what it writes, or the
  // element it does not write, to `summary` unless that is null. Throws ConversionError, leaving
  // `out` unchanged.
  bool Convert(std::string_view line, std::string& out, ConversionSummary* summary = nullptr);

  // By a format, appends what comes before the first entry's lines, each line ending in '\n':
  // unless it holds its lines, its @begin texts and the @text lines before its rules.
  void Begin(std::string& out) const;
  // By a format, appends what comes after the last line converted, each line ending in '\n':
  // the lines held, in the format's shape, their repeated removals left out and added to
  // `summary` unless that is null; the @text lines after its rules; and unless `failed`, its
  // @end texts.
  void End(std::string& out, bool failed, ConversionSummary* summary = nullptr);

  // Whether a comment is open after the lines converted so far.
  bool InComment() const;
  // Whether it leaves out repeated removals, which it can only find over all the text's lines.
  bool LeavesOutRepeats() const;

 private:
  struct State;
  ConversionOptions options_;
  std::unique_ptr<detail::FormatWriter> writer_;
  std::unique_ptr<detail::FormatOutput> output_;
  std::vector<detail::RunLines> runs_;  // of the line being converted, by the format's run
  std::unique_ptr<State> state_;
};

// Converts every line of `input` in order by the built-in calls, appending one call line per map
// entry to `output`, and adding what it writes to `summary`. On a ConversionError the lines
// before the failing one stay appended and counted, and the error carries the failing line's
// index.
void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options,
                     ConversionSummary& summary);

// The same without counting.
void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options = {});

// Converts every line of `input` by `format`, appending to `output` the lines in the format's
// shape: its @begin texts, each @text line and the lines of each run of rules for the entries,
// then, unless the conversion fails, its @end texts; otherwise as ConvertMapLines. After an
// error the lines of the entries before it are written in that shape.
void ConvertMapLinesByFormat(const LineSource& input, LineSink& output, const Format& format,
                             ConversionSummary& summary);

}  // namespace conversion
