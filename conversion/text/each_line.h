// The loop that every conversion of a whole text runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "conversion/lines.h"

namespace conversion::detail {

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

}  // namespace conversion::detail
