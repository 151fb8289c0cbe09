/*
 * Answers both questions about a value from one byte-by-byte scan, and builds argument and message
 * text.
 */
#include "value_rules.h"

namespace conversion {

// An empty value passes.
bool IsSafeValue(std::string_view value) {
  return detail::ShapeOfBytes(value.data(), value.size()).safe;
}

bool IsWholeNumber(std::string_view value) {
  return detail::ShapeOfBytes(value.data(), value.size()).whole;
}

void AppendAsFraction(std::string_view value, std::string& out) {
  out.append(value);
  // "90" becomes "90.0"; "1.5", a lone "+" and an empty value stay as they are.
  if (IsWholeNumber(value)) out.append(kFractionTail);
}

std::string QuotedMessage(std::string_view value, std::string_view tail) {
  std::string message;
  message.reserve(1 + value.size() + tail.size());
  message.push_back('\'');
  message.append(value).append(tail);
  return message;
}

}  // namespace conversion
