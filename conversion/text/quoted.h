// Error messages that quote the text they are about, made in one way for every error.
#pragma once

#include <string>
#include <string_view>

namespace conversion::detail {

// `value` in single quotes, then the rest of `tail`, which starts with the closing quote.
inline std::string QuotedMessage(std::string_view value, std::string_view tail) {
  std::string message;
  message.reserve(1 + value.size() + tail.size());
  message.push_back('\'');
  message.append(value).append(tail);
  return message;
}

}  // namespace conversion::detail
