// A map's value where a call takes a number: what is a number, and how it is written so that the
// script compiler reads exactly the value drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/map/value_rules.h"

namespace conversion {

// The message of the error for a value that a whole-number argument cannot take.
inline std::string NotAWholeNumberMessage(std::string_view value) {
  return detail::QuotedMessage(value, "' is not a whole number");
}

namespace detail {

// How the game reads an argument, and so how it is written: as a whole number, or as a number
// with a fraction, digits, a point and digits.
enum class NumberKind : std::uint8_t { kWhole, kFraction };

// Why a value is refused as a number of a kind.
enum class NumberFault : std::uint8_t { kNone, kNotANumber, kNotWhole };

// The most places an exponent may move the point: the game's 32-bit numbers reach no further
// (their smallest is about 1.4e-45), and it bounds what a value may grow by.
inline constexpr int kMaxExponent = 45;

// Bytes WriteNumber may write beyond value.size(): "1e45" is written as a 1, 45 zeros and ".0",
// 47 bytes in place of the 3 of "e45".
inline constexpr std::size_t kNumberGrowth = static_cast<std::size_t>(kMaxExponent) - 1;

// Writes `value`, taken as a number of `kind`, at `to`, which has room for value.size() +
// kNumberGrowth bytes, in the form the script compiler reads exactly; returns the end of what it
// wrote. Returns nullptr with `fault` set, having written nothing, when the value is no number or
// no whole number. Blanks around the value and a '+' are dropped; with an exponent, the point is
// moved and the leading zeros of the whole part go.
char* WriteNumber(std::string_view value, NumberKind kind, char* to, NumberFault& fault);

// WriteNumber appended to `out`, which is left as it was on a fault; returns the fault.
NumberFault AppendNumber(std::string_view value, NumberKind kind, std::string& out);

// Whether `whole`, a whole number as WriteNumber writes it, is zero.
inline bool IsZeroWhole(std::string_view whole) {
  if (whole.starts_with('-')) whole.remove_prefix(1);
  return whole.find_first_not_of('0') == std::string_view::npos;
}

// The error message for `fault` of `value`, quoting it as copied; empty for kNone.
std::string NumberFaultMessage(std::string_view value, NumberFault fault);

}  // namespace detail
}  // namespace conversion
