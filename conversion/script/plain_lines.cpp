// The reading of plain lines: whole lines whose calls close on them, with plain numbers where
// an entry takes arguments, read from the positions of a few of their bytes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <span>

#include "conversion/script/entry_writer.h"
#include "conversion/script/script_reader.h"
#include "conversion/text/byte_scan.h"

namespace conversion::detail {
namespace {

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
CallMasks<Bits> CallMasksAt(const ScriptMasks (&blocks)[kCallBlocks], std::size_t at,
                            std::size_t size) {
  const std::size_t first = at / 64;
  const auto shift = static_cast<unsigned>(at % 64);
  const auto below = Below<std::uint64_t>;
  const auto bits = [&](std::uint64_t ScriptMasks::*mask) {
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
  return {bits(&ScriptMasks::comma), bits(&ScriptMasks::digit), bits(&ScriptMasks::dot),
          bits(&ScriptMasks::sign), bits(&ScriptMasks::blank)};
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

// Notes where the first `limit` of `commas` stand in bounds[1…], bounds[0] being 0 (the
// opening parenthesis); how many it noted. The commas are found a half of the mask at a time.
template <class Bits, std::size_t kBounds>
[[gnu::always_inline]] inline std::size_t CommaBounds(Bits commas, std::size_t limit,
                                                      std::array<std::size_t, kBounds>& bounds) {
  bounds[0] = 0;
  std::size_t given = 0;
  for (std::size_t half = 0; half < sizeof(Bits) / 8 && given < limit; ++half) {
    auto bits = static_cast<std::uint64_t>(commas >> (64 * half));
    while (bits != 0 && given < limit) {
      bounds[++given] = 64 * half + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
  return given;
}

// Appends the entry of call kScriptCalls[kCall], whose text from its opening to its closing
// parenthesis is `call`, classified into `masks`, with no other byte between them that opens or
// closes anything, and counts it in `count`; false, with nothing appended, unless each argument
// that the entry takes is a plain number. `id` is the text of count + 1. `text` holds `call`: bytes
// of it may be read after a value, so that the value moves in one move of a fixed size.
template <std::size_t kCall, class Bits>
bool AppendPlainCall(std::string_view call, std::string_view text, const CallMasks<Bits>& masks,
                     std::size_t& count, CountText& id, PaddedOutput& out) {
  constexpr const ScriptCall& kCallKind = kScriptCalls[kCall];
  constexpr std::uint32_t kTaken = kTakenArguments[kCall];
  constexpr auto kFirst = static_cast<std::size_t>(std::countr_zero(kTaken));
  constexpr auto kLast = static_cast<std::size_t>(std::bit_width(kTaken)) - 1;
  static_assert(kFirst >= 1 && kCallKind.needed <= kLast && kLast <= kMaxArguments);
  const std::size_t close = call.size() - 1;
  // The separators of the arguments up to the last that the entry may take: bounds[n] ends
  // argument n.
  std::array<std::size_t, kLast + 1> bounds;
  const Bits commas = masks.comma;
  std::size_t given = CommaBounds(commas, kLast, bounds);
  if (given < kLast) bounds[++given] = close;
  if (given < kCallKind.needed) return false;
  // Argument n, blanks before it left out: blanks stand nowhere else in a plain number.
  const bool blanks = masks.blank != 0;
  const auto argument = [&call, &bounds, blanks](std::size_t n) {
    std::size_t from = bounds[n - 1] + 1;
    if (blanks) {
      while (from < bounds[n] && IsScript(call[from], kBlankByte)) ++from;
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

// AppendPlainCall for a call of a format's rule.
template <class Bits>
bool AppendPlainRecipeCall(const TableCall& table_call, std::string_view call,
                           std::string_view text, const CallMasks<Bits>& masks, std::size_t& count,
                           CountText& id, PaddedOutput& out) {
  // A call that must have more arguments than the bounds below hold (a format may ask for a
  // {@n} far on) is left to the reader that takes calls byte by byte.
  if (table_call.needed > kMaxArguments + 1) return false;
  const std::uint64_t taken = table_call.taken;
  const std::size_t first_taken =
      taken == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(taken));
  const std::size_t last_taken =
      taken == 0 ? 0 : static_cast<std::size_t>(std::bit_width(taken)) - 1;
  const std::size_t limit = std::max(last_taken, table_call.needed);
  const std::size_t close = call.size() - 1;
  std::array<std::size_t, kMaxArguments + 2> bounds;
  const Bits commas = masks.comma;
  std::size_t given = CommaBounds(commas, limit, bounds);
  // A call of no argument at all has none, not one that is empty.
  const bool none = close == 0 || (masks.blank | Bits{1} << close | 1) == Below<Bits>(close + 1);
  if (given < limit && !(given == 0 && none)) bounds[++given] = close;
  if (given < table_call.needed) return false;
  if (taken != 0 && given >= first_taken) {
    const std::size_t first = bounds[first_taken - 1];
    const std::size_t last = bounds[std::min(given, last_taken)];
    const Bits separators = (commas | 1 | Bits{1} << close) & Span<Bits>(first, last + 1);
    if (!ArePlainNumbers<Bits>(masks, Span<Bits>(first + 1, last) & ~separators, separators)) {
      return false;
    }
  }
  // Argument n, blanks before it left out: blanks stand nowhere else in a plain number.
  const auto argument = [&call, &bounds](std::size_t n) {
    std::size_t from = bounds[n - 1] + 1;
    while (from < bounds[n] && IsScript(call[from], kBlankByte)) ++from;
    return call.substr(from, bounds[n] - from);
  };
  if (AppendRecipeEntry(table_call, argument, given, nullptr, true, id.view(), text, out)) {
    return false;
  }
  ++count;
  id.Next();
  return true;
}

// AppendPlainCall for a call known only when running, whose text starts at text[at].
bool AppendPlainCallOf(const TableCall& call, std::string_view text, std::size_t at,
                       std::size_t size, const ScriptMasks (&blocks)[kCallBlocks],
                       std::size_t& count, CountText& id, PaddedOutput& out) {
  const auto append = [&]<class Bits>(Bits) {
    const std::string_view call_text(text.data() + at, size);
    const CallMasks<Bits> masks = CallMasksAt<Bits>(blocks, at, size);
    if (call.built_in == kNotBuiltIn) {
      return AppendPlainRecipeCall<Bits>(call, call_text, text, masks, count, id, out);
    }
    using Append = bool (*)(std::string_view, std::string_view, const CallMasks<Bits>&,
                            std::size_t&, CountText&, PaddedOutput&);
    static constexpr auto kAppend = []<std::size_t... kCall>(std::index_sequence<kCall...>) {
      return std::array<Append, sizeof...(kCall)>{&AppendPlainCall<kCall, Bits>...};
    }
    (std::make_index_sequence<std::size(kScriptCalls)>{});
    return kAppend[call.built_in](call_text, text, masks, count, id, out);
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

std::size_t ScriptReader::ReadPlainLines(std::string_view text, bool ended, std::string& out) {
  return skimming_ ? ReadPlainLinesAs<false>(text, ended, out)
                   : ReadPlainLinesAs<true>(text, ended, out);
}

template <bool kConverting>
std::size_t ScriptReader::ReadPlainLinesAs(std::string_view text, bool ended,
                                           std::string& entries) {
  static const ScriptClassifier classify = ScriptClassifiers().back();
  PaddedOutput out(entries, PaddedOutput::kManyLines);
  const std::size_t size = text.size();
  std::size_t done = 0;  // the lines before are read
  // The entries and the counts with the calls of the line being read, which count once it ends.
  std::size_t line_written = out.size();
  // The groups of the calls of the line being read, counted at once, and counted back where the
  // line is left to the byte-by-byte reading, which also reads a line of very many calls.
  std::array<std::size_t, 16> line_groups;
  std::size_t line_calls = 0;
  std::size_t* const counts = counts_.data();
  const CallTable::Ending ending(*table_);
  // The text of each group's next id, made when first needed.
  std::vector<std::optional<CountText>>& ids = plain_ids_;
  ids.assign(table_->groups(), std::nullopt);
  std::size_t open = 0;                  // where the parenthesis of an open call stands
  const TableCall* open_call = nullptr;  // the call, if one is open
  bool in_comment = false;               // the rest of the line is a comment
  const auto stop = [&] {
    if constexpr (kConverting) out.TakeBack(line_written);
    for (std::size_t i = 0; i < line_calls; ++i) --counts[line_groups[i]];
    return done;
  };
  // A line whose first byte other than a blank is '#' is a directive.
  const auto directive = [&text, size](std::size_t at) {
    while (at < size && IsScript(text[at], kBlankByte)) ++at;
    return at < size && text[at] == '#';
  };
  if (directive(0)) return 0;
  ScriptMasks blocks[kCallBlocks] = {};
  for (std::size_t block = 0; block < size; block += 64) {
    ScriptMasks& masks = blocks[block / 64 % kCallBlocks];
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
        line_calls = 0;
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
        while (name_end != 0 && IsScript(text[name_end - 1], kBlankByte)) --name_end;
        open_call = ending.At(text, name_end);
        open = at;
      } else if (c == ')') {
        if (open_call == nullptr) continue;
        if (line_calls == line_groups.size()) return stop();
        const std::size_t group = open_call->group;
        if constexpr (kConverting) {
          // Its arguments, from parenthesis to parenthesis, hold nothing that opens or closes.
          const std::string_view call = text.substr(open, at + 1 - open);
          if (call.size() > kCallBytes) return stop();
          if (!ids[group]) ids[group].emplace(counts[group] + 1);
          if (!AppendPlainCallOf(*open_call, text, open, call.size(), blocks, counts[group],
                                 *ids[group], out)) {
            return stop();
          }
        } else {
          ++counts[group];
        }
        line_groups[line_calls++] = group;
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
  ++line_index_;
  return size;
}

}  // namespace conversion::detail
