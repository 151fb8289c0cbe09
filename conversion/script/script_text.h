// Script text as the script reader sees it: the classes of its bytes, names, numbers as the
// language writes them, and literals.
#pragma once

#include <array>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace conversion::detail {

enum ScriptByte : std::uint8_t {
  kWordByte = 1 << 0,     // may stand in a name: letters, digits, '_', '@'
  kSpecialByte = 1 << 1,  // starts a comment or literal, or nests or separates arguments
  kBlankByte = 1 << 2,
  kCallStartByte = 1 << 3,  // the first letter of the name of a call that is read
};

// The classes of each byte, kCallStartByte left out: that is the calls' to give.
constexpr std::array<std::uint8_t, 256> MakeScriptBytes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kWordByte;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kWordByte;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kWordByte;
  classes['_'] = classes['@'] = kWordByte;
  for (char c : {'/', '"', '\'', '(', ')', '[', ']', '{', '}', ','}) {
    classes[static_cast<unsigned char>(c)] = kSpecialByte;
  }
  classes[' '] = classes['\t'] = kBlankByte;
  return classes;
}
inline constexpr std::array<std::uint8_t, 256> kScriptBytes = MakeScriptBytes();

inline bool IsScript(char c, ScriptByte what) {
  return (kScriptBytes[static_cast<unsigned char>(c)] & what) != 0;
}

// The end of the word that goes on at text[at].
std::size_t WordEnd(std::string_view text, std::size_t at);

std::string_view Trim(std::string_view text);

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The end of the digits that start text[at, …).
inline std::size_t DigitsEnd(std::string_view text, std::size_t at, bool (*digit)(char)) {
  while (at < text.size() && digit(text[at])) ++at;
  return at;
}

enum NumberForm { kNoNumber, kWholeNumber, kDecimalNumber };

// What kind of number `text` is as the language writes it: after an optional sign, decimal digits
// or "0x" and hexadecimal digits (a whole number), or decimal digits, a '.', digits and an optional
// exponent.
inline NumberForm NumberFormOf(std::string_view text) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (text.size() > at + 2 && text[at] == '0' && text[at + 1] == 'x') {
    return DigitsEnd(text, at + 2, IsHexDigit) == text.size() ? kWholeNumber : kNoNumber;
  }
  std::size_t end = DigitsEnd(text, at, IsDigit);
  if (end == at) return kNoNumber;
  if (end == text.size()) return kWholeNumber;
  if (text[end] != '.') return kNoNumber;
  at = end + 1;
  end = DigitsEnd(text, at, IsDigit);
  if (end == at) return kNoNumber;
  if (end != text.size() && (text[end] == 'e' || text[end] == 'E')) {
    at = end + 1;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    end = DigitsEnd(text, at, IsDigit);
    if (end == at) return kNoNumber;
  }
  return end == text.size() ? kDecimalNumber : kNoNumber;
}

inline bool IsNumber(std::string_view text) { return NumberFormOf(text) != kNoNumber; }

// The value of a whole number, or nothing where it lies beyond 64 bits.
inline std::optional<std::int64_t> WholeValue(std::string_view text) {
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  const bool hex = text.starts_with("0x");
  if (hex) text.remove_prefix(2);
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, hex ? 16 : 10);
  if (error != std::errc() || magnitude > std::uint64_t{INT64_MAX}) return std::nullopt;
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

bool IsName(std::string_view text);

// A number without the parentheses around it, if it is in some.
std::string_view WithoutParentheses(std::string_view text);

// The end of a literal whose text goes on at text[from]: after its closing quote, or the end of
// the line. `continued` tells whether a backslash at the very end carries it on to the next line.
std::size_t LiteralEnd(std::string_view text, std::size_t from, char quote, bool& continued);

// A palette number (1 to 3 decimal digits, at most 255) in plain decimal, its leading zeros
// left out; "" for text that is none. A view of `text`.
std::string_view PaletteNumber(std::string_view text);

// An error's message, made out of the way of the usual path.
[[gnu::noinline, gnu::cold]] std::string Joined(std::string_view before, std::string_view text,
                                                std::string_view after);

}  // namespace conversion::detail
