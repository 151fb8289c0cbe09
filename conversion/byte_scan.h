// Byte classes of a map line and of a script line, byte by byte and as bit masks over 64 bytes
// at a time, and the one substring search the conversion needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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

// A bit for each byte of a line of script text of at most 128 bytes, bit i for byte i.
__extension__ typedef unsigned __int128 LineBits;
inline constexpr std::size_t kLineBitsSize = 128;

// The classes of a line of script text that tell, from a few positions, where its calls are and
// whether their arguments are plain numbers.
struct ScriptMasks {
  LineBits structure;  // ( ) / " ' [ ] { }: what opens or closes a call, comment or literal
  LineBits comma;
  LineBits digit;
  LineBits dot;
  LineBits sign;   // + and -
  LineBits blank;  // blank and tab
};

// Classifies `line`, at most kLineBitsSize bytes, into `masks`; with `every_class` false, only
// into `structure`, the others left as they are.
using ScriptClassifier = void (*)(std::string_view line, bool every_class, ScriptMasks& masks);

// The ways this processor has to classify script text, all giving the same masks; the last is
// the fastest.
std::vector<ScriptClassifier> ScriptClassifiers();

// The bytes of 64 bytes of script text that open or close a call, comment or literal (as in
// ScriptMasks::structure) or end a line (LF, CR), bit i for byte i.
using ScriptBlockClassifier = std::uint64_t (*)(const char* bytes);

// The ways this processor has to find them, all giving the same bits; the last is the fastest.
std::vector<ScriptBlockClassifier> ScriptBlockClassifiers();

// The first place at or after `from` where text[at, at + 4) equals four[0, 4), or `size`.
using FourByteFinder = std::size_t (*)(const char* text, std::size_t size, std::size_t from,
                                       const char* four);

// The ways this processor has to find four bytes, all giving the same places; the last is the
// fastest.
std::vector<FourByteFinder> FourByteFinders();

}  // namespace conversion::detail
