#include "conversion/map/number_text.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace conversion::detail {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of a number, whole part then fraction, seen as one string: the point moves over
// them, so that where it stood in the value no longer matters.
class Digits {
 public:
  Digits(std::string_view whole, std::string_view fraction) : whole_(whole), fraction_(fraction) {}

  std::ptrdiff_t size() const { return Size(whole_) + Size(fraction_); }

  char operator[](std::ptrdiff_t i) const {
    return i < Size(whole_) ? whole_[Index(i)] : fraction_[Index(i - Size(whole_))];
  }

  // Digits [from, to) at `out`; returns the end of them.
  char* Copy(std::ptrdiff_t from, std::ptrdiff_t to, char* out) const {
    for (std::ptrdiff_t i = from; i < to; ++i) *out++ = (*this)[i];
    return out;
  }

  bool AllZeros(std::ptrdiff_t from, std::ptrdiff_t to) const {
    for (std::ptrdiff_t i = from; i < to; ++i) {
      if ((*this)[i] != '0') return false;
    }
    return true;
  }

 private:
  static std::ptrdiff_t Size(std::string_view digits) {
    return static_cast<std::ptrdiff_t>(digits.size());
  }
  static std::size_t Index(std::ptrdiff_t i) { return static_cast<std::size_t>(i); }

  std::string_view whole_;
  std::string_view fraction_;
};

// A number as the value holds it.
struct Number {
  bool negative = false;
  std::string_view whole;     // the digits before the point
  std::string_view fraction;  // the digits after it
  bool has_exponent = false;
  int exponent = 0;
};

// `value` read as a number, or nothing where it is none.
std::optional<Number> ReadNumber(std::string_view value) {
  const std::size_t end = value.size();
  std::size_t i = 0;
  const auto digits_from = [&](std::size_t begin) {
    while (i < end && IsDigit(value[i])) ++i;
    return value.substr(begin, i - begin);
  };

  Number number;
  while (i < end && IsBlank(value[i])) ++i;
  if (i < end && (value[i] == '+' || value[i] == '-')) number.negative = value[i++] == '-';
  number.whole = digits_from(i);
  if (i < end && value[i] == '.') number.fraction = digits_from(++i);
  if (number.whole.empty() && number.fraction.empty()) return std::nullopt;

  if (i < end && (value[i] == 'e' || value[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < end && (value[i] == '+' || value[i] == '-')) negative_exponent = value[i++] == '-';
    const std::size_t exponent_begin = i;
    // Held at one past the bound once beyond it, so that no run of digits overflows it, while
    // leading zeros, however many, add nothing.
    int exponent = 0;
    for (; i < end && IsDigit(value[i]); ++i) {
      exponent = std::min(exponent * 10 + (value[i] - '0'), kMaxExponent + 1);
    }
    if (i == exponent_begin || exponent > kMaxExponent) return std::nullopt;
    number.has_exponent = true;
    number.exponent = negative_exponent ? -exponent : exponent;
  }

  while (i < end && IsBlank(value[i])) ++i;
  if (i != end) return std::nullopt;
  return number;
}

char* Zeros(std::ptrdiff_t count, char* out) { return std::fill_n(out, count, '0'); }

}  // namespace

char* WriteNumber(std::string_view value, NumberKind kind, char* to, NumberFault& fault) {
  const std::optional<Number> number = ReadNumber(value);
  if (!number) {
    fault = NumberFault::kNotANumber;
    return nullptr;
  }
  const Digits digits(number->whole, number->fraction);
  const std::ptrdiff_t size = digits.size();
  // Where the point stands among the digits: before the first at 0, after the last at size;
  // beyond either end, the digits are zeros.
  const std::ptrdiff_t point = static_cast<std::ptrdiff_t>(number->whole.size()) + number->exponent;
  const std::ptrdiff_t whole_end = std::clamp<std::ptrdiff_t>(point, 0, size);
  if (kind == NumberKind::kWhole && !digits.AllZeros(whole_end, size)) {
    fault = NumberFault::kNotWhole;
    return nullptr;
  }
  fault = NumberFault::kNone;

  if (number->negative) *to++ = '-';
  // The whole part keeps its digits as written, unless an exponent moved the point: the zeros
  // that led before another point would lead here for no reason ("0.5e1" is "5.0", not "05.0").
  std::ptrdiff_t whole_begin = 0;
  if (number->has_exponent) {
    while (whole_begin < whole_end && digits[whole_begin] == '0') ++whole_begin;
  }
  if (whole_begin == whole_end) {
    // No whole digits, or only zeros (with those past the digits): one zero.
    *to++ = '0';
  } else {
    to = digits.Copy(whole_begin, whole_end, to);
    to = Zeros(point - whole_end, to);
  }
  if (kind == NumberKind::kWhole) return to;

  *to++ = '.';
  if (whole_end == size) {
    // No digit after the point: a zero, since only digits, a point and digits are sure to be
    // read as a fraction ("90" is read as the bits of a whole number).
    *to++ = '0';
  } else {
    to = Zeros(whole_end - point, to);
    to = digits.Copy(whole_end, size, to);
  }
  return to;
}

NumberFault AppendNumber(std::string_view value, NumberKind kind, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + value.size() + kNumberGrowth);
  NumberFault fault = NumberFault::kNone;
  const char* const end = WriteNumber(value, kind, out.data() + start, fault);
  out.resize(end == nullptr ? start : static_cast<std::size_t>(end - out.data()));
  return fault;
}

std::string NumberFaultMessage(std::string_view value, NumberFault fault) {
  if (fault == NumberFault::kNotANumber) return NotANumberMessage(value);
  if (fault == NumberFault::kNotWhole) return NotAWholeNumberMessage(value);
  return {};
}

}  // namespace conversion::detail
