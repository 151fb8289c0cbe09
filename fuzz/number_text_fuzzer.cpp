// Takes the input as one value and fails unless the engine and a reading of its own, walked
// through a table of states, agree on whether it is a number and on its value; a fraction is
// written as a plain decimal and a whole number as digits, each of that value, keeping a '-', and
// read back as they stand; what is written fits in value.size() + kNumberGrowth bytes (the block
// written into has no more, for the sanitizer to see); appending to a text writes the same; a
// plain value is written as the conversion's fast path writes it; and a fault's message quotes
// the value.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/map/number_text.h"
#include "conversion/map/value_rules.h"

namespace {

using conversion::detail::NumberFault;
using conversion::detail::NumberKind;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// A number's value: its sign, its significant digits and where the point stands among them; zero
// has no digits and no sign.
struct Value {
  bool negative = false;
  std::string digits;
  long long point = 0;
  bool operator==(const Value&) const = default;
};

enum State : std::uint8_t {
  kLead,        // blanks before the number
  kSign,        // its sign
  kWhole,       // digits before a point
  kPointFirst,  // a point with no digit before it
  kFraction,    // after a point that has a digit before or after it
  kE,           // the exponent's letter
  kExponentSign,
  kExponent,  // the exponent's digits
  kTrail,     // blanks after the number
  kRefused,
  kStates
};
enum Class : std::uint8_t { kBlank, kSignByte, kDigit, kPoint, kLetterE, kOther, kClasses };

constexpr Class ClassOf(unsigned char c) {
  if (c == ' ' || c == '\t') return kBlank;
  if (c == '+' || c == '-') return kSignByte;
  if (c >= '0' && c <= '9') return kDigit;
  if (c == '.') return kPoint;
  if (c == 'e' || c == 'E') return kLetterE;
  return kOther;
}

using Row = std::array<State, kClasses>;
// Rows by state, columns by class: blank, sign, digit, point, e, other.
constexpr std::array<Row, kStates> kNext = {{
    {kLead, kSign, kWhole, kPointFirst, kRefused, kRefused},             // kLead
    {kRefused, kRefused, kWhole, kPointFirst, kRefused, kRefused},       // kSign
    {kTrail, kRefused, kWhole, kFraction, kE, kRefused},                 // kWhole
    {kRefused, kRefused, kFraction, kRefused, kRefused, kRefused},       // kPointFirst
    {kTrail, kRefused, kFraction, kRefused, kE, kRefused},               // kFraction
    {kRefused, kExponentSign, kExponent, kRefused, kRefused, kRefused},  // kE
    {kRefused, kRefused, kExponent, kRefused, kRefused, kRefused},       // kExponentSign
    {kTrail, kRefused, kExponent, kRefused, kRefused, kRefused},         // kExponent
    {kTrail, kRefused, kRefused, kRefused, kRefused, kRefused},          // kTrail
    {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused},        // kRefused
}};

constexpr bool Accepts(State state) {
  return state == kWhole || state == kFraction || state == kExponent || state == kTrail;
}

// The value of `text` where it is a number with an exponent within the bound.
std::optional<Value> ValueOf(std::string_view text) {
  State state = kLead;
  bool negative = false;
  bool negative_exponent = false;
  std::string digits;
  std::string exponent;
  long long whole_digits = 0;
  for (const char c : text) {
    const State next =
        kNext[static_cast<std::size_t>(state)][ClassOf(static_cast<unsigned char>(c))];
    if (next == kSign) negative = c == '-';
    if (next == kExponentSign) negative_exponent = c == '-';
    if (next == kWhole) ++whole_digits;
    if (next == kWhole || (next == kFraction && c != '.')) digits.push_back(c);
    if (next == kExponent) exponent.push_back(c);
    state = next;
  }
  if (!Accepts(state)) return std::nullopt;
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size()));
  if (exponent.size() > 2 ||
      (!exponent.empty() && std::stoi(exponent) > conversion::detail::kMaxExponent))
    return std::nullopt;

  Value value;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return value;
  const long long moved = exponent.empty() ? 0 : std::stoll(exponent);
  value.point = whole_digits + (negative_exponent ? -moved : moved) - static_cast<long long>(first);
  value.digits = digits.substr(first, digits.find_last_not_of('0') + 1 - first);
  value.negative = negative;
  return value;
}

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutMinus(std::string_view text) {
  return text.starts_with('-') ? text.substr(1) : text;
}

// -?digits.digits
bool IsPlainFraction(std::string_view text) {
  const std::string_view unsigned_text = WithoutMinus(text);
  const std::size_t point = unsigned_text.find('.');
  return point != std::string_view::npos && IsDigits(unsigned_text.substr(0, point)) &&
         IsDigits(unsigned_text.substr(point + 1));
}

struct Written {
  std::optional<std::string> text;
  NumberFault fault;
};

Written Write(std::string_view value, NumberKind kind) {
  const std::size_t room = value.size() + conversion::detail::kNumberGrowth;
  const auto block = std::make_unique<char[]>(room);
  NumberFault fault = NumberFault::kNone;
  const char* const end = conversion::detail::WriteNumber(value, kind, block.get(), fault);
  Check((end == nullptr) == (fault != NumberFault::kNone), "a fault and no text disagree");

  std::string appended = "<";
  Check(conversion::detail::AppendNumber(value, kind, appended) == fault,
        "appending faults otherwise");
  if (end == nullptr) {
    Check(appended == "<", "appending changed the text on a fault");
    const std::string_view tail =
        fault == NumberFault::kNotWhole ? "' is not a whole number" : "' is not a number";
    Check(conversion::detail::NumberFaultMessage(value, fault) ==
              std::string("'").append(value).append(tail),
          "the message does not quote the value");
    return {std::nullopt, fault};
  }
  std::string text(static_cast<const char*>(block.get()), end);
  Check(appended == "<" + text, "appending writes otherwise");
  return {std::move(text), fault};
}

void CheckKind(std::string_view value, NumberKind kind, const std::optional<Value>& expected) {
  const Written written = Write(value, kind);
  if (!expected) {
    Check(written.fault == NumberFault::kNotANumber, "a value of no number's shape is taken");
    return;
  }
  const bool integral = expected->point >= static_cast<long long>(expected->digits.size());
  if (kind == NumberKind::kWhole && !integral) {
    Check(written.fault == NumberFault::kNotWhole, "a fraction is taken as a whole number");
    return;
  }
  Check(written.fault == NumberFault::kNone, "a number is refused");
  const std::string& text = *written.text;
  Check(kind == NumberKind::kWhole ? IsDigits(WithoutMinus(text)) : IsPlainFraction(text),
        "not written in the kind's plain form");
  Check(ValueOf(text) == expected, "written with another value");
  const std::size_t e = value.find_first_of("eE");
  Check(text.starts_with('-') == (value.substr(0, e).find('-') != std::string_view::npos),
        "a '-' is not kept, or one is made");
  Check(Write(text, kind).text == text, "the written text does not read back as it stands");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const std::optional<Value> expected = ValueOf(value);
  CheckKind(value, NumberKind::kFraction, expected);
  CheckKind(value, NumberKind::kWhole, expected);

  // The fast path's shape: -?digits(.digits)?, which the shape of the value must say.
  const std::string_view unsigned_value = WithoutMinus(value);
  const conversion::detail::NumberShape shape =
      conversion::detail::NumberShapeOfBytes(value.data(), value.size());
  Check(shape.integer == IsDigits(unsigned_value), "the shape takes a whole number otherwise");
  Check(shape.decimal == IsPlainFraction(value), "the shape takes a fraction otherwise");
  if (shape.integer || shape.decimal) {
    const std::string fast = std::string(value) + (shape.integer ? ".0" : "");
    Check(Write(value, NumberKind::kFraction).text == fast, "the fast path writes otherwise");
  }
  if (IsDigits(unsigned_value)) {
    Check(Write(value, NumberKind::kWhole).text == value, "a whole number is not kept as it is");
  }
  return 0;
}
