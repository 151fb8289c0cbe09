// The script reader: follows script text line by line as a scanner does and writes the entry of
// each call it reads back.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "conversion/lines.h"
#include "conversion/script/call_table.h"
#include "conversion/script/entry_writer.h"
#include "conversion/script/script_reader.h"
#include "conversion/script/script_text.h"

#include "conversion/text/simd.h"

namespace conversion::detail {
namespace {

#ifdef VTC_SSE2
// Bit i is set where bytes[i], of bytes[0, 16 * parts), may be kSpecialByte or kCallStartByte: a
// few more bytes than those, which the scanner then passes over one at a time, so that the bytes of
// names and numbers between them are passed over many at a time. Without kCommas, commas are left
// out, as only a reader that takes arguments needs them.
template <bool kCommas>
std::uint64_t MayMatter(const char* bytes, std::size_t parts, const CallTable& calls) {
  std::uint64_t may_matter = 0;
  for (std::size_t part = 0; part < parts; ++part) {
    const __m128i v = Load16(bytes + 16 * part);
    const auto is = [](__m128i w, char c) { return Equal(w, c); };
    const auto masked = [v](char bits) { return _mm_and_si128(v, _mm_set1_epi8(bits)); };
    const auto with = [v](char bits) { return _mm_or_si128(v, _mm_set1_epi8(bits)); };
    const __m128i brackets = _mm_or_si128(is(with(1), ')'),                            // ( )
                                          is(masked(static_cast<char>(0xD9)), 0x59));  // [ ] { }
    const __m128i quotes = is(masked(static_cast<char>(0xFA)), '"');                   // " '
    const __m128i marks = kCommas ? _mm_or_si128(is(v, ','), is(v, '/')) : is(v, '/');
    __m128i letters;
    if (calls.few_start_letters()) {
      const std::array<char, 4>& start = calls.start_letters();
      letters = _mm_or_si128(_mm_or_si128(is(v, start[0]), is(v, start[1])),
                             _mm_or_si128(is(v, start[2]), is(v, start[3])));
    } else {
      // Names start with a letter or '_'; letters are found with their case folded.
      letters = _mm_or_si128(InRange(with(0x20), 'a', 'z'), is(v, '_'));
    }
    const __m128i all = _mm_or_si128(_mm_or_si128(brackets, quotes), _mm_or_si128(marks, letters));
    may_matter |= std::uint64_t{Bits(all)} << (16 * part);
  }
  return may_matter;
}
constexpr std::size_t kPart = 16;
constexpr std::size_t kBlock = 4 * kPart;
#endif

}  // namespace

// A call whose closing parenthesis has not come yet. Its arguments' text is a part of the
// outermost open call's, at offsets in that text.
struct ScriptReader::OpenCall {
  const TableCall* call = nullptr;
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
  std::size_t group = 0;
};

ScriptReader::ScriptReader(const CallTable& calls) : table_(&calls), counts_(calls.groups(), 0) {}
ScriptReader::ScriptReader(Skimming, const CallTable& calls)
    : skimming_(true), table_(&calls), counts_(calls.groups(), 0) {}
ScriptReader::ScriptReader(ByteByByte, const CallTable& calls)
    : plain_lines_(false), table_(&calls), counts_(calls.groups(), 0) {}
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
#ifdef VTC_SSE2
  // The bytes that may matter in line[block_start, block_end), a bit each.
  std::uint64_t block = 0;
  std::size_t block_start = 0;
  std::size_t block_end = 0;
#endif
  while (at < size) {
#ifdef VTC_SSE2
    if (at >= block_end) {
      const std::size_t left = size - at;
      if (left >= kBlock) {
        block = MayMatter<!kSkimming>(line.data() + at, kBlock / kPart, *table_);
        block_end = at + kBlock;
      } else {
        // The line's last bytes, padded with zeros, which matter to nothing.
        char last[kBlock] = {};
        std::memcpy(last, line.data() + at, left);
        block = MayMatter<!kSkimming>(last, (left + kPart - 1) / kPart, *table_);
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
    const std::uint8_t byte_class = table_->bytes()[static_cast<unsigned char>(c)];
    if ((byte_class & (kSpecialByte | kCallStartByte)) == 0) {
      ++at;
      continue;
    }
    if ((byte_class & kCallStartByte) != 0) {
      // A name counts only where it starts a word.
      if (kDirective || failure_ || (at != 0 && IsScript(line[at - 1], kWordByte))) {
        ++at;
        continue;
      }
      const std::size_t start = at;
      at = WordEnd(line, at);
      const TableCall* call = table_->Named(line.substr(start, at - start));
      if (call == nullptr) continue;
      std::size_t paren = at;
      while (paren < size && IsScript(line[paren], kBlankByte)) ++paren;
      if (paren < size && line[paren] == '(') {
        OpenCallAt(*call, paren + 1);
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

void ScriptReader::OpenCallAt(const TableCall& call, std::size_t after_paren) {
  if (open_ == 0) {
    copied_.clear();
    copying_ = false;
    from_ = after_paren;
    depth_ = 0;
  }
  ++depth_;  // its parenthesis
  if (open_ == calls_.size()) calls_.emplace_back();
  OpenCall& open = calls_[open_++];
  open.call = &call;
  open.id = ++counts_[call.group];
  open.line_index = line_index_;
  open.depth = depth_;
  if (skimming_) return;  // it takes no arguments and writes no entry
  open.slot = slots_used_;
  open.begin = Offset(after_paren);
  open.commas = 0;
  if (slots_used_ == slots_.size()) slots_.emplace_back();
  slots_[slots_used_].entry.clear();
  slots_[slots_used_].filled = false;
  slots_[slots_used_].group = call.group;
  ++slots_used_;
}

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
  std::array<std::string_view, kMaxArguments + 1> arguments;
  const std::size_t given = open.commas == 0 && Trim(own).empty() ? 0 : open.commas + 1;
  const std::size_t kept = std::min(given, table_->last_taken());
  std::size_t start = open.begin;
  for (std::size_t i = 0; i < kept; ++i) {
    const std::size_t end = i < open.commas ? open.comma_at[i] : text.size();
    arguments[i] = Trim(text.substr(start, end - start));
    start = end + 1;
  }
  const TableCall& call = *open.call;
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
  Uncount(end);
  if (failure_) {
    ConversionError error = ConversionError::WithMessage(std::move(failure_->message));
    error.set_line_index(failure_->line_index);
    failure_.reset();
    throw error;
  }
}

void ScriptReader::Uncount(std::size_t written) {
  for (std::size_t i = written; i < slots_used_; ++i) --counts_[slots_[i].group];
  slots_used_ = 0;
}

void ScriptReader::Restart(const ScriptPlace& place) {
  open_ = 0;
  slots_used_ = 0;
  failure_.reset();
  in_comment_ = false;
  literal_ = 0;
  counts_ = place.counts;
  counts_.resize(table_->groups());
  constants_ = place.constants;
  line_index_ = place.line_index;
}

void ScriptReader::Finish() {
  std::unique_ptr<Failure> failure;
  if (open_ != 0 && !skimming_) {
    const OpenCall& outermost = calls_[0];
    failure = std::make_unique<Failure>(Failure{
        0, outermost.line_index, std::string(outermost.call->name) + ": no closing parenthesis"});
    Uncount(0);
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
    while (at < directive.size() && IsScript(directive[at], kBlankByte)) ++at;
    std::size_t end = at;
    while (end < directive.size() && IsScript(directive[end], kWordByte)) ++end;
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

}  // namespace conversion::detail
