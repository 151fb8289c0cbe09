#include "conversion/text/byte_scan.h"

#include <bit>
#include <cstring>

#include "conversion/text/simd.h"

namespace conversion::detail {
namespace {

// Any processor: a byte at a time through the class table.
VTC_ALWAYS_INLINE BlockMasks ClassifyBytes(const char* bytes) {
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

#ifdef VTC_SSE2
// Every x86-64 processor: sixteen bytes at a time.
VTC_ALWAYS_INLINE BlockMasks ClassifySse2(const char* bytes) {
  BlockMasks masks{};
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const auto bits = [part](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * part);
    };
    const __m128i letter = InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    // '-', '.', '/', the digits and ':' are adjacent in ASCII; '/' is no name byte.
    const __m128i punct_digit = _mm_andnot_si128(equal('/'), InRange(v, '-', ':'));
    masks.name |= bits(_mm_or_si128(_mm_or_si128(letter, punct_digit), equal('_')));
    masks.blank |= bits(_mm_or_si128(equal(' '), equal('\t')));
    masks.equals |= bits(equal('='));
    masks.double_quote |= bits(equal('"'));
    masks.single_quote |= bits(equal('\''));
  }
  return masks;
}
#endif

#ifdef VTC_AVX2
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

#ifdef VTC_SSE2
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

#ifdef VTC_AVX2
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
VTC_ALWAYS_INLINE void ClassifyLineWith(std::string_view text, BlockMasks* blocks) {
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

#ifdef VTC_SSE2
void ClassifyLineSse2(std::string_view text, BlockMasks* blocks) {
  ClassifyLineWith<ClassifySse2>(text, blocks);
}
#endif

#ifdef VTC_AVX2
// Flattened, so that the block classifier is inlined after the line loop is.
__attribute__((target("avx2"), flatten)) void ClassifyLineAvx2(std::string_view text,
                                                               BlockMasks* blocks) {
  ClassifyLineWith<ClassifyAvx2>(text, blocks);
}
#endif

// Script text, any processor: a byte at a time.
void ClassifyScriptBytes(const char* bytes, bool every_class, ScriptMasks& masks) {
  masks.events = 0;
  if (every_class) masks.comma = masks.digit = masks.dot = masks.sign = masks.blank = 0;
  for (unsigned i = 0; i < 64; ++i) {
    const char c = bytes[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (std::string_view("()/\"'[]{}\n\r").find(c) != std::string_view::npos) masks.events |= bit;
    if (!every_class) continue;
    if (c == ',') masks.comma |= bit;
    if (c >= '0' && c <= '9') masks.digit |= bit;
    if (c == '.') masks.dot |= bit;
    if (c == '+' || c == '-') masks.sign |= bit;
    if (c == ' ' || c == '\t') masks.blank |= bit;
  }
}

#ifdef VTC_SSE2
// Every x86-64 processor: sixteen bytes at a time.
void ClassifyScriptSse2(const char* bytes, bool every_class, ScriptMasks& masks) {
  masks.events = 0;
  if (every_class) masks.comma = masks.digit = masks.dot = masks.sign = masks.blank = 0;
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const auto bits = [part](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * part);
    };
    // Setting bit 0x20 folds '[' onto '{' and ']' onto '}'.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                          _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
    const __m128i parentheses = _mm_or_si128(equal('('), equal(')'));
    const __m128i marks = _mm_or_si128(equal('/'), _mm_or_si128(equal('"'), equal('\'')));
    const __m128i breaks = _mm_or_si128(equal('\n'), equal('\r'));
    masks.events |=
        bits(_mm_or_si128(_mm_or_si128(brackets, parentheses), _mm_or_si128(marks, breaks)));
    if (!every_class) continue;
    masks.comma |= bits(equal(','));
    masks.digit |= bits(InRange(v, '0', '9'));
    masks.dot |= bits(equal('.'));
    masks.sign |= bits(_mm_or_si128(equal('+'), equal('-')));
    masks.blank |= bits(_mm_or_si128(equal(' '), equal('\t')));
  }
}
#endif

#ifdef VTC_AVX2
// Processors with AVX2: 32 bytes at a time, each byte's classes found by a table lookup on each
// half of it, the classes a byte is in being the bits that its low half's entry and its high
// half's entry share.
enum ScriptNibbleClass : std::uint8_t {
  kMarks = 1 << 0,     // high half 2: " ' ( ) /
  kBrackets = 1 << 1,  // high half 5 or 7: [ ] { }
  kBreaks = 1 << 2,    // high half 0: LF CR
  kComma = 1 << 3,
  kDigit = 1 << 4,
  kDot = 1 << 5,
  kSign = 1 << 6,
  kSpace = 1 << 7,  // a tab, of high half 0 too, is found by comparison
};

__attribute__((target("avx2"))) void ClassifyScriptAvx2(const char* bytes, bool every_class,
                                                        ScriptMasks& masks) {
  // Entries by low half: 0 ' ', 2 '"', 7 '\'', 8 '(', 9 ')', A LF, B '+' '[' '{', C ',',
  // D CR '-' ']' '}', E '.', F '/'; and the digits 0 to 9.
  const __m256i low_table = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(static_cast<char>(kDigit | kSpace), kDigit, kDigit | kMarks, kDigit, kDigit,
                    kDigit, kDigit, kDigit | kMarks, kDigit | kMarks, kDigit | kMarks, kBreaks,
                    kBrackets | kSign, kComma, kBreaks | kBrackets | kSign, kDot, kMarks));
  const __m256i high_table = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(kBreaks, 0, static_cast<char>(kMarks | kComma | kDot | kSign | kSpace), kDigit,
                    0, kBrackets, 0, kBrackets, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  masks.events = 0;
  if (every_class) masks.comma = masks.digit = masks.dot = masks.sign = masks.blank = 0;
  for (unsigned part = 0; part < 2; ++part) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
    const __m256i classes = _mm256_and_si256(
        _mm256_shuffle_epi8(low_table, _mm256_and_si256(v, nibble)),
        _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    // A class's bit moved to the top of its byte, where the byte's mask bit is taken from.
    // (Within each 16-bit lane, the shift moves no bit of one byte to the top of the other.)
    // Lambdas would not inherit this function's target, so each class is written out.
    const unsigned shift = 32 * part;
#define VTC_SCRIPT_CLASS(mask, top) \
  mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(top))} << shift
    VTC_SCRIPT_CLASS(masks.events, _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(classes, 7),
                                                                   _mm256_slli_epi16(classes, 6)),
                                                   _mm256_slli_epi16(classes, 5)));
    if (!every_class) continue;
    VTC_SCRIPT_CLASS(masks.comma, _mm256_slli_epi16(classes, 4));
    VTC_SCRIPT_CLASS(masks.digit, _mm256_slli_epi16(classes, 3));
    VTC_SCRIPT_CLASS(masks.dot, _mm256_slli_epi16(classes, 2));
    VTC_SCRIPT_CLASS(masks.sign, _mm256_slli_epi16(classes, 1));
    VTC_SCRIPT_CLASS(masks.blank,
                     _mm256_or_si256(classes, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))));
#undef VTC_SCRIPT_CLASS
  }
}
#endif

#ifdef VTC_SSE2
#define VTC_IF_SSE2(way) way
#else
#define VTC_IF_SSE2(way) nullptr
#endif
#ifdef VTC_AVX2
#define VTC_IF_AVX2(way) (__builtin_cpu_supports("avx2") ? way : nullptr)
#else
#define VTC_IF_AVX2(way) nullptr
#endif

// The ways of doing one thing that this processor has: `any` first, then those it can run of
// the SSE2 and AVX2 ones (nullptr where they are not built), the fastest last.
template <class Way>
std::vector<Way> Available(Way any, Way sse2, Way avx2) {
  std::vector<Way> ways = {any};
  for (const Way way : {sse2, avx2}) {
    if (way != nullptr) ways.push_back(way);
  }
  return ways;
}

}  // namespace

std::vector<ScriptClassifier> ScriptClassifiers() {
  return Available<ScriptClassifier>(ClassifyScriptBytes, VTC_IF_SSE2(ClassifyScriptSse2),
                                     VTC_IF_AVX2(ClassifyScriptAvx2));
}

std::vector<FourByteFinder> FourByteFinders() {
  return Available<FourByteFinder>(FindFourBytes, VTC_IF_SSE2(FindFourBytesSse2),
                                   VTC_IF_AVX2(FindFourBytesAvx2));
}

std::vector<LineClassifier> LineClassifiers() {
  return Available<LineClassifier>(ClassifyLineBytes, VTC_IF_SSE2(ClassifyLineSse2),
                                   VTC_IF_AVX2(ClassifyLineAvx2));
}

}  // namespace conversion::detail
