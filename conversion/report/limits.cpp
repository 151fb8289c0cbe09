/*
 * Turns a value's text into the sign, whole part and fraction flag that the checks against bounds
 * compare, and puts numbers and call names into the warning texts. The two functions share no
 * state.
 */
#include "conversion/report/limits.h"

#include <algorithm>

#include "conversion/map/number_text.h"

namespace conversion::detail {
std::optional<CheckedNumber> ReadNumber(std::string_view value) {
  std::string written_out;
  const NumberShape shape = NumberShapeOfBytes(value.data(), value.size());
  if (!shape.integer && !shape.decimal) {
    // `value` then views `written_out`, so that string must outlive the scans below.
    if (AppendNumber(value, NumberKind::kFraction, written_out) != NumberFault::kNone) {
      return std::nullopt;
    }
    value = written_out;
  }
  CheckedNumber number;
  std::size_t i = 0;
  if (value[0] == '-') {
    number.negative = 1;
    i = 1;
  }
  constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
  for (; i < value.size() && value[i] != '.'; ++i) {
    number.whole = std::min(number.whole * 10 + static_cast<std::uint64_t>(value[i] - '0'), kHuge);
  }
  // 400.0 leaves the flag at 0 and equals a bound of 400; 611.5 sets it and lies above 611.
  if (i < value.size() && value.find_first_not_of('0', i + 1) != std::string_view::npos) {
    number.fraction = 1;
  }
  return number;
}

std::string FilledIn(std::string_view text, std::uint64_t most, std::uint64_t count,
                     std::string_view call) {
  std::string filled;
  // One pass: a filled-in value is not searched again, so braces inside `call` stay as they are.
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    filled.append(text.substr(0, open));
    if (open == std::string_view::npos) break;
    text.remove_prefix(open);
    const auto take = [&](std::string_view field, std::string_view value) {
      if (!text.starts_with(field)) return false;
      filled.append(value);
      text.remove_prefix(field.size());
      return true;
    };
    if (!take("{most}", std::to_string(most)) && !take("{count}", std::to_string(count)) &&
        !take("{call}", call)) {
      // An unknown field keeps its brace; removing it from `text` lets the loop move on.
      filled.push_back('{');
      text.remove_prefix(1);
    }
  }
  return filled;
}

}  // namespace conversion::detail
