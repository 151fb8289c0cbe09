// Byte classes of a map line and of a script line, byte by byte and as bit masks over 64 bytes
// at a time, and the searches the conversion needs.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "conversion/text/simd.h"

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

// Classifies `text` into blocks[0, (size + 63) / 64); bytes past the text's end are in no class.
using LineClassifier = void (*)(std::string_view text, BlockMasks* blocks);

// The ways this processor has to classify a line, all giving the same masks; the last is the
// fastest.
std::vector<LineClassifier> LineClassifiers();

// The classes of 64 bytes of script text that tell, from a few positions, where lines and calls
// start and end and whether a call's arguments are plain numbers; bit i for byte i.
struct ScriptMasks {
  std::uint64_t events;  // what opens or closes a call, comment or literal: ( ) / " ' [ ] { },
                         // and the line breaks LF and CR
  std::uint64_t comma;
  std::uint64_t digit;
  std::uint64_t dot;
  std::uint64_t sign;   // + and -
  std::uint64_t blank;  // blank and tab
};

// Classifies 64 bytes into `masks`; with `every_class` false, only into `events`, the other
// masks left as they are.
using ScriptClassifier = void (*)(const char* bytes, bool every_class, ScriptMasks& masks);

// The ways this processor has to classify script text, all giving the same masks; the last is
// the fastest.
std::vector<ScriptClassifier> ScriptClassifiers();

// The first place at or after `from` where text[at, at + 4) equals four[0, 4), or `size`.
using FourByteFinder = std::size_t (*)(const char* text, std::size_t size, std::size_t from,
                                       const char* four);

// The ways this processor has to find four bytes, all giving the same places; the last is the
// fastest.
std::vector<FourByteFinder> FourByteFinders();

// The first place in [from, end) that holds `byte`, or `end`: the C library's search, but on
// WebAssembly, whose C library looks at four bytes at a time, sixteen at a time.
inline const char* FindByte(const char* from, const char* end, char byte) {
#ifdef VTC_WASM_SIMD
  const v128_t pattern = wasm_i8x16_splat(static_cast<std::int8_t>(byte));
  for (; end - from >= 16; from += 16) {
    const auto hits =
        static_cast<unsigned>(wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(from), pattern)));
    if (hits != 0) return from + std::countr_zero(hits);
  }
  while (from != end && *from != byte) ++from;
  return from;
#else
  const void* found = std::memchr(from, byte, static_cast<std::size_t>(end - from));
  return found != nullptr ? static_cast<const char*>(found) : end;
#endif
}

// The first place at or after `from` where `text` holds `byte`, or std::string_view::npos.
inline std::size_t FindByte(std::string_view text, std::size_t from, char byte) {
  if (from >= text.size()) return std::string_view::npos;
  const char* const found = FindByte(text.data() + from, text.data() + text.size(), byte);
  return found == text.data() + text.size() ? std::string_view::npos
                                            : static_cast<std::size_t>(found - text.data());
}

}  // namespace conversion::detail
