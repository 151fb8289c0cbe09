#include "script_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "byte_scan.h"
#include "for_each_index.h"
#include "pickup_model.h"
#include "script_calls.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace conversion {
namespace {

using detail::AttributeSource;
using detail::ForEachIndex;
using detail::kScriptCalls;
using detail::ScriptCall;

static_assert(std::tuple_size_v<EntryCounts> == std::size(detail::kRecordKinds));

enum ScriptByte : std::uint8_t {
  kWord = 1 << 0,     // may stand in a name: letters, digits, '_', '@'
  kSpecial = 1 << 1,  // starts a comment or literal, or nests or separates arguments
  kBlank = 1 << 2,
  kCallStart = 1 << 3,  // the first letter of a call's name
};

constexpr std::array<std::uint8_t, 256> MakeScriptBytes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kWord;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kWord;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kWord;
  classes['_'] = classes['@'] = kWord;
  for (char c : {'/', '"', '\'', '(', ')', '[', ']', '{', '}', ','}) {
    classes[static_cast<unsigned char>(c)] = kSpecial;
  }
  classes[' '] = classes['\t'] = kBlank;
  for (const ScriptCall& call : kScriptCalls) {
    classes[static_cast<unsigned char>(call.name[0])] |= kCallStart;
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kScriptBytes = MakeScriptBytes();

// The letters that start the call names, which the block scan below looks for.
static_assert(std::all_of(std::begin(kScriptCalls), std::end(kScriptCalls),
                          [](const ScriptCall& call) {
                            return call.name[0] == 'A' || call.name[0] == 'C' ||
                                   call.name[0] == 'R';
                          }));

#if defined(__x86_64__) || defined(_M_X64)
// Bit i is set where bytes[i], of bytes[0, 16 * parts), may be kSpecial or kCallStart: a few more
// bytes than those ('#', '&', 'Y', '_', 'y', DEL), which the scanner then passes over one at a
// time, so that the bytes of names and numbers between them are passed over many at a time.
// Without kCommas, commas are left out, as only a reader that takes arguments needs them.
template <bool kCommas>
std::uint64_t MayMatter(const char* bytes, std::size_t parts) {
  std::uint64_t may_matter = 0;
  for (std::size_t part = 0; part < parts; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto is = [](__m128i w, char c) { return _mm_cmpeq_epi8(w, _mm_set1_epi8(c)); };
    const auto masked = [v](char bits) { return _mm_and_si128(v, _mm_set1_epi8(bits)); };
    const auto with = [v](char bits) { return _mm_or_si128(v, _mm_set1_epi8(bits)); };
    const __m128i brackets = _mm_or_si128(is(with(1), ')'),                            // ( )
                                          is(masked(static_cast<char>(0xD9)), 0x59));  // [ ] { }
    const __m128i quotes = is(masked(static_cast<char>(0xFA)), '"');                   // " '
    const __m128i marks = kCommas ? _mm_or_si128(is(v, ','), is(v, '/')) : is(v, '/');
    const __m128i letters = _mm_or_si128(is(with(2), 'C'), is(v, 'R'));  // A C R
    const __m128i all = _mm_or_si128(_mm_or_si128(brackets, quotes), _mm_or_si128(marks, letters));
    may_matter |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(all))} << (16 * part);
  }
  return may_matter;
}
constexpr std::size_t kPart = 16;
constexpr std::size_t kBlock = 4 * kPart;
#endif

bool IsScript(char c, ScriptByte what) {
  return (kScriptBytes[static_cast<unsigned char>(c)] & what) != 0;
}

// The end of the word that goes on at text[at].
std::size_t WordEnd(std::string_view text, std::size_t at) {
#if defined(__x86_64__) || defined(_M_X64)
  // Bytes of v within [low, high], compared as unsigned.
  const auto in_range = [](__m128i v, char low, char high) {
    const auto biased = [](int c) { return _mm_set1_epi8(static_cast<char>(c - 128)); };
    return _mm_cmplt_epi8(_mm_sub_epi8(v, biased(low)), biased(high - low + 1));
  };
  for (; at + kPart <= text.size(); at += kPart) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i letters = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i marks =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('@')));
    const __m128i word = _mm_or_si128(_mm_or_si128(letters, in_range(v, '0', '9')), marks);
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(word)) & 0xFFFFu;
    if (other != 0) return at + static_cast<std::size_t>(std::countr_zero(other));
  }
#endif
  while (at < text.size() && IsScript(text[at], kWord)) ++at;
  return at;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsScript(text.front(), kBlank)) text.remove_prefix(1);
  while (!text.empty() && IsScript(text.back(), kBlank)) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The end of the digits that start text[at, …).
std::size_t DigitsEnd(std::string_view text, std::size_t at, bool (*digit)(char)) {
  while (at < text.size() && digit(text[at])) ++at;
  return at;
}

enum NumberKind { kNoNumber, kWholeNumber, kDecimalNumber };

// What kind of number `text` is as the language writes it: after an optional sign, decimal digits
// or "0x" and hexadecimal digits (a whole number), or decimal digits, a '.', digits and an optional
// exponent.
NumberKind NumberKindOf(std::string_view text) {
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

bool IsNumber(std::string_view text) { return NumberKindOf(text) != kNoNumber; }

// The value of a whole number, or nothing where it lies beyond 64 bits.
std::optional<std::int64_t> WholeValue(std::string_view text) {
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

bool IsName(std::string_view text) {
  if (text.empty() || IsDigit(text[0])) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return IsScript(c, kWord); });
}

// A number without the parentheses around it, if it is in some.
std::string_view WithoutParentheses(std::string_view text) {
  while (text.size() >= 2 && text.front() == '(' && text.back() == ')') [[unlikely]] {
      text = Trim(text.substr(1, text.size() - 2));
    }
  return text;
}

// The calls by the length of their names, each as its index + 1 (0 for none), so that a name is
// compared with one or two of them.
constexpr std::size_t kMostCallsOfOneLength = 2;
constexpr auto kCallsByLength = [] {
  std::array<std::array<std::uint8_t, kMostCallsOfOneLength>, detail::kLongestCallName + 1> table{};
  for (std::size_t i = 0; i < std::size(kScriptCalls); ++i) {
    auto& calls = table[kScriptCalls[i].name.size()];
    const auto free = std::find(calls.begin(), calls.end(), std::uint8_t{0});
    if (free == calls.end()) throw "too many call names of one length";
    *free = static_cast<std::uint8_t>(i + 1);
  }
  return table;
}();

// The call whose name is `name`, or nullptr.
const ScriptCall* CallNamed(std::string_view name) {
  if (name.size() < detail::kShortestCallName || name.size() > detail::kLongestCallName) {
    return nullptr;
  }
  for (const std::uint8_t index : kCallsByLength[name.size()]) {
    if (index != 0 && kScriptCalls[index - 1].name == name) return &kScriptCalls[index - 1];
  }
  return nullptr;
}

// The end of a literal whose text goes on at text[from]: after its closing quote, or the end of
// the line. `continued` tells whether a backslash at the very end carries it on to the next line.
std::size_t LiteralEnd(std::string_view text, std::size_t from, char quote, bool& continued) {
  continued = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      if (++i == text.size()) continued = true;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return text.size();
}

constexpr std::size_t kMaxArguments = 16;

// The last argument that any entry takes.
constexpr std::size_t kMaxReadArgument = [] {
  std::size_t last = 0;
  for (const auto& sources : detail::kEntrySources) {
    for (const AttributeSource& source : sources) {
      last = std::max<std::size_t>(last, source.argument + 1u);
    }
  }
  return last;
}();
static_assert(kMaxReadArgument <= kMaxArguments);

}  // namespace

// A call whose closing parenthesis has not come yet. Its arguments' text is a part of the
// outermost open call's, at offsets in that text.
struct ScriptReader::OpenCall {
  const ScriptCall* call = nullptr;
  std::size_t id = 0;  // ids go by where calls start, as the entries do
  std::size_t slot = 0;
  std::size_t line_index = 0;
  std::size_t depth = 0;   // the brackets open around its arguments, its own parenthesis counted
  std::size_t begin = 0;   // where its arguments start
  std::size_t commas = 0;  // at the call's own depth
  std::array<std::size_t, kMaxArguments> comma_at{};
};

struct ScriptReader::Slot {
  std::string entry;
  bool filled = false;
};

ScriptReader::ScriptReader() = default;
ScriptReader::ScriptReader(Skimming) : skimming_(true) {}
ScriptReader::ScriptReader(ByteByByte) : plain_lines_(false) {}
ScriptReader::~ScriptReader() = default;

bool ScriptReader::AtRest() const { return open_ == 0 && !in_comment_ && literal_ == 0; }

void ScriptReader::ReadLine(std::string_view line, std::string& out) {
  if (plain_lines_ && AtRest() && !line.empty() && ReadPlainLines(line, true, out) == line.size()) {
    return;
  }
  ReadLineByteByByte(line, out);
}

void ScriptReader::ReadLineByteByByte(std::string_view line, std::string& out) {
  std::size_t at = 0;
  if (literal_ != 0) {
    bool continued = false;
    at = LiteralEnd(line, 0, literal_, continued);
    if (!continued) literal_ = 0;
  } else if (in_comment_) {
    const std::size_t end = line.find("*/");
    if (end == std::string_view::npos) {
      ++line_index_;
      return;
    }
    in_comment_ = false;
    at = end + 2;
    from_ = at;
  } else {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '#') {
      ReadDirective(line.substr(first + 1));
      Scan<true, false>(line, first + 1, out);
      ++line_index_;
      return;
    }
  }
  if (literal_ == 0) {
    if (skimming_) {
      Scan<false, true>(line, at, out);
    } else {
      Scan<false, false>(line, at, out);
    }
  }
  // A line break stands as a blank in the arguments of the calls it runs through.
  if (open_ != 0 && !skimming_) {
    if (!in_comment_) CopyUpTo(line, line.size());
    copied_.push_back(' ');
    from_ = 0;
  }
  ++line_index_;
}

template <bool kDirective, bool kSkimming>
void ScriptReader::Scan(std::string_view line, std::size_t at, std::string& out) {
  const std::size_t size = line.size();
#if defined(__x86_64__) || defined(_M_X64)
  // The bytes that may matter in line[block_start, block_end), a bit each.
  std::uint64_t block = 0;
  std::size_t block_start = 0;
  std::size_t block_end = 0;
#endif
  while (at < size) {
#if defined(__x86_64__) || defined(_M_X64)
    if (at >= block_end) {
      const std::size_t left = size - at;
      if (left >= kBlock) {
        block = MayMatter<!kSkimming>(line.data() + at, kBlock / kPart);
        block_end = at + kBlock;
      } else {
        // The line's last bytes, padded with zeros, which matter to nothing.
        char last[kBlock] = {};
        std::memcpy(last, line.data() + at, left);
        block = MayMatter<!kSkimming>(last, (left + kPart - 1) / kPart);
        block_end = size;
      }
      block_start = at;
    }
    const std::uint64_t ahead = block >> (at - block_start);
    if (ahead == 0) {
      at = block_end;
      continue;
    }
    at += static_cast<std::size_t>(std::countr_zero(ahead));
#endif
    const char c = line[at];
    const std::uint8_t byte_class = kScriptBytes[static_cast<unsigned char>(c)];
    if ((byte_class & (kSpecial | kCallStart)) == 0) {
      ++at;
      continue;
    }
    if ((byte_class & kCallStart) != 0) {
      // A name counts only where it starts a word.
      if (kDirective || failure_ || (at != 0 && IsScript(line[at - 1], kWord))) {
        ++at;
        continue;
      }
      const std::size_t start = at;
      at = WordEnd(line, at);
      const ScriptCall* call = CallNamed(line.substr(start, at - start));
      if (call == nullptr) continue;
      std::size_t paren = at;
      while (paren < size && IsScript(line[paren], kBlank)) ++paren;
      if (paren < size && line[paren] == '(') {
        OpenCallAt(static_cast<std::size_t>(call - kScriptCalls), paren + 1);
        at = paren + 1;
      }
      continue;
    }
    switch (c) {
      case '/': {
        if (at + 1 >= size || (line[at + 1] != '/' && line[at + 1] != '*')) break;
        // A comment stands as one blank in the arguments of the open calls.
        const bool in_call = !kDirective && !kSkimming && open_ != 0;
        if (in_call) {
          CopyUpTo(line, at);
          copied_.push_back(' ');
        }
        if (line[at + 1] == '/') {
          if (in_call) from_ = size;
          return;
        }
        const std::size_t end = line.find("*/", at + 2);
        if (end == std::string_view::npos) {
          in_comment_ = true;
          return;
        }
        at = end + 2;
        if (in_call) from_ = at;
        continue;
      }
      case '"':
      case '\'': {
        bool continued = false;
        at = LiteralEnd(line, at + 1, c, continued);
        if (continued) literal_ = c;
        continue;
      }
      default:
        if (kDirective || open_ == 0) break;
        OpenCall& innermost = calls_[open_ - 1];
        if (c == '(' || c == '[' || c == '{') {
          ++depth_;
        } else if (c == ',') {
          if (!kSkimming && depth_ == innermost.depth) {
            if (innermost.commas < kMaxArguments) {
              innermost.comma_at[innermost.commas] = Offset(at);
            }
            ++innermost.commas;
          }
        } else if (depth_ > innermost.depth) {
          --depth_;
        } else if (c == ')') {
          CloseCall(line, at, out);
        }
        break;
    }
    ++at;
  }
}

void ScriptReader::OpenCallAt(std::size_t call, std::size_t after_paren) {
  if (open_ == 0) {
    copied_.clear();
    copying_ = false;
    from_ = after_paren;
    depth_ = 0;
  }
  ++depth_;  // its parenthesis
  if (open_ == calls_.size()) calls_.emplace_back();
  OpenCall& open = calls_[open_++];
  open.call = &kScriptCalls[call];
  open.id = ++counts_[open.call->kind];
  open.line_index = line_index_;
  open.depth = depth_;
  if (skimming_) return;  // it takes no arguments and writes no entry
  open.slot = slots_used_;
  open.begin = Offset(after_paren);
  open.commas = 0;
  if (slots_used_ == slots_.size()) slots_.emplace_back();
  slots_[slots_used_].entry.clear();
  slots_[slots_used_].filled = false;
  ++slots_used_;
}

namespace {

// Values of up to kShort bytes are moved as kShort bytes, so every value is kept with that many
// bytes after its start that may be read.
constexpr std::size_t kShort = 16;

constexpr std::array<char, kShort> Padded(std::string_view text) {
  if (text.size() > kShort) throw "a text too long to pad";
  std::array<char, kShort> padded{};
  for (std::size_t i = 0; i < text.size(); ++i) padded[i] = text[i];
  return padded;
}

// The fixed texts of an entry line of each kind: before the id, then before each attribute's
// value, then after the last.
// Each is kept in kBlock zero-padded bytes, so that it is copied in one move of a fixed size.
template <std::size_t kBlock>
struct BlockText {
  static constexpr std::size_t kCapacity = kBlock;
  constexpr void Append(std::string_view text) {
    if (size + text.size() > kBlock) throw "an entry's fixed text is too long";
    for (const char c : text) bytes[size++] = c;
  }

  char bytes[kBlock] = {};
  std::size_t size = 0;
};
struct EntryTexts {
  BlockText<64> head;
  std::array<BlockText<32>, detail::kMaxEntryAttributes> before;
  BlockText<32> tail;
};
constexpr std::size_t kSpare = 64;
// The longest call whose arguments are read as plain numbers from the masks of its bytes.
constexpr std::size_t kCallBytes = 128;

constexpr auto kEntryTexts = [] {
  std::array<EntryTexts, std::size(detail::kRecordKinds)> all{};
  for (std::size_t kind = 0; kind < all.size(); ++kind) {
    const std::string_view element = detail::kRecordKinds[kind].tag.substr(1);
    for (std::string_view text : {std::string_view("    <"), element, std::string_view(" id=\""),
                                  element, std::string_view(" (")}) {
      all[kind].head.Append(text);
    }
    const std::span<const std::string_view> names = detail::kEntryAttributes[kind];
    for (std::size_t i = 0; i < names.size(); ++i) {
      all[kind].before[i].Append(i == 0 ? ")\" " : "\" ");
      all[kind].before[i].Append(names[i]);
      all[kind].before[i].Append("=\"");
    }
    all[kind].tail.Append("\" />\n");
  }
  return all;
}();

// Copies up to 16 bytes in moves of a fixed size, which overlap where the text is shorter, with no
// call into the C library for a size known only now.
void CopyShort(char* to, std::string_view text) {
  const char* const from = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

// An error's message, made out of the way of the usual path.
[[gnu::noinline, gnu::cold]] std::string Joined(std::string_view before, std::string_view text,
                                                std::string_view after) {
  std::string message;
  message.reserve(before.size() + text.size() + after.size());
  message.append(before).append(text).append(after);
  return message;
}

// A palette number (1 to 3 decimal digits, at most 255) in plain decimal, its leading zeros
// left out; "" for text that is none. A view of `text`.
std::string_view PaletteNumber(std::string_view text) {
  if (text.empty() || text.size() > 3 || DigitsEnd(text, 0, IsDigit) != text.size() ||
      (text.size() == 3 && text > "255")) {
    return {};
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text;
}

// Entry lines appended to a string that grows a block of `block` bytes at a time, for many
// entries: its bytes past size() are room taken ahead, so that an entry is written without a
// resize of its own, which zeroes the bytes before they are written. The string ends at size()
// again when this goes.
class EntryOutput {
 public:
  // Small enough that the zeroed block is still in the first cache when it is written.
  static constexpr std::size_t kManyEntries = 1024;

  explicit EntryOutput(std::string& text, std::size_t block = 0)
      : text_(text), size_(text.size()), block_(block) {}
  ~EntryOutput() { text_.resize(size_); }
  EntryOutput(const EntryOutput&) = delete;
  EntryOutput& operator=(const EntryOutput&) = delete;

  // At least `bytes` bytes to write from size() on.
  [[gnu::always_inline]] char* Room(std::size_t bytes) {
    if (text_.size() - size_ < bytes) [[unlikely]] {
      Grow(bytes);
    }
    return text_.data() + size_;
  }
  // The first `bytes` bytes of the room are written.
  void Add(std::size_t bytes) { size_ += bytes; }
  std::size_t size() const { return size_; }
  // Takes back what was added after the first `size` bytes.
  void TakeBack(std::size_t size) { size_ = size; }

 private:
  [[gnu::noinline]] void Grow(std::size_t bytes) { text_.resize(size_ + bytes + block_); }

  std::string& text_;
  std::size_t size_;
  const std::size_t block_;
};

// What is known, when compiled, of the arguments that an entry takes.
enum class Known {
  kNothing,
  kPlainNumbers,        // each is a number as written, blanks trimmed
  kPlainNumbersInLine,  // the same, each with kShort bytes of the line after its start
};

// Appends the entry of call kScriptCalls[kCall], whose argument n, of `given`, is arguments(n),
// to `out`; or gives the message of the first argument, by place, that it cannot convert,
// appending nothing. `id` is the id's text, with kShort bytes after its start to read. Made for
// each call, so that the entry's attributes are known when compiled.
template <std::size_t kCall, Known kKnown, class Arguments>
std::optional<std::string> AppendEntryOf(const Arguments& arguments, std::size_t given,
                                         const ScriptConstants* constants, std::string_view id,
                                         std::string_view line, EntryOutput& out) {
  constexpr const ScriptCall& call = kScriptCalls[kCall];
  constexpr std::size_t kKind = call.kind;
  constexpr bool kPlainNumbers = kKnown != Known::kNothing;
  constexpr std::size_t kCount = detail::kEntryAttributes[kKind].size();
  std::size_t failed_at = SIZE_MAX;
  std::optional<std::string> message;
  const auto fail = [&](std::size_t argument, std::string_view before, std::string_view text,
                        std::string_view after) {
    if (argument < failed_at) {
      failed_at = argument;
      message = Joined(before, text, after);
    }
  };
  // The number argument `argument` stands for, or "" after a failure.
  const auto value = [&](std::size_t argument) -> std::string_view {
    const std::string_view written = arguments(argument);
    if constexpr (kPlainNumbers) {
      return written;
    } else {
      const std::string_view text = WithoutParentheses(written);
      if (IsNumber(text)) [[likely]] {
        return text;
      }
      if (constants != nullptr && IsName(text)) {
        const auto constant = constants->find(text);
        if (constant != constants->end()) return constant->second;
      }
      fail(argument, "'", written, "' is not a number");
      return {};
    }
  };
  // Values made here are kept with kShort bytes that may be read from their start.
  static constexpr auto kWorldText = Padded(call.world.text);
  static constexpr auto kInteriorText = Padded(call.interior.text);
  static constexpr auto kZeroText = Padded("0");
  const auto pair_value = [&](const detail::PairSource& source, const auto& text,
                              std::size_t argument) -> std::string_view {
    if (!source.from_argument || argument > given || arguments(argument) == "_") {
      return std::string_view(text.data(), source.text.size());
    }
    return value(argument);
  };

  // Left unset until each is made, as each is before it is read.
  const char* value_data[kCount];
  std::size_t value_size[kCount];
  const auto set_value = [&](std::size_t i, std::string_view text) {
    value_data[i] = text.data();
    value_size[i] = text.size();
  };
  char type[std::numeric_limits<std::int64_t>::digits10 + 2 + kShort];
  char colours[kShort];
  std::size_t skipped = kCount;  // an attribute left out
  ForEachIndex<kCount>([&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    constexpr AttributeSource source = detail::kEntrySources[kKind][i];
    if constexpr (source.what == AttributeSource::kArgument) {
      set_value(i, value(source.argument));
    } else if constexpr (source.what == AttributeSource::kPickupType) {
      const std::string_view model = value(source.argument);
      if (model.empty()) return;
      if (NumberKindOf(model) != kWholeNumber) {
        fail(source.argument, "'", arguments(source.argument), "' is not a whole number");
        return;
      }
      const std::optional<std::int64_t> number = WholeValue(model);
      std::optional<std::string> found = number ? PickupTypeFor(*number) : std::nullopt;
      if (!found) {
        fail(source.argument, "no pickup type gives model ", model, "");
        return;
      }
      set_value(i, std::string_view(type, found->copy(type, sizeof type - kShort)));
    } else if constexpr (source.what == AttributeSource::kWorld) {
      set_value(i, pair_value(call.world, kWorldText, source.argument));
    } else if constexpr (source.what == AttributeSource::kInterior) {
      set_value(i, pair_value(call.interior, kInteriorText, source.argument));
    } else if constexpr (source.what == AttributeSource::kColours) {
      const std::string_view second = value(source.argument + 1u);
      const std::string_view c1 = PaletteNumber(value(source.argument));
      const std::string_view c2 = PaletteNumber(second);
      if (c1.empty() || (c2.empty() && second != "-1")) {
        skipped = i;
        return;
      }
      char* end = colours;
      CopyShort(end, c1);
      end += c1.size();
      if (!c2.empty()) {
        *end++ = ',';
        CopyShort(end, c2);
        end += c2.size();
      }
      set_value(i, std::string_view(colours, static_cast<std::size_t>(end - colours)));
    } else {
      set_value(i, std::string_view(kZeroText.data(), 1));
    }
  });
  if (message) return message;

  // Room is taken once, with spare bytes, then copied into in moves of a fixed size: values of
  // the line that have 16 bytes of it after their start move as 16 bytes, whatever their length.
  constexpr const EntryTexts& texts = kEntryTexts[kKind];
  std::size_t size = 0;
  if constexpr (!kPlainNumbers) {
    size = texts.head.size + id.size() + texts.tail.size;
    ForEachIndex<kCount>([&](auto index) {
      constexpr std::size_t i = decltype(index)::value;
      if (i != skipped) size += texts.before[i].size + value_size[i];
    });
  }
  // Plain numbers lie in a call of at most kCallBytes bytes, and the values made here are short,
  // so room enough for any entry of such a call is known when compiled.
  constexpr std::size_t kPlainRoom = sizeof(EntryTexts) + kCallBytes + (kCount + 2) * kShort +
                                     std::numeric_limits<std::int64_t>::digits10 + kSpare;
  char* const start = out.Room(kPlainNumbers ? kPlainRoom : size + kSpare);
  char* to = start;
  const auto put_text = [&to](const auto& text) {
    std::memcpy(to, text.bytes, text.kCapacity);
    to += text.size;
  };
  // A value may lie in the line or elsewhere; those that start at an offset below `reach` have
  // kShort bytes of the line after their start.
  const auto line_start = reinterpret_cast<std::uintptr_t>(line.data());
  const std::size_t reach = line.size() >= kShort ? line.size() - kShort + 1 : 0;
  // With kPlainNumbersInLine every value has them: those of the line as the caller found, and
  // those made here (a default world or interior) as they are padded.
  const auto put_value = [&](std::string_view text) __attribute__((always_inline)) {
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text.data()) - line_start;
    if (text.size() <= kShort && (kKnown == Known::kPlainNumbersInLine || offset < reach)) {
      std::memcpy(to, text.data(), kShort);
    } else if (text.size() <= kShort) {
      CopyShort(to, text);
    } else {
      std::memcpy(to, text.data(), text.size());
    }
    to += text.size();
  };
  // A value made here has kShort bytes after its start to read.
  const auto put_made = [&to](std::string_view text) __attribute__((always_inline)) {
    if (text.size() <= kShort) [[likely]] {
      std::memcpy(to, text.data(), kShort);  // a move of a fixed size, made inline
    } else {
      std::memcpy(to, text.data(), text.size());
    }
    to += text.size();
  };
  put_text(texts.head);
  put_made(id);
  ForEachIndex<kCount>([&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    if (i == skipped) return;
    put_text(texts.before[i]);
    constexpr AttributeSource::What kWhat = detail::kEntrySources[kKind][i].what;
    if constexpr (kWhat == AttributeSource::kArgument || kWhat == AttributeSource::kWorld ||
                  kWhat == AttributeSource::kInterior) {
      put_value(std::string_view(value_data[i], value_size[i]));
    } else {
      put_made(std::string_view(value_data[i], value_size[i]));
    }
  });
  put_text(texts.tail);
  out.Add(kPlainNumbers ? static_cast<std::size_t>(to - start) : size);
  return std::nullopt;
}

// AppendEntryOf for a call known only when running.
std::optional<std::string> AppendEntry(const ScriptCall& call,
                                       std::span<const std::string_view> arguments,
                                       const ScriptConstants* constants, std::size_t id,
                                       std::string_view line, std::string& out) {
  using Arguments = std::span<const std::string_view>;
  using Append = std::optional<std::string> (*)(Arguments, const ScriptConstants*, std::string_view,
                                                std::string_view, EntryOutput&);
  char id_text[std::numeric_limits<std::size_t>::digits10 + 1 + kShort];
  const char* const id_end = std::to_chars(id_text, id_text + sizeof id_text, id).ptr;
  static constexpr auto kAppend = []<std::size_t... kCall>(std::index_sequence<kCall...>) {
    return std::array<Append, sizeof...(kCall)>{[](Arguments all, const ScriptConstants* defined,
                                                   std::string_view id_of_entry,
                                                   std::string_view text, EntryOutput& to) {
      const auto argument = [all](std::size_t n) { return all[n - 1]; };
      return AppendEntryOf<kCall, Known::kNothing>(argument, all.size(), defined, id_of_entry, text,
                                                   to);
    }...};
  }
  (std::make_index_sequence<std::size(kScriptCalls)>{});
  EntryOutput output(out);
  return kAppend[static_cast<std::size_t>(&call - kScriptCalls)](
      arguments, constants, std::string_view(id_text, static_cast<std::size_t>(id_end - id_text)),
      line, output);
}

// The arguments of each call, bit n for argument n, that its entry may take.
constexpr auto kTakenArguments = [] {
  std::array<std::uint32_t, std::size(kScriptCalls)> taken{};
  for (std::size_t i = 0; i < std::size(kScriptCalls); ++i) {
    const ScriptCall& call = kScriptCalls[i];
    for (const AttributeSource& source : detail::kEntrySources[call.kind]) {
      const std::uint32_t bit = std::uint32_t{1} << source.argument;
      switch (source.what) {
        case AttributeSource::kColours:
          taken[i] |= bit | bit << 1;
          break;
        case AttributeSource::kArgument:
        case AttributeSource::kPickupType:
          taken[i] |= bit;
          break;
        case AttributeSource::kWorld:
          if (call.world.from_argument) taken[i] |= bit;
          break;
        case AttributeSource::kInterior:
          if (call.interior.from_argument) taken[i] |= bit;
          break;
        case AttributeSource::kZero:
          break;
      }
    }
  }
  return taken;
}();

// A bit for each byte of a call's text, from its opening to its closing parenthesis, bit i for
// byte i; calls longer than kCallBytes are read byte by byte.
__extension__ typedef unsigned __int128 CallBits;

// The classes of a call's text that tell whether its arguments are plain numbers, in Bits:
// CallBits, or 64 bits for most calls, whose masks then take one register each.
template <class Bits>
struct CallMasks {
  Bits comma;
  Bits digit;
  Bits dot;
  Bits sign;
  Bits blank;
};

// Bits [0, at) of a call's masks.
template <class Bits>
[[gnu::always_inline]] inline Bits Below(std::size_t at) {
  return at >= 8 * sizeof(Bits) ? ~Bits{0} : (Bits{1} << at) - 1;
}

// Bits [from, to).
template <class Bits>
Bits Span(std::size_t from, std::size_t to) {
  return Below<Bits>(to) & ~Below<Bits>(from);
}

// The classes of text[at, at + size), size at most kCallBytes, from the masks of the blocks of 64
// bytes it lies in: blocks[n % kCallBlocks] holds those of the block that starts at 64 * n.
constexpr std::size_t kCallBlocks = 4;  // a call spans three blocks at most; a fourth is read
template <class Bits>
CallMasks<Bits> CallMasksAt(const detail::ScriptMasks (&blocks)[kCallBlocks], std::size_t at,
                            std::size_t size) {
  const std::size_t first = at / 64;
  const auto shift = static_cast<unsigned>(at % 64);
  const auto below = Below<std::uint64_t>;
  const auto bits = [&](std::uint64_t detail::ScriptMasks::*mask) {
    // 64 bits from the block `n` after the first on; shifted twice, so that no shift is by 64.
    const auto joined = [&](std::size_t n) {
      return blocks[(first + n) % kCallBlocks].*mask >> shift |
             (blocks[(first + n + 1) % kCallBlocks].*mask << 1) << (63 - shift);
    };
    // Bytes past the call may be of a block not classified yet.
    const std::uint64_t low = joined(0) & below(size);
    if constexpr (sizeof(Bits) == 8) {
      return low;
    } else {
      if (size <= 64) return Bits{low};
      return static_cast<Bits>(joined(1) & below(size - 64)) << 64 | low;
    }
  };
  return {bits(&detail::ScriptMasks::comma), bits(&detail::ScriptMasks::digit),
          bits(&detail::ScriptMasks::dot), bits(&detail::ScriptMasks::sign),
          bits(&detail::ScriptMasks::blank)};
}

// Whether the bytes `taken`, the arguments between the `separators` (the parentheses and commas
// that bound them) less those separators, are plain numbers: each an optional sign, digits and
// an optional fraction, with blanks only before it.
template <class Bits>
[[gnu::always_inline]] inline bool ArePlainNumbers(const CallMasks<Bits>& masks, Bits taken,
                                                   Bits separators) {
  const Bits digit = masks.digit & taken;
  const Bits dot = masks.dot & taken;
  const Bits sign = masks.sign & taken;
  const Bits blank = masks.blank & taken;
  const Bits number = digit | dot | sign;
  const Bits after_gap = (separators | blank) << 1;
  const Bits starts = number & after_gap;
  const Bits ends = number & ~(number >> 1);
  return ((taken & ~(number | blank)) | (blank & ~after_gap) | ((ends << 1) & ~separators) |
          // No argument is empty: none ends after a gap (the first separator ends none).
          ((separators & (separators - 1)) & after_gap) | (sign & ~starts) |
          ((sign << 1) & ~digit) | (dot & ~(digit << 1)) | ((dot << 1) & ~digit) |
          // Adding a number's dot to its bytes carries through to its end, clearing a second dot.
          ((number + dot) & dot)) == 0;
}

// The decimal text of a count that goes up by one at a time.
class CountText {
 public:
  explicit CountText(std::size_t count) {
    start_ = static_cast<std::size_t>(std::to_chars(digits_, digits_ + kSize, count).ptr - digits_);
    std::memmove(digits_ + kSize - start_, digits_, start_);
    start_ = kSize - start_;
  }
  std::string_view view() const { return {digits_ + start_, kSize - start_}; }
  void Next() {
    std::size_t at = kSize - 1;
    while (at >= start_ && digits_[at] == '9') digits_[at--] = '0';
    if (at < start_) {
      digits_[at] = '1';
      start_ = at;
    } else {
      ++digits_[at];
    }
  }

 private:
  static constexpr std::size_t kSize = std::numeric_limits<std::size_t>::digits10 + 2;
  char digits_[kSize + kShort];  // with bytes that may be read after the digits
  std::size_t start_;
};

// The eight bytes that end at `end`, as a number.
std::uint64_t EightBytes(const char* end) {
  std::uint64_t bytes;
  std::memcpy(&bytes, end - 8, 8);
  return bytes;
}

constexpr std::uint64_t EightBytes(std::string_view name) {
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte =
        static_cast<std::uint64_t>(static_cast<unsigned char>(name[name.size() - 8 + i]));
    bytes |= byte << (std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i);
  }
  return bytes;
}

static_assert(detail::kShortestCallName >= 8);

// The calls by the last eight bytes of their names: multiplying those bytes by kCallHash and
// keeping the top kCallSlotBits bits gives the slot that holds each call whose name ends so, as
// its index + 1 (0 for none). Two names end in the same eight bytes ("icPickup").
constexpr unsigned kCallSlotBits = 4;
constexpr std::size_t kMostCallsInASlot = 2;
constexpr std::size_t CallSlot(std::uint64_t bytes, std::uint64_t hash) {
  return static_cast<std::size_t>((bytes * hash) >> (64 - kCallSlotBits));
}
constexpr std::uint64_t kCallHash = [] {
  for (std::uint64_t hash = 0x9E3779B97F4A7C15u;; hash += 2) {
    bool apart = true;
    for (const ScriptCall& a : kScriptCalls) {
      for (const ScriptCall& b : kScriptCalls) {
        const std::uint64_t ea = EightBytes(a.name);
        const std::uint64_t eb = EightBytes(b.name);
        if (ea != eb && CallSlot(ea, hash) == CallSlot(eb, hash)) apart = false;
      }
    }
    if (apart) return hash;
  }
}();
constexpr auto kCallSlots = [] {
  std::array<std::array<std::uint8_t, kMostCallsInASlot>, std::size_t{1} << kCallSlotBits> slots{};
  for (std::size_t i = 0; i < std::size(kScriptCalls); ++i) {
    auto& slot = slots[CallSlot(EightBytes(kScriptCalls[i].name), kCallHash)];
    const auto free = std::find(slot.begin(), slot.end(), std::uint8_t{0});
    if (free == slot.end()) throw "too many call names of one ending";
    *free = static_cast<std::uint8_t>(i + 1);
  }
  return slots;
}();

// The first, middle and last eight bytes of each call's name, which together cover it.
struct NameBytes {
  std::uint64_t first;
  std::uint64_t middle;
  std::uint64_t last;
};
constexpr auto kNameBytes = [] {
  std::array<NameBytes, std::size(kScriptCalls)> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string_view name = kScriptCalls[i].name;
    if (name.size() > 24) throw "a call name longer than three times eight bytes";
    bytes[i] = {EightBytes(name.substr(0, 8)), EightBytes(name.substr(0, name.size() / 2 + 4)),
                EightBytes(name)};
  }
  return bytes;
}();

// The call whose name is the word that ends at line[end], or nullptr.
[[gnu::always_inline]] inline const ScriptCall* CallEndingAt(std::string_view line,
                                                             std::size_t end) {
  if (end < detail::kShortestCallName) return nullptr;
  const char* const name_end = line.data() + end;
  const std::uint64_t last = EightBytes(name_end);
  for (const std::uint8_t index : kCallSlots[CallSlot(last, kCallHash)]) {
    if (index == 0) break;
    const std::size_t size = kScriptCalls[index - 1].name.size();
    const NameBytes& bytes = kNameBytes[index - 1];
    if (bytes.last == last && size <= end && EightBytes(name_end - size + 8) == bytes.first &&
        EightBytes(name_end - size + size / 2 + 4) == bytes.middle &&
        (size == end || !IsScript(line[end - size - 1], kWord))) {
      return &kScriptCalls[index - 1];
    }
  }
  return nullptr;
}

// Appends the entry of call kScriptCalls[kCall], whose text from its opening to its closing
// parenthesis is `call`, classified into `masks`, with no other byte between them that opens or
// closes anything, and counts it in `count`; false, with nothing appended, unless each argument
// that the entry takes is a plain number. `id` is the text of count + 1. `text` holds `call`: bytes
// of it may be read after a value, so that the value moves in one move of a fixed size.
template <std::size_t kCall, class Bits>
bool AppendPlainCall(std::string_view call, std::string_view text, const CallMasks<Bits>& masks,
                     std::size_t& count, CountText& id, EntryOutput& out) {
  constexpr const ScriptCall& kCallKind = kScriptCalls[kCall];
  constexpr std::uint32_t kTaken = kTakenArguments[kCall];
  constexpr auto kFirst = static_cast<std::size_t>(std::countr_zero(kTaken));
  constexpr auto kLast = static_cast<std::size_t>(std::bit_width(kTaken)) - 1;
  static_assert(kFirst >= 1 && kCallKind.needed <= kLast && kLast <= kMaxReadArgument);
  const std::size_t close = call.size() - 1;
  // The separators of the arguments up to the last that the entry may take: bounds[n] ends
  // argument n; the commas are found a half of the mask at a time.
  std::array<std::size_t, kLast + 1> bounds;
  bounds[0] = 0;
  std::size_t given = 0;
  const Bits commas = masks.comma;
  for (std::size_t half = 0; half < sizeof(Bits) / 8 && given < kLast; ++half) {
    auto bits = static_cast<std::uint64_t>(commas >> (64 * half));
    while (bits != 0 && given < kLast) {
      bounds[++given] = 64 * half + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
  if (given < kLast) bounds[++given] = close;
  if (given < kCallKind.needed) return false;
  // Argument n, blanks before it left out: blanks stand nowhere else in a plain number.
  const bool blanks = masks.blank != 0;
  const auto argument = [&call, &bounds, blanks](std::size_t n) {
    std::size_t from = bounds[n - 1] + 1;
    if (blanks) {
      while (from < bounds[n] && IsScript(call[from], kBlank)) ++from;
    }
    return std::string_view(call.data() + from, bounds[n] - from);
  };
  // The arguments from the first that the entry takes to the last given are checked together.
  const std::size_t first = bounds[kFirst - 1];
  const std::size_t last = bounds[given];
  const Bits separators = (commas | 1 | Bits{1} << close) & Span<Bits>(first, last + 1);
  if (!ArePlainNumbers<Bits>(masks, Span<Bits>(first + 1, last) & ~separators, separators)) {
    return false;
  }
  // Nearly every call has kShort bytes of the text after it, and so after each of its values.
  const bool in_line = call.data() + call.size() + kShort <= text.data() + text.size();
  if (in_line ? AppendEntryOf<kCall, Known::kPlainNumbersInLine>(argument, given, nullptr,
                                                                 id.view(), text, out)
              : AppendEntryOf<kCall, Known::kPlainNumbers>(argument, given, nullptr, id.view(),
                                                           text, out)) {
    return false;
  }
  ++count;
  id.Next();
  return true;
}

// AppendPlainCall for a call known only when running, whose text starts at text[at].
bool AppendPlainCallOf(const ScriptCall& call, std::string_view text, std::size_t at,
                       std::size_t size, const detail::ScriptMasks (&blocks)[kCallBlocks],
                       std::size_t& count, CountText& id, EntryOutput& out) {
  const auto append = [&]<class Bits>(Bits) {
    using Append = bool (*)(std::string_view, std::string_view, const CallMasks<Bits>&,
                            std::size_t&, CountText&, EntryOutput&);
    static constexpr auto kAppend = []<std::size_t... kCall>(std::index_sequence<kCall...>) {
      return std::array<Append, sizeof...(kCall)>{&AppendPlainCall<kCall, Bits>...};
    }
    (std::make_index_sequence<std::size(kScriptCalls)>{});
    return kAppend[static_cast<std::size_t>(&call - kScriptCalls)](
        std::string_view(text.data() + at, size), text, CallMasksAt<Bits>(blocks, at, size), count,
        id, out);
  };
  return size <= 64 ? append(std::uint64_t{}) : append(CallBits{});
}

// What a byte of a plain line's events other than a line break or a parenthesis does.
enum class RareEvent { kNothing, kComment, kNotPlain };
// Out of the loop over the events, so that the loop tests for the common ones and no jump table
// is made for all of them, whose target would change from byte to byte.
[[gnu::noinline]] RareEvent RareEventAt(std::string_view text, std::size_t at, bool in_call) {
  const char c = text[at];
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  if (c == '/' && next == '/') return in_call ? RareEvent::kNotPlain : RareEvent::kComment;
  if (c == '/' && next != '*' && !in_call) return RareEvent::kNothing;
  // A block comment, a literal, or a bracket inside a call.
  if (c == '/' || c == '"' || c == '\'' || in_call) return RareEvent::kNotPlain;
  return RareEvent::kNothing;  // a bracket outside a call
}

}  // namespace

void ScriptReader::CloseCall(std::string_view line, std::size_t at, std::string& out) {
  OpenCall& open = calls_[--open_];
  --depth_;  // its parenthesis
  if (skimming_) {
    if (open_ == 0) slots_used_ = 0;
    return;
  }
  // The outermost call's arguments so far; this call's lie at its own offsets in them.
  std::string_view text;
  if (copying_) {
    CopyUpTo(line, at);
    text = copied_;
  } else {
    text = line.substr(from_, at - from_);
  }
  const std::string_view own = text.substr(open.begin);
  // Only the arguments that an entry may take are looked at.
  std::array<std::string_view, kMaxReadArgument> arguments;
  const std::size_t given = open.commas == 0 && Trim(own).empty() ? 0 : open.commas + 1;
  const std::size_t kept = std::min(given, kMaxReadArgument);
  std::size_t start = open.begin;
  for (std::size_t i = 0; i < kept; ++i) {
    const std::size_t end = i < open.commas ? open.comma_at[i] : text.size();
    arguments[i] = Trim(text.substr(start, end - start));
    start = end + 1;
  }
  const ScriptCall& call = *open.call;
  std::string& entry = open_ == 0 && slots_used_ == 1 ? out : slots_[open.slot].entry;
  if (given < call.needed) {
    Fail(open.slot, open.line_index,
         std::string(call.name) + ": " + std::to_string(call.needed) + " arguments needed, " +
             std::to_string(given) + " given");
  } else if (std::optional<std::string> message = AppendEntry(
                 call, std::span(arguments).first(kept), constants_.get(), open.id, line, entry)) {
    Fail(open.slot, open.line_index, std::move(*message));
  } else {
    slots_[open.slot].filled = true;
  }
  if (open_ == 0) Flush(out);
}

std::size_t ScriptReader::ReadPlainLines(std::string_view text, bool ended, std::string& out) {
  return skimming_ ? ReadPlainLinesAs<false>(text, ended, out)
                   : ReadPlainLinesAs<true>(text, ended, out);
}

template <bool kConverting>
std::size_t ScriptReader::ReadPlainLinesAs(std::string_view text, bool ended,
                                           std::string& entries) {
  static const detail::ScriptClassifier classify = detail::ScriptClassifiers().back();
  EntryOutput out(entries, EntryOutput::kManyEntries);
  const std::size_t size = text.size();
  std::size_t done = 0;  // the lines before are read
  // The entries and the counts with the calls of the line being read, which count once it ends.
  std::size_t line_written = out.size();
  EntryCounts counts = counts_;
  // The text of each kind's next id, made when first needed.
  std::array<std::optional<CountText>, std::tuple_size_v<EntryCounts>> ids;
  std::size_t open = 0;                   // where the parenthesis of an open call stands
  const ScriptCall* open_call = nullptr;  // the call, if one is open
  bool in_comment = false;                // the rest of the line is a comment
  const auto stop = [&] {
    if constexpr (kConverting) out.TakeBack(line_written);
    return done;
  };
  // A line whose first byte other than a blank is '#' is a directive.
  const auto directive = [&text, size](std::size_t at) {
    while (at < size && IsScript(text[at], kBlank)) ++at;
    return at < size && text[at] == '#';
  };
  if (directive(0)) return 0;
  detail::ScriptMasks blocks[kCallBlocks] = {};
  for (std::size_t block = 0; block < size; block += 64) {
    detail::ScriptMasks& masks = blocks[block / 64 % kCallBlocks];
    if (size - block >= 64) {
      classify(text.data() + block, kConverting, masks);
    } else {
      char padded[64] = {};  // NUL is in no class
      std::memcpy(padded, text.data() + block, size - block);
      classify(padded, kConverting, masks);
    }
    std::uint64_t events = masks.events;
    while (events != 0) {
      const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(events));
      events &= events - 1;
      if (at < done) continue;  // the LF of a CR LF
      const char c = text[at];
      if (c == '\n' || c == '\r') {
        if (open_call != nullptr) return stop();  // a call runs on
        std::size_t next = at + 1;
        if (c == '\r') {
          if (next == size && !ended) return stop();  // an LF may follow
          if (next < size && text[next] == '\n') ++next;
        }
        counts_ = counts;
        line_written = out.size();
        ++line_index_;
        done = next;
        in_comment = false;
        if (directive(next)) return done;
        continue;
      }
      if (in_comment) continue;
      if (c == '(') {
        if (open_call != nullptr) return stop();  // nested
        std::size_t name_end = at;
        while (name_end != 0 && IsScript(text[name_end - 1], kBlank)) --name_end;
        open_call = CallEndingAt(text, name_end);
        open = at;
      } else if (c == ')') {
        if (open_call == nullptr) continue;
        if constexpr (kConverting) {
          // Its arguments, from parenthesis to parenthesis, hold nothing that opens or closes.
          const std::string_view call = text.substr(open, at + 1 - open);
          if (call.size() > kCallBytes) return stop();
          const std::size_t kind = open_call->kind;
          if (!ids[kind]) ids[kind].emplace(counts[kind] + 1);
          if (!AppendPlainCallOf(*open_call, text, open, call.size(), blocks, counts[kind],
                                 *ids[kind], out)) {
            return stop();
          }
        } else {
          ++counts[open_call->kind];
        }
        open_call = nullptr;
      } else {
        switch (RareEventAt(text, at, open_call != nullptr)) {
          case RareEvent::kNothing:
            break;
          case RareEvent::kComment:
            in_comment = true;
            break;
          case RareEvent::kNotPlain:
            return stop();
        }
      }
    }
  }
  // The last line, without a line break, is whole only where the text ends with it.
  if (!ended || done == size || open_call != nullptr) return stop();
  counts_ = counts;
  ++line_index_;
  return size;
}

void ScriptReader::Fail(std::size_t slot, std::size_t line_index, std::string message) {
  if (!failure_ || slot < failure_->slot) {
    failure_ = std::make_unique<Failure>(Failure{slot, line_index, std::move(message)});
  }
}

void ScriptReader::Flush(std::string& out) {
  const std::size_t end = failure_ ? failure_->slot : slots_used_;
  if (slots_used_ > 1) {
    for (std::size_t i = 0; i < end; ++i) out.append(slots_[i].entry);
  }
  slots_used_ = 0;
  if (failure_) {
    ConversionError error = ConversionError::WithMessage(std::move(failure_->message));
    error.set_line_index(failure_->line_index);
    failure_.reset();
    throw error;
  }
}

void ScriptReader::Restart(const ScriptPlace& place) {
  open_ = 0;
  slots_used_ = 0;
  failure_.reset();
  in_comment_ = false;
  literal_ = 0;
  counts_ = place.counts;
  constants_ = place.constants;
  line_index_ = place.line_index;
}

void ScriptReader::Finish() {
  std::unique_ptr<Failure> failure;
  if (open_ != 0 && !skimming_) {
    const OpenCall& outermost = calls_[0];
    failure = std::make_unique<Failure>(Failure{
        0, outermost.line_index, std::string(outermost.call->name) + ": no closing parenthesis"});
  }
  open_ = 0;
  slots_used_ = 0;
  failure_.reset();
  in_comment_ = false;
  literal_ = 0;
  constants_.reset();
  line_index_ = 0;
  if (failure) {
    ConversionError error = ConversionError::WithMessage(std::move(failure->message));
    error.set_line_index(failure->line_index);
    throw error;
  }
}

void ScriptReader::ReadDirective(std::string_view directive) {
  const auto word = [&directive]() {
    std::size_t at = 0;
    while (at < directive.size() && IsScript(directive[at], kBlank)) ++at;
    std::size_t end = at;
    while (end < directive.size() && IsScript(directive[end], kWord)) ++end;
    const std::string_view found = directive.substr(at, end - at);
    directive.remove_prefix(end);
    return found;
  };
  const std::string_view kind = word();
  if (kind != "define" && kind != "undef") return;
  const std::string_view name = word();
  if (!IsName(name)) return;
  const std::size_t comment = std::min(directive.find("//"), directive.find("/*"));
  const std::string_view value = WithoutParentheses(Trim(directive.substr(0, comment)));
  const bool number = kind == "define" && !directive.starts_with('(') && IsNumber(value);
  const bool known = constants_ && constants_->contains(name);
  if (!number && !known) return;
  // Places cut at before this line keep the old set, so a set they share is copied first; one
  // held by this reader alone changes in place, so that a run of definitions costs no copies.
  std::shared_ptr<ScriptConstants> changed;
  if (!constants_) {
    changed = std::make_shared<ScriptConstants>();
  } else if (constants_.use_count() == 1) {
    // Every set is made non-const here; only the pointer to it is const.
    changed = std::const_pointer_cast<ScriptConstants>(constants_);
  } else {
    changed = std::make_shared<ScriptConstants>(*constants_);
  }
  const auto before = changed->find(name);
  last_changed_ = name;
  last_value_ = before != changed->end() ? std::optional(before->second) : std::nullopt;
  ++constant_changes_;
  if (before != changed->end()) changed->erase(before);
  if (number) changed->emplace(name, value);
  constants_ = std::move(changed);
}

std::shared_ptr<const ScriptConstants> ScriptReader::ConstantsBeforeLastChange() const {
  auto constants = constants_ ? std::make_shared<ScriptConstants>(*constants_)
                              : std::make_shared<ScriptConstants>();
  constants->erase(last_changed_);
  if (last_value_) constants->emplace(last_changed_, *last_value_);
  return constants;
}

void ConvertScriptLines(const LineSource& input, LineSink& output) {
  output.AppendLine(kMapStart);
  ScriptReader reader;
  std::string entries;
  const auto append = [&output, &entries] {
    std::string_view rest = entries;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      output.AppendLine(rest.substr(0, end));
      rest.remove_prefix(end + 1);
    }
    entries.clear();
  };
  try {
    for (std::size_t i = 0; i < input.LineCount(); ++i) {
      reader.ReadLine(input.Line(i), entries);
      append();
    }
    reader.Finish();
  } catch (const ConversionError&) {
    append();
    throw;
  }
  append();
  output.AppendLine(kMapEnd);
}

void ConvertScriptLines(const LineSource&, LineSink&, const Format&) {
  throw std::logic_error("reading back by a format: in the making");
}

}  // namespace conversion
