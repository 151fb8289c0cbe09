// What counting a conversion needs beyond the summary's face: the built-in calls by their place,
// the element a line starts, and the scale rule.
#pragma once

#include <cstddef>
#include <string_view>

#include "conversion/summary.h"

namespace conversion::detail {

// The summary's counts of the built-in calls, by the place of a call's name in kCallNames, for
// the conversion's hot path.
struct SummaryCounts {
  static void AddCall(ConversionSummary& summary, std::size_t call, std::uint64_t count = 1) {
    summary.calls_[call] += count;
  }
  // A call line counted, then left out.
  static void TakeBackCall(ConversionSummary& summary, std::size_t call) { --summary.calls_[call]; }
};

// The name of the element that a line holds the start tag of: the first `<` followed by a byte
// other than `/`, `!`, `?`, `>` or white space starts it, and the name runs to the next white
// space, `>` or `/`. Empty when the line holds none, or when it is the frame's `map`.
std::string_view StartTagName(std::string_view line);

// The same, but giving the frame's `map` too.
std::string_view FirstStartTagName(std::string_view line);

// Whether a `scale` value is a decimal number ([+-]digits[.digits], either run of digits may be
// empty but not both) other than 1. A value that is no such number is not counted.
bool ScaleNotCarried(std::string_view value);

}  // namespace conversion::detail
