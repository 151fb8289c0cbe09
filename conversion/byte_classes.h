// Byte classes of a map line, byte by byte and as bit masks over 64 bytes at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VTC_HAVE_SSE2 1
#endif

namespace conversion::detail {

enum ByteClass : std::uint8_t {
  kName = 1 << 0,   // letters, digits, '_', '-', '.' and ':'
  kBlank = 1 << 1,  // blank and tab
};

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kName;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kName;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kName;
  for (char c : {'_', '-', '.', ':'}) classes[static_cast<unsigned char>(c)] = kName;
  classes[' '] = kBlank;
  classes['\t'] = kBlank;
  return classes;
}

inline constexpr std::array<std::uint8_t, 256> kByteClasses = MakeByteClasses();

inline bool Is(char c, ByteClass byte_class) {
  return (kByteClasses[static_cast<unsigned char>(c)] & byte_class) != 0;
}

// The classes of 64 bytes, bit i for byte i.
struct BlockMasks {
  std::uint64_t name;
  std::uint64_t blank;
  std::uint64_t equals;
  std::uint64_t double_quote;
  std::uint64_t single_quote;
};

// Classifies bytes[0, 64).
#ifdef VTC_HAVE_SSE2
namespace sse2 {

// Bytes of v within [low, high], compared as unsigned.
inline __m128i InRange(__m128i v, unsigned char low, unsigned char high) {
  const auto biased = [](int c) { return _mm_set1_epi8(static_cast<char>(c - 128)); };
  return _mm_cmplt_epi8(_mm_sub_epi8(v, biased(low)), biased(high - low + 1));
}

inline std::uint64_t Bits(__m128i m, unsigned part) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * part);
}

}  // namespace sse2

inline BlockMasks ClassifyBlock(const char* bytes) {
  BlockMasks masks{};
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i letter = sse2::InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    // '-', '.', '/', the digits and ':' are adjacent in ASCII; '/' is no name byte.
    const __m128i punct_digit = _mm_andnot_si128(equal('/'), sse2::InRange(v, '-', ':'));
    masks.name |= sse2::Bits(_mm_or_si128(_mm_or_si128(letter, punct_digit), equal('_')), part);
    masks.blank |= sse2::Bits(_mm_or_si128(equal(' '), equal('\t')), part);
    masks.equals |= sse2::Bits(equal('='), part);
    masks.double_quote |= sse2::Bits(equal('"'), part);
    masks.single_quote |= sse2::Bits(equal('\''), part);
  }
  return masks;
}
#else
inline BlockMasks ClassifyBlock(const char* bytes) {
  BlockMasks masks{};
  for (unsigned i = 0; i < 64; ++i) {
    const char c = bytes[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (Is(c, kName)) masks.name |= bit;
    if (Is(c, kBlank)) masks.blank |= bit;
    if (c == '=') masks.equals |= bit;
    if (c == '"') masks.double_quote |= bit;
    if (c == '\'') masks.single_quote |= bit;
  }
  return masks;
}
#endif

}  // namespace conversion::detail
