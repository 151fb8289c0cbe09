/*
 * Finds where words and literals end and strips blanks, parentheses and leading zeros from pieces
 * of script text. Results are offsets into the caller's text or views of it, valid only as long as
 * that text; only Joined builds a new string. Nothing is kept between calls.
 */
#include "conversion/script/script_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>

#include "conversion/text/simd.h"

namespace conversion::detail {

std::size_t WordEnd(std::string_view text, std::size_t at) {
#ifdef VTC_SSE2
  // Only whole 16-byte blocks are loaded, so no load runs past the text; the loop below takes the
  // rest.
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i v = Load16(text.data() + at);
    // Setting bit 0x20 folds 'A' to 'Z' onto 'a' to 'z'.
    const __m128i letters = InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i marks = _mm_or_si128(Equal(v, '_'), Equal(v, '@'));
    const __m128i word = _mm_or_si128(_mm_or_si128(letters, InRange(v, '0', '9')), marks);
    const unsigned other = ~Bits(word) & 0xFFFFu;
    if (other != 0) return at + static_cast<std::size_t>(std::countr_zero(other));
  }
#endif
  while (at < text.size() && IsScript(text[at], kWordByte)) ++at;
  return at;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsScript(text.front(), kBlankByte)) text.remove_prefix(1);
  while (!text.empty() && IsScript(text.back(), kBlankByte)) text.remove_suffix(1);
  return text;
}

bool IsName(std::string_view text) {
  if (text.empty() || IsDigit(text[0])) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return IsScript(c, kWordByte); });
}

std::string_view WithoutParentheses(std::string_view text) {
  while (text.size() >= 2 && text.front() == '(' && text.back() == ')') [[unlikely]] {
      // Trimming lets the next round see an inner pair: "( (5) )" becomes "(5)", then "5".
      text = Trim(text.substr(1, text.size() - 2));
    }
  return text;
}

std::size_t LiteralEnd(std::string_view text, std::size_t from, char quote, bool& continued) {
  continued = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // The byte after a backslash is skipped, so an escaped quote does not close the literal.
      if (++i == text.size()) continued = true;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return text.size();
}

std::string Joined(std::string_view before, std::string_view text, std::string_view after) {
  std::string message;
  message.reserve(before.size() + text.size() + after.size());
  message.append(before).append(text).append(after);
  return message;
}

std::string_view PaletteNumber(std::string_view text) {
  // With three digits on both sides, comparing as text orders like comparing values.
  if (text.empty() || text.size() > 3 || DigitsEnd(text, 0, IsDigit) != text.size() ||
      (text.size() == 3 && text > "255")) {
    return {};
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // The last digit stays, so "000" gives "0".
  return text;
}

}  // namespace conversion::detail
