// What a value copied from a map may hold where a call line takes it, and how a whole number is
// written where the game reads a number with a fraction.
#pragma once

#include <array>
#include <bit>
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
};

constexpr std::array<std::uint8_t, 256> MakeValueBytes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kSafeByte;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kSafeByte;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kSafeByte | kDigitByte;
  for (int c = 0x80; c <= 0xFF; ++c) classes[static_cast<std::size_t>(c)] = kSafeByte;
  for (char c : {' ', '\t', '.', '_'}) classes[static_cast<unsigned char>(c)] = kSafeByte;
  for (char c : {'+', '-'}) classes[static_cast<unsigned char>(c)] = kSafeByte;
  return classes;
}
inline constexpr std::array<std::uint8_t, 256> kValueBytes = MakeValueBytes();

// Whether a value is already a number as the compiler reads it exactly, so that it is copied as
// it stands: "-" or nothing, then digits (an integer), and then perhaps '.' and digits (a
// decimal).
struct NumberShape {
  // Kept as whole words: a pair of bytes in one register costs a merge to read.
  std::uint32_t integer;
  std::uint32_t decimal;
};

// NumberShape of data[0, size), a byte at a time.
inline NumberShape NumberShapeOfBytes(const char* data, std::size_t size) {
  std::size_t digits = 0;
  std::size_t points = 0;
  std::size_t point = 0;
  bool other = false;  // a byte that no plain number holds where it stands
  for (std::size_t i = 0; i < size; ++i) {
    if ((kValueBytes[static_cast<unsigned char>(data[i])] & kDigitByte) != 0) {
      ++digits;
    } else if (data[i] == '.') {
      ++points;
      point = i;
    } else if (!(i == 0 && data[i] == '-')) {
      other = true;
    }
  }
  const std::size_t sign = size != 0 && data[0] == '-' ? 1 : 0;
  // A point with a digit on either side.
  return {!other && points == 0 && digits != 0,
          static_cast<std::uint32_t>(!other && points == 1 && point > sign && point + 1 < size)};
}

// The same, for data[0, size) within [readable_begin, readable_end), any of whose bytes may be
// read. Inline, for the conversion's every value: a short value that 16 readable bytes from its
// start or up to its end hold is looked at in one load; any other is looked at a byte at a time.
VTC_ALWAYS_INLINE NumberShape NumberShapeOf(const char* data, std::size_t size,
                                            const char* readable_begin, const char* readable_end) {
#ifdef VTC_SSE2
  if (size <= 16 && size != 0) {
    // Bit i of a mask from the load, shifted right by `drop`, stands for byte i of the value.
    const char* load = data;
    unsigned drop = 0;
    if (readable_end - data < 16) {
      load = data + size - 16;
      drop = static_cast<unsigned>(16 - size);
    }
    if (readable_end - data >= 16 || data + size - readable_begin >= 16) {
      const __m128i v = Load16(load);
      const unsigned in_value = (1u << size) - 1;
      const auto bits = [drop, in_value](__m128i mask) { return Bits(mask) >> drop & in_value; };
      const unsigned digits = bits(InRange(v, '0', '9'));
      // Digits alone, the usual whole number, are told at once.
      if (digits == in_value) return {1, 0};
      const unsigned points = bits(Equal(v, '.'));
      const unsigned minus = data[0] == '-' ? 1u : 0u;
      // Digits and a leading '-' alone, or with one point between two digits.
      const std::uint32_t only_digits = ((digits | minus) == in_value) & (digits != 0);
      const std::uint32_t decimal = ((digits | minus | points) == in_value) &
                                    ((points & (points - 1)) == 0) &
                                    ((digits & points >> 1) != 0) & ((digits & points << 1) != 0);
      return {only_digits, decimal};
    }
  }
#else
  (void)readable_begin;
  (void)readable_end;
#endif
  return NumberShapeOfBytes(data, size);
}

}  // namespace detail
}  // namespace conversion
