#include "byte_scan.h"

#include <bit>
#include <cstring>

// SSE2 is on every x86-64 processor; Emscripten offers its intrinsics over WebAssembly's SIMD.
#if defined(__x86_64__) || defined(_M_X64) || (defined(__EMSCRIPTEN__) && defined(__SSE2__))
#define VTC_HAVE_SSE2 1
#endif
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#elif defined(VTC_HAVE_SSE2)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define VTC_ALWAYS_INLINE [[gnu::always_inline]]
#else
#define VTC_ALWAYS_INLINE
#endif

namespace conversion::detail {
namespace {

// Any processor: a byte at a time through the class table.
VTC_ALWAYS_INLINE inline BlockMasks ClassifyBytes(const char* bytes) {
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

#ifdef VTC_HAVE_SSE2
// Every x86-64 processor: sixteen bytes at a time.
VTC_ALWAYS_INLINE inline BlockMasks ClassifySse2(const char* bytes) {
  // Bytes of v within [low, high], compared as unsigned.
  const auto in_range = [](__m128i v, unsigned char low, unsigned char high) {
    const auto biased = [](int c) { return _mm_set1_epi8(static_cast<char>(c - 128)); };
    return _mm_cmplt_epi8(_mm_sub_epi8(v, biased(low)), biased(high - low + 1));
  };
  BlockMasks masks{};
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const auto bits = [part](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * part);
    };
    const __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    // '-', '.', '/', the digits and ':' are adjacent in ASCII; '/' is no name byte.
    const __m128i punct_digit = _mm_andnot_si128(equal('/'), in_range(v, '-', ':'));
    masks.name |= bits(_mm_or_si128(_mm_or_si128(letter, punct_digit), equal('_')));
    masks.blank |= bits(_mm_or_si128(equal(' '), equal('\t')));
    masks.equals |= bits(equal('='));
    masks.double_quote |= bits(equal('"'));
    masks.single_quote |= bits(equal('\''));
  }
  return masks;
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define VTC_HAVE_AVX2 1
// Processors with AVX2: 32 bytes at a time, name bytes found by a table lookup on each half of
// a byte. A byte is a name byte where the bits of its low half's entry and its high half's
// entry meet; each bit stands for one high half and the low halves it allows there.
__attribute__((target("avx2"))) BlockMasks ClassifyAvx2(const char* bytes) {
  const __m256i low_table = _mm256_setr_epi8(
      // low half: 0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
      0x1A, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x04, 0x04, 0x05, 0x05,
      0x0C, 0x1A, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x04, 0x04, 0x05,
      0x05, 0x0C);
  const __m256i high_table = _mm256_setr_epi8(
      // high half: 0 1  2     3     4     5     6     7     8 .. F
      0, 0, 0x01, 0x02, 0x04, 0x08, 0x04, 0x10, 0, 0, 0, 0, 0, 0, 0, 0,  //
      0, 0, 0x01, 0x02, 0x04, 0x08, 0x04, 0x10, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  BlockMasks masks{};
  for (unsigned part = 0; part < 2; ++part) {
    // Lambdas would not inherit this function's target, so the steps are written out.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
    const __m256i low = _mm256_shuffle_epi8(low_table, _mm256_and_si256(v, nibble));
    const __m256i high =
        _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i not_name = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
    const __m256i blank = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
                                          _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t')));
    const unsigned shift = 32 * part;
    const auto bits = [](int mask) { return std::uint64_t{static_cast<std::uint32_t>(mask)}; };
    masks.name |= (~bits(_mm256_movemask_epi8(not_name)) & 0xFFFFFFFFu) << shift;
    masks.blank |= bits(_mm256_movemask_epi8(blank)) << shift;
    masks.equals |= bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('='))))
                    << shift;
    masks.double_quote |= bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))))
                          << shift;
    masks.single_quote |= bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\''))))
                          << shift;
  }
  return masks;
}
#endif

// Finds `four` a place at a time.
std::size_t FindFourBytes(const char* text, std::size_t size, std::size_t from, const char* four) {
  std::uint32_t wanted;
  std::memcpy(&wanted, four, 4);
  for (std::size_t at = from; at + 4 <= size; ++at) {
    std::uint32_t here;
    std::memcpy(&here, text + at, 4);
    if (here == wanted) return at;
  }
  return size;
}

#ifdef VTC_HAVE_SSE2
// Sixteen places at a time: each of the four bytes is compared at its own offset.
std::size_t FindFourBytesSse2(const char* text, std::size_t size, std::size_t from,
                              const char* four) {
  std::size_t at = from;
  const auto load = [text](std::size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset));
  };
  const auto equal = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  for (; at + 16 + 3 <= size; at += 16) {
    const __m128i hits =
        _mm_and_si128(_mm_and_si128(equal(load(at), four[0]), equal(load(at + 1), four[1])),
                      _mm_and_si128(equal(load(at + 2), four[2]), equal(load(at + 3), four[3])));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0)
      return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
  return FindFourBytes(text, size, at, four);
}
#endif

#ifdef VTC_HAVE_AVX2
__attribute__((target("avx2"))) std::size_t FindFourBytesAvx2(const char* text, std::size_t size,
                                                              std::size_t from, const char* four) {
  std::size_t at = from;
  const __m256i first = _mm256_set1_epi8(four[0]);
  const __m256i second = _mm256_set1_epi8(four[1]);
  const __m256i third = _mm256_set1_epi8(four[2]);
  const __m256i fourth = _mm256_set1_epi8(four[3]);
  for (; at + 32 + 3 <= size; at += 32) {
    const auto* p = reinterpret_cast<const __m256i*>(text + at);
    const __m256i hits = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(p), first),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 1)),
                              second)),
        _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 2)),
                              third),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 3)),
                              fourth)));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
  }
  // The rest sixteen places at a time, still in this function's encoding: calling the SSE2
  // version from here would switch vector states, which costs more than the search.
  for (; at + 16 + 3 <= size; at += 16) {
    const __m128i hits = _mm_and_si128(
        _mm_and_si128(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)),
                           _mm256_castsi256_si128(first)),
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 1)),
                           _mm256_castsi256_si128(second))),
        _mm_and_si128(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 2)),
                           _mm256_castsi256_si128(third)),
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 3)),
                           _mm256_castsi256_si128(fourth))));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
  }
  std::uint32_t wanted;
  std::memcpy(&wanted, four, 4);
  for (; at + 4 <= size; ++at) {
    std::uint32_t here;
    std::memcpy(&here, text + at, 4);
    if (here == wanted) return at;
  }
  return size;
}
#endif

// A whole line, a block at a time; forced inline so that each processor's block classifier is
// inlined too, in a function compiled for that processor.
template <BlockMasks (*kClassify)(const char*)>
VTC_ALWAYS_INLINE inline void ClassifyLineWith(std::string_view text, BlockMasks* blocks) {
  const std::size_t size = text.size();
  std::size_t start = 0;
  for (; start + 64 <= size; start += 64) *blocks++ = kClassify(text.data() + start);
  const std::size_t count = size - start;
  if (count == 0) return;
  if (size >= 64) {
    // The last 64 bytes of the line, shifted so that bit 0 is the block's first byte.
    const BlockMasks tail = kClassify(text.data() + size - 64);
    const auto drop = static_cast<unsigned>(64 - count);
    *blocks = {tail.name >> drop, tail.blank >> drop, tail.equals >> drop,
               tail.double_quote >> drop, tail.single_quote >> drop};
  } else {
    char padded[64] = {};  // NUL is in none of the classes
    std::memcpy(padded, text.data(), size);
    *blocks = kClassify(padded);
  }
}

void ClassifyLineBytes(std::string_view text, BlockMasks* blocks) {
  ClassifyLineWith<ClassifyBytes>(text, blocks);
}

#ifdef VTC_HAVE_SSE2
void ClassifyLineSse2(std::string_view text, BlockMasks* blocks) {
  ClassifyLineWith<ClassifySse2>(text, blocks);
}
#endif

#ifdef VTC_HAVE_AVX2
// Flattened, so that the block classifier is inlined after the line loop is.
__attribute__((target("avx2"), flatten)) void ClassifyLineAvx2(std::string_view text,
                                                               BlockMasks* blocks) {
  ClassifyLineWith<ClassifyAvx2>(text, blocks);
}
#endif

// Script text. A line is classified in parts of a vector's width; the last part is read as the
// line's last bytes, its masks shifted so that they start at the part, or, in a line shorter
// than one part, from a copy padded with NUL, which is in no class.
// The masks of a line as 64-bit words, class by class in ScriptMasks order, before they are put
// together: shifts of 128 bits by a varying amount cost several instructions each.
struct ScriptWords {
  std::uint64_t classes[6][2];
};

template <std::size_t kPart, class ClassifyPart>
VTC_ALWAYS_INLINE inline void ClassifyScriptParts(std::string_view line, bool every_class,
                                                  ScriptMasks& masks, ClassifyPart classify) {
  const std::size_t size = line.size();
  ScriptWords words{};
  if (size < kPart) {
    char padded[kPart] = {};
    std::memcpy(padded, line.data(), size);
    classify(padded, every_class, 0, 0, words);
  } else {
    // A loop of a few rounds, which the compiler unrolls, so that each part's place is known.
    for (std::size_t part = 0; part < kLineBitsSize / kPart; ++part) {
      const std::size_t at = part * kPart;
      if (at >= size) break;
      if (at + kPart <= size) {
        classify(line.data() + at, every_class, 0, at, words);
      } else {
        classify(line.data() + size - kPart, every_class,
                 static_cast<unsigned>(kPart - (size - at)), at, words);
      }
    }
  }
  const auto join = [&words](std::size_t k) {
    return static_cast<LineBits>(words.classes[k][1]) << 64 | words.classes[k][0];
  };
  masks.structure = join(0);
  if (!every_class) return;
  masks.comma = join(1);
  masks.digit = join(2);
  masks.dot = join(3);
  masks.sign = join(4);
  masks.blank = join(5);
}

// Adds the bits of class `k` of one part, `drop` of them left out at its start, at `at`.
VTC_ALWAYS_INLINE inline void AddScriptBits(ScriptWords& words, std::size_t k, std::uint64_t bits,
                                            unsigned drop, std::size_t at) {
  words.classes[k][at / 64] |= (bits >> drop) << (at % 64);
}

// Any processor: a byte at a time.
void ClassifyScriptBytes(std::string_view line, bool every_class, ScriptMasks& masks) {
  ClassifyScriptParts<1>(
      line, every_class, masks,
      [](const char* bytes, bool every, unsigned, std::size_t at, ScriptWords& words) {
        const char c = *bytes;
        const auto set = [at, &words](std::size_t k, bool is) {
          AddScriptBits(words, k, is ? 1 : 0, 0, at);
        };
        set(0, std::string_view("()/\"'[]{}").find(c) != std::string_view::npos);
        if (!every) return;
        set(1, c == ',');
        set(2, c >= '0' && c <= '9');
        set(3, c == '.');
        set(4, c == '+' || c == '-');
        set(5, c == ' ' || c == '\t');
      });
}

std::uint64_t ClassifyScriptBlockBytes(const char* bytes) {
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i) {
    if (std::string_view("()/\"'[]{}\n\r").find(bytes[i]) != std::string_view::npos) {
      bits |= std::uint64_t{1} << i;
    }
  }
  return bits;
}

#ifdef VTC_HAVE_SSE2
std::uint64_t ClassifyScriptBlockSse2(const char* bytes) {
  std::uint64_t bits = 0;
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                          _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
    const __m128i parentheses = _mm_or_si128(equal('('), equal(')'));
    const __m128i marks = _mm_or_si128(equal('/'), _mm_or_si128(equal('"'), equal('\'')));
    const __m128i breaks = _mm_or_si128(equal('\n'), equal('\r'));
    const __m128i all =
        _mm_or_si128(_mm_or_si128(brackets, parentheses), _mm_or_si128(marks, breaks));
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(all))} << (16 * part);
  }
  return bits;
}

// Every x86-64 processor: sixteen bytes at a time.
void ClassifyScriptSse2(std::string_view line, bool every_class, ScriptMasks& masks) {
  ClassifyScriptParts<16>(
      line, every_class, masks,
      [](const char* bytes, bool every, unsigned drop, std::size_t at, ScriptWords& words) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const auto add = [drop, at, &words](std::size_t k, __m128i bits) {
          AddScriptBits(words, k, static_cast<std::uint16_t>(_mm_movemask_epi8(bits)), drop, at);
        };
        // Setting bit 0x20 folds '[' onto '{' and ']' onto '}'.
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
        const __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                              _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
        const __m128i parentheses = _mm_or_si128(equal('('), equal(')'));
        const __m128i marks = _mm_or_si128(equal('/'), _mm_or_si128(equal('"'), equal('\'')));
        add(0, _mm_or_si128(brackets, _mm_or_si128(parentheses, marks)));
        if (!every) return;
        const auto biased = [](int c) { return _mm_set1_epi8(static_cast<char>(c - 128)); };
        add(1, equal(','));
        add(2, _mm_cmplt_epi8(_mm_sub_epi8(v, biased('0')), biased(10)));
        add(3, equal('.'));
        add(4, _mm_or_si128(equal('+'), equal('-')));
        add(5, _mm_or_si128(equal(' '), equal('\t')));
      });
}
#endif

#ifdef VTC_HAVE_AVX2
// Processors with AVX2: 32 bytes at a time, each byte's classes found by a table lookup on each
// half of it, the classes a byte is in being the bits that its low half's entry and its high
// half's entry share.
enum ScriptNibbleClass : std::uint8_t {
  kMarks = 1 << 0,     // high half 2: " ' ( ) /
  kBrackets = 1 << 1,  // high half 5 or 7: [ ] { }
  kComma = 1 << 2,
  kDigit = 1 << 3,
  kDot = 1 << 4,
  kSign = 1 << 5,
  kSpace = 1 << 6,
  kTab = 1 << 7,
};

__attribute__((target("avx2"))) inline void ClassifyScriptPartAvx2(const char* bytes, bool every,
                                                                   unsigned drop, std::size_t at,
                                                                   ScriptWords& words) {
  // Entries by low half: 0 ' ', 2 '"', 7 '\'', 8 '(', 9 ')' or tab, B '+' '[' '{',
  // C ',', D '-' ']' '}', E '.', F '/'; the digits 0 to 9.
  const __m256i low_table = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(static_cast<char>(kDigit | kSpace), kDigit, static_cast<char>(kDigit | kMarks),
                    kDigit, kDigit, kDigit, kDigit, static_cast<char>(kDigit | kMarks),
                    static_cast<char>(kDigit | kMarks), static_cast<char>(kDigit | kMarks | kTab),
                    0, kBrackets | kSign, kComma, kBrackets | kSign, kDot, kMarks));
  const __m256i high_table = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(static_cast<char>(kTab), 0, kMarks | kComma | kDot | kSign | kSpace, kDigit, 0,
                    kBrackets, 0, kBrackets, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i classes = _mm256_and_si256(
      _mm256_shuffle_epi8(low_table, _mm256_and_si256(v, nibble)),
      _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
  // A class's bit moved to the top of its byte, where the byte's mask bit is taken from. (Within
  // each 16-bit lane, the shift moves no bit of one byte to the top of the other.) Lambdas would
  // not inherit this function's target, so each class is written out.
#define VTC_SCRIPT_CLASS(k, top) \
  AddScriptBits(words, k, static_cast<std::uint32_t>(_mm256_movemask_epi8(top)), drop, at)
  VTC_SCRIPT_CLASS(0,
                   _mm256_or_si256(_mm256_slli_epi16(classes, 7), _mm256_slli_epi16(classes, 6)));
  if (!every) return;
  VTC_SCRIPT_CLASS(1, _mm256_slli_epi16(classes, 5));
  VTC_SCRIPT_CLASS(2, _mm256_slli_epi16(classes, 4));
  VTC_SCRIPT_CLASS(3, _mm256_slli_epi16(classes, 3));
  VTC_SCRIPT_CLASS(4, _mm256_slli_epi16(classes, 2));
  VTC_SCRIPT_CLASS(5, _mm256_or_si256(classes, _mm256_slli_epi16(classes, 1)));
#undef VTC_SCRIPT_CLASS
}

__attribute__((target("avx2"))) std::uint64_t ClassifyScriptBlockAvx2(const char* bytes) {
  // The tables of ClassifyScriptPartAvx2 for what opens or closes, with line breaks (LF is 0x0A,
  // CR 0x0D, both of high half 0) in kTab's place.
  const __m256i low_table = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 0, kMarks, 0, 0, 0, 0, kMarks, kMarks, kMarks, static_cast<char>(kTab),
                    kBrackets, 0, static_cast<char>(kBrackets | kTab), 0, kMarks));
  const __m256i high_table = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      static_cast<char>(kTab), 0, kMarks, 0, 0, kBrackets, 0, kBrackets, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  std::uint64_t bits = 0;
  for (unsigned part = 0; part < 2; ++part) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
    const __m256i classes = _mm256_and_si256(
        _mm256_shuffle_epi8(low_table, _mm256_and_si256(v, nibble)),
        _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    const auto none = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
    bits |= std::uint64_t{~none} << (32 * part);
  }
  return bits;
}

__attribute__((target("avx2"), flatten)) void ClassifyScriptAvx2(std::string_view line,
                                                                 bool every_class,
                                                                 ScriptMasks& masks) {
  ClassifyScriptParts<32>(line, every_class, masks, ClassifyScriptPartAvx2);
}
#endif

}  // namespace

std::vector<ScriptClassifier> ScriptClassifiers() {
  std::vector<ScriptClassifier> classifiers = {ClassifyScriptBytes};
#ifdef VTC_HAVE_SSE2
  classifiers.push_back(ClassifyScriptSse2);
#endif
#ifdef VTC_HAVE_AVX2
  if (__builtin_cpu_supports("avx2")) classifiers.push_back(ClassifyScriptAvx2);
#endif
  return classifiers;
}

std::vector<ScriptBlockClassifier> ScriptBlockClassifiers() {
  std::vector<ScriptBlockClassifier> classifiers = {ClassifyScriptBlockBytes};
#ifdef VTC_HAVE_SSE2
  classifiers.push_back(ClassifyScriptBlockSse2);
#endif
#ifdef VTC_HAVE_AVX2
  if (__builtin_cpu_supports("avx2")) classifiers.push_back(ClassifyScriptBlockAvx2);
#endif
  return classifiers;
}

std::vector<FourByteFinder> FourByteFinders() {
  std::vector<FourByteFinder> finders = {FindFourBytes};
#ifdef VTC_HAVE_SSE2
  finders.push_back(FindFourBytesSse2);
#endif
#ifdef VTC_HAVE_AVX2
  if (__builtin_cpu_supports("avx2")) finders.push_back(FindFourBytesAvx2);
#endif
  return finders;
}

std::vector<LineClassifier> LineClassifiers() {
  std::vector<LineClassifier> classifiers = {ClassifyLineBytes};
#ifdef VTC_HAVE_SSE2
  classifiers.push_back(ClassifyLineSse2);
#endif
#ifdef VTC_HAVE_AVX2
  if (__builtin_cpu_supports("avx2")) classifiers.push_back(ClassifyLineAvx2);
#endif
  return classifiers;
}

}  // namespace conversion::detail
