// What a value copied from a map may hold where a call line takes it, and how a whole number is
// written where the game reads a number with a fraction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/text/quoted.h"
#include "conversion/text/simd.h"

namespace conversion {

// Maps come from strangers, and a call line is pasted into a script unread: a value may hold only
// bytes that cannot end an argument, a call or a statement, nor open a comment or a literal.
// Those are ASCII letters and digits, blank and tab, '.', '+', '-', '_', and the bytes from 0x80
// on, which are letters of other alphabets in UTF-8 and Windows-1251.
bool IsSafeValue(std::string_view value);

// What follows a whole number where the game reads a number with a fraction: the script
// language passes "90" there as the bits of a whole number, which the game reads as a tiny
// fraction.
inline constexpr std::string_view kFractionTail = ".0";

// The message of the error for a value that IsSafeValue refuses.
inline std::string NotANumberMessage(std::string_view value) {
  return detail::QuotedMessage(value, "' is not a number");
}

namespace detail {

enum ValueByte : std::uint8_t {
  kSafeByte = 1 << 0,
  kDigitByte = 1 << 1,
  kSignByte = 1 << 2,
};

constexpr std::array<std::uint8_t, 256> MakeValueBytes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kSafeByte;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kSafeByte;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kSafeByte | kDigitByte;
  for (int c = 0x80; c <= 0xFF; ++c) classes[static_cast<std::size_t>(c)] = kSafeByte;
  for (char c : {' ', '\t', '.', '_'}) classes[static_cast<unsigned char>(c)] = kSafeByte;
  for (char c : {'+', '-'}) classes[static_cast<unsigned char>(c)] = kSafeByte | kSignByte;
  return classes;
}
inline constexpr std::array<std::uint8_t, 256> kValueBytes = MakeValueBytes();

// What the rules make of a value at a glance: whether it may stand in a call, and whether it is
// already a number as the compiler reads it exactly, so that it is copied as it stands.
struct ValueShape {
  bool safe;     // IsSafeValue
  bool integer;  // "-" or nothing, then digits
  bool decimal;  // the same, then '.' and digits
};

// ValueShape of data[0, size), a byte at a time.
inline ValueShape ShapeOfBytes(const char* data, std::size_t size) {
  bool safe = true;
  std::size_t digits = 0;
  std::size_t points = 0;
  std::size_t point = 0;
  bool other = false;  // a byte that no plain number holds where it stands
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = kValueBytes[static_cast<unsigned char>(data[i])];
    safe = safe && (byte & kSafeByte) != 0;
    if ((byte & kDigitByte) != 0) {
      ++digits;
    } else if (data[i] == '.') {
      ++points;
      point = i;
    } else if (!(i == 0 && data[i] == '-')) {
      other = true;
    }
  }
  const std::size_t sign = size != 0 && data[0] == '-' ? 1 : 0;
  const bool integer = !other && points == 0 && digits != 0;
  // A point with a digit on either side.
  const bool decimal = !other && points == 1 && point > sign && point + 1 < size;
  return {safe, integer, decimal};
}

// The same, for data[0, size) within [readable_begin, readable_end), any of whose bytes may be
// read. Inline, for the conversion's every value: a short value of the bytes that numbers are
// written with, which 16 readable bytes from its start or up to its end hold, is looked at in one
// load; any other is looked at a byte at a time.
VTC_ALWAYS_INLINE ValueShape ShapeOf(const char* data, std::size_t size, const char* readable_begin,
                                     const char* readable_end) {
#ifdef VTC_SSE2
  if (size <= 16) {
    // Bit i of a mask from the load, shifted right by `drop`, stands for byte i of the value.
    const char* load = data;
    unsigned drop = 0;
    if (readable_end - data < 16) {
      load = data + size - 16;
      drop = static_cast<unsigned>(16 - size);
    }
    if (readable_end - data >= 16 || data + size - readable_begin >= 16) {
      const __m128i v = Load16(load);
      // Digits, '+', '-' and '.' are the bytes from '+' to '9' but ',' and '/'.
      const __m128i comma_or_slash = _mm_or_si128(Equal(v, ','), Equal(v, '/'));
      const __m128i number_byte = _mm_andnot_si128(comma_or_slash, InRange(v, '+', '9'));
      const unsigned in_value = (1u << size) - 1;
      const auto bits = [drop, in_value](__m128i mask) { return Bits(mask) >> drop & in_value; };
      if (bits(number_byte) == in_value) {
        // Plain: digits, but for a '-' that may lead and a point between two digits.
        const unsigned digits = bits(InRange(v, '0', '9'));
        const unsigned others = in_value & ~digits & ~(size != 0 && data[0] == '-' ? 1u : 0u);
        const bool point = others != 0 && (others & (others - 1)) == 0 &&
                           (bits(Equal(v, '.')) & others) != 0 && (digits & others >> 1) != 0 &&
                           (digits & others << 1) != 0;
        return {true, digits != 0 && others == 0, point};
      }
    }
  }
#else
  (void)readable_begin;
  (void)readable_end;
#endif
  return ShapeOfBytes(data, size);
}

}  // namespace detail
}  // namespace conversion
