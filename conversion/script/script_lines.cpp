/*
 * Turns script text into a map: one reader takes the lines in order, carrying open calls, comments
 * and counts from line to line, and the entries go to the sink after each line.
 */
#include "conversion/scripts.h"

#include <string>

#include "conversion/script/call_table.h"
#include "conversion/script/script_reader.h"

namespace conversion {
namespace {

// Converts every line of `input` with `reader` into one whole map on `output`.
void ConvertScript(const LineSource& input, LineSink& output, ScriptLineReader& reader) {
  output.AppendLine(kMapStart);
  std::string entries;
  // Each line written ends with a line break.
  const auto append = [&output, &entries] {
    if (entries.empty()) return;
    if (entries.back() == '\n') entries.pop_back();
    output.AppendLines(entries);
    entries.clear();
  };
  // A failing line may have put entries of calls before the failing one into `entries`; they are
  // still written before the error goes on, but kMapEnd is not.
  try {
    for (std::size_t i = 0; i < input.LineCount(); ++i) {
      reader.Read(input.Line(i), entries);
      append();
    }
    // Throws if a call is still open after the last line.
    reader.Finish();
  } catch (const ConversionError&) {
    append();
    throw;
  }
  append();
  output.AppendLine(kMapEnd);
}

}  // namespace

ScriptLineReader::ScriptLineReader()
    : reader_(std::make_unique<detail::ScriptReader>(detail::CallTable::BuiltIn())) {}

// The reader keeps a pointer to the table, so `calls_` must be built before `reader_` and outlive
// it.
ScriptLineReader::ScriptLineReader(const Format& format)
    : calls_(std::make_unique<detail::CallTable>(format)),
      reader_(std::make_unique<detail::ScriptReader>(*calls_)) {}

ScriptLineReader::~ScriptLineReader() = default;

void ScriptLineReader::Read(std::string_view line, std::string& out) {
  reader_->ReadLine(line, out);
}

// Counts are not reset, so ids run on if the reader is used again.
void ScriptLineReader::Finish() { reader_->Finish(); }

void ConvertScriptLines(const LineSource& input, LineSink& output) {
  ScriptLineReader reader;
  ConvertScript(input, output, reader);
}

void ConvertScriptLinesByFormat(const LineSource& input, LineSink& output, const Format& format) {
  ScriptLineReader reader(format);
  ConvertScript(input, output, reader);
}

}  // namespace conversion
