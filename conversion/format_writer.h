// Writes the lines that a format gives for the entries of map lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attribute_reader.h"
#include "conversion_summary.h"
#include "format.h"
#include "map_conversion.h"
#include "value_rules.h"

namespace conversion {

// A place in written text where an entry's number belongs, left empty while the numbers of the
// entries before the text are not known yet (another thread is converting them).
struct NumberHole {
  std::size_t offset = 0;  // in the text
  std::size_t element = 0;
  std::uint64_t number = 0;  // among the entries of its element in the text, from 1
  bool index = false;        // {@i}: the number less one
};

class FormatWriter {
 public:
  // `format` must outlive the writer.
  explicit FormatWriter(const Format& format);

  // Appends the lines that the entry of `line` writes, separated by LF, to `out` and returns
  // true; false for a line that writes none. Entries are numbered from the first line this
  // writer reads; with `holes`, numbers are left out of `out` and their places noted instead.
  // Adds what it writes, or the element it does not write, to `summary` unless that is null.
  // Throws ConversionError, leaving `out` unchanged, for a value that cannot stand where a rule
  // puts it or a pickup type without a model.
  bool ConvertLine(std::string_view line, std::string& out, ConversionSummary* summary,
                   std::vector<NumberHole>* holes = nullptr);

  // The entries of each element written so far, in the order of Format::elements().
  const std::vector<std::uint64_t>& written() const { return written_; }

 private:
  const Format& format_;
  std::vector<detail::NamedValues> values_;  // by element
  std::vector<std::uint64_t> written_;
  // Of the current entry: by rule, whether it writes; by attribute, what the rules make of its
  // value, where that is worked out yet.
  std::vector<std::uint8_t> writes_;
  std::vector<detail::ValueShape> shapes_;
  std::vector<std::uint8_t> shaped_;
};

// `text` with the numbers of `holes` written in, each counted on from `before`, the entries of
// each element before the text; appended to `out`.
void FillNumbers(std::string_view text, std::span<const NumberHole> holes,
                 std::span<const std::uint64_t> before, std::string& out);

// Converts every line of `input` by `format`, appending to `output` the format's @begin texts,
// then the lines of each entry, then, unless the conversion fails, its @end texts, and adding
// what it writes to `summary`. On a ConversionError the lines before the failing one stay
// appended, and the error carries the failing line's index.
void ConvertMapLines(const LineSource& input, LineSink& output, const Format& format,
                     ConversionSummary& summary);

}  // namespace conversion
