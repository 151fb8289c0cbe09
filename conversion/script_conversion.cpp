#include "script_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "pickup_model.h"
#include "script_calls.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace conversion {
namespace {

using detail::AttributeSource;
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
ScriptReader::~ScriptReader() = default;

bool ScriptReader::AtRest() const { return open_ == 0 && !in_comment_ && literal_ == 0; }

void ScriptReader::ReadLine(std::string_view line, std::string& out) {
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

// The fixed texts of an entry line of each kind: before the id, then before each attribute's
// value, then after the last.
// Each is kept in kBlock zero-padded bytes, so that it is copied in one move of a fixed size.
template <std::size_t kBlock>
struct BlockText {
  static constexpr std::size_t kCapacity = kBlock;
  void Append(std::string_view text) {
    if (size + text.size() > kBlock) throw std::logic_error("an entry's fixed text is too long");
    std::memcpy(bytes + size, text.data(), text.size());
    size += text.size();
  }
  std::string_view view() const { return {bytes, size}; }

  char bytes[kBlock] = {};
  std::size_t size = 0;
};
struct EntryTexts {
  BlockText<64> head;
  std::array<BlockText<32>, detail::kMaxEntryAttributes> before;
  BlockText<32> tail;
};
constexpr std::size_t kSpare = 64;

const std::array<EntryTexts, std::size(detail::kRecordKinds)>& AllEntryTexts() {
  static const auto texts = [] {
    std::array<EntryTexts, std::size(detail::kRecordKinds)> all;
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
  return texts;
}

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

// A palette number: 1 to 3 decimal digits, at most 255.
std::optional<int> PaletteNumber(std::string_view text) {
  if (text.empty() || text.size() > 3 || DigitsEnd(text, 0, IsDigit) != text.size()) {
    return std::nullopt;
  }
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > 255) return std::nullopt;
  return value;
}

// Appends the entry of `call`, with arguments `arguments`, to `out`; or gives the message of the
// first argument, by place, that it cannot convert, appending nothing.
std::optional<std::string> AppendEntry(const ScriptCall& call,
                                       std::span<const std::string_view> arguments,
                                       const ScriptConstants* constants, std::size_t id,
                                       std::string_view line, std::string& out) {
  std::size_t failed_at = SIZE_MAX;
  std::string message;
  const auto fail = [&](std::size_t argument, std::string_view before, std::string_view text,
                        std::string_view after) {
    if (argument < failed_at) {
      failed_at = argument;
      message = Joined(before, text, after);
    }
  };
  // The number argument `argument` stands for, or "" after a failure.
  const auto value = [&](std::size_t argument) -> std::string_view {
    const std::string_view written = arguments[argument - 1];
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
  };
  const auto pair_value = [&](const detail::PairSource& source,
                              std::size_t argument) -> std::string_view {
    if (!source.from_argument || argument > arguments.size() || arguments[argument - 1] == "_") {
      return source.text;
    }
    return value(argument);
  };

  const std::size_t kind = call.kind;
  const std::size_t count = detail::kEntryAttributes[kind].size();
  std::array<std::string_view, detail::kMaxEntryAttributes> values;
  std::string type;
  char colours[8];
  std::size_t skipped = detail::kMaxEntryAttributes;  // an attribute left out
  for (std::size_t i = 0; i < count; ++i) {
    const AttributeSource& source = detail::kEntrySources[kind][i];
    switch (source.what) {
      case AttributeSource::kArgument:
        values[i] = value(source.argument);
        break;
      case AttributeSource::kPickupType: {
        const std::string_view model = value(source.argument);
        if (model.empty()) break;
        if (NumberKindOf(model) != kWholeNumber) {
          fail(source.argument, "'", arguments[source.argument - 1], "' is not a whole number");
          break;
        }
        const std::optional<std::int64_t> number = WholeValue(model);
        std::optional<std::string> found = number ? PickupTypeFor(*number) : std::nullopt;
        if (!found) {
          fail(source.argument, "no pickup type gives model ", model, "");
          break;
        }
        type = std::move(*found);
        values[i] = type;
        break;
      }
      case AttributeSource::kWorld:
        values[i] = pair_value(call.world, source.argument);
        break;
      case AttributeSource::kInterior:
        values[i] = pair_value(call.interior, source.argument);
        break;
      case AttributeSource::kColours: {
        const std::string_view second = value(source.argument + 1u);
        const std::optional<int> c1 = PaletteNumber(value(source.argument));
        const std::optional<int> c2 = PaletteNumber(second);
        if (!c1 || (!c2 && second != "-1")) {
          skipped = i;
          break;
        }
        char* end = std::to_chars(colours, colours + 3, *c1).ptr;
        if (c2) {
          *end++ = ',';
          end = std::to_chars(end, end + 3, *c2).ptr;
        }
        values[i] = std::string_view(colours, static_cast<std::size_t>(end - colours));
        break;
      }
      case AttributeSource::kZero:
        values[i] = "0";
        break;
    }
  }
  if (failed_at != SIZE_MAX) return message;

  // Sized once with spare bytes, then copied into in moves of a fixed size: values of the line
  // that have 16 bytes of it after their start move as 16 bytes, whatever their length.
  const EntryTexts& texts = AllEntryTexts()[kind];
  char id_text[24];
  const std::size_t id_size =
      static_cast<std::size_t>(std::to_chars(id_text, id_text + sizeof id_text, id).ptr - id_text);
  std::size_t size = texts.head.size + id_size + texts.tail.size;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != skipped) size += texts.before[i].size + values[i].size();
  }
  const std::size_t start = out.size();
  out.resize(start + size + kSpare);
  char* to = out.data() + start;
  const auto put_text = [&to](const auto& text) {
    std::memcpy(to, text.bytes, text.kCapacity);
    to += text.size;
  };
  const char* const line_end = line.data() + line.size();
  const auto put_value = [&to, &line, line_end](std::string_view text) {
    constexpr std::size_t kShort = 16;
    if (text.size() <= kShort && text.data() >= line.data() &&
        line_end - text.data() >= std::ptrdiff_t{kShort}) {
      std::memcpy(to, text.data(), kShort);
    } else if (text.size() <= kShort) {
      CopyShort(to, text);
    } else {
      std::memcpy(to, text.data(), text.size());
    }
    to += text.size();
  };
  put_text(texts.head);
  put_value(std::string_view(id_text, id_size));
  for (std::size_t i = 0; i < count; ++i) {
    if (i == skipped) continue;
    put_text(texts.before[i]);
    put_value(values[i]);
  }
  put_text(texts.tail);
  out.resize(start + size);
  return std::nullopt;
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
  changed->erase(std::string(name));
  if (number) changed->emplace(name, value);
  constants_ = std::move(changed);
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

}  // namespace conversion
