// The text of an entry's id, counted up one at a time.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>

namespace conversion::detail {

// The decimal text of a count that goes up by one at a time.
class CountText {
 public:
  explicit CountText(std::size_t count) {
    start_ = static_cast<std::size_t>(std::to_chars(digits_, digits_ + kSize, count).ptr - digits_);
    std::memmove(digits_ + kSize - start_, digits_, start_);
    start_ = kSize - start_;
  }
  std::string_view view() const { return {digits_ + start_, kSize - start_}; }
  void Next() {
    std::size_t at = kSize - 1;
    while (at >= start_ && digits_[at] == '9') digits_[at--] = '0';
    if (at < start_) {
      digits_[at] = '1';
      start_ = at;
    } else {
      ++digits_[at];
    }
  }

 private:
  static constexpr std::size_t kSize = std::numeric_limits<std::size_t>::digits10 + 2;
  static constexpr std::size_t kReadable = 16;  // as a short value of an entry is moved
  char digits_[kSize + kReadable];              // with bytes that may be read after the digits
  std::size_t start_;
};

}  // namespace conversion::detail
