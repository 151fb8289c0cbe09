#include "script_conversion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "pickup_model.h"
#include "script_calls.h"

namespace conversion {
namespace {

using detail::AttributeSource;
using detail::kScriptCalls;
using detail::ScriptCall;

enum ScriptByte : std::uint8_t {
  kWord = 1 << 0,     // may stand in a name: letters, digits, '_', '@'
  kSpecial = 1 << 1,  // starts a comment or literal, or nests or separates arguments
  kBlank = 1 << 2,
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
  return classes;
}
constexpr std::array<std::uint8_t, 256> kScriptBytes = MakeScriptBytes();

bool IsScript(char c, ScriptByte what) {
  return (kScriptBytes[static_cast<unsigned char>(c)] & what) != 0;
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

// Whether `text` is a whole number as the language writes it: a sign, then decimal digits or
// "0x" and hexadecimal digits.
bool IsWholeNumber(std::string_view text) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (text.substr(at, 2) == "0x") {
    const std::size_t end = DigitsEnd(text, at + 2, IsHexDigit);
    return end > at + 2 && end == text.size();
  }
  const std::size_t end = DigitsEnd(text, at, IsDigit);
  return end > at && end == text.size();
}

// Whether `text` is a number as the language writes it: a whole number, or decimal digits, a
// '.', digits and an optional exponent, after an optional sign.
bool IsNumber(std::string_view text) {
  if (IsWholeNumber(text)) return true;
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  std::size_t end = DigitsEnd(text, at, IsDigit);
  if (end == at || end == text.size() || text[end] != '.') return false;
  at = end + 1;
  end = DigitsEnd(text, at, IsDigit);
  if (end == at) return false;
  if (end != text.size() && (text[end] == 'e' || text[end] == 'E')) {
    at = end + 1;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    end = DigitsEnd(text, at, IsDigit);
    if (end == at) return false;
  }
  return end == text.size();
}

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
  while (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = Trim(text.substr(1, text.size() - 2));
  }
  return text;
}

std::string NotANumber(std::string_view text) {
  std::string message = "'";
  return message.append(text).append("' is not a number");
}

// The call whose name is `name`, or nullptr.
const ScriptCall* CallNamed(std::string_view name) {
  if (name.size() < detail::kShortestCallName || name.size() > detail::kLongestCallName) {
    return nullptr;
  }
  for (const ScriptCall& call : kScriptCalls) {
    if (call.name == name) return &call;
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

}  // namespace

// A call whose closing parenthesis has not come yet. Its arguments' text is kept from the
// current line as a view while it can be, and copied once it runs over lines or holds comments,
// each comment and line break standing as one blank.
struct ScriptReader::OpenCall {
  const ScriptCall* call = nullptr;
  std::size_t slot = 0;
  std::size_t line_index = 0;
  std::size_t depth = 0;                              // brackets open inside the call
  std::size_t commas = 0;                             // at the call's own level
  std::array<std::size_t, kMaxArguments> comma_at{};  // offsets in the arguments' text
  std::string copied;  // the start of the arguments' text, if it is copied
  bool copying = false;
  std::size_t from = 0;  // where the arguments' text goes on in the current line

  std::size_t Offset(std::size_t at) const { return copied.size() + (at - from); }
  void CopyUpTo(std::string_view line, std::size_t at) {
    copied.append(line.substr(from, at - from));
    copying = true;
  }
};

struct ScriptReader::Slot {
  std::string entry;
  bool filled = false;
};

ScriptReader::ScriptReader(const EntryCounts& counts) : counts_(counts) {}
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
    for (std::size_t i = 0; i < open_; ++i) calls_[i].from = at;
  } else {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '#') {
      ReadDirective(line.substr(first + 1));
      Scan<true>(line, first + 1, out);
      ++line_index_;
      return;
    }
  }
  if (literal_ == 0) Scan<false>(line, at, out);
  // A line break stands as a blank in the arguments of the calls it runs through.
  for (std::size_t i = 0; i < open_; ++i) {
    OpenCall& call = calls_[i];
    if (!in_comment_) call.CopyUpTo(line, line.size());
    call.copied.push_back(' ');
    call.from = 0;
  }
  ++line_index_;
}

template <bool kDirective>
void ScriptReader::Scan(std::string_view line, std::size_t at, std::string& out) {
  const std::size_t size = line.size();
  while (at < size) {
    const char c = line[at];
    const std::uint8_t byte_class = kScriptBytes[static_cast<unsigned char>(c)];
    if (byte_class == 0 || byte_class == kBlank) {
      ++at;
      continue;
    }
    if (byte_class == kWord) {
      const std::size_t start = at;
      while (at < size && IsScript(line[at], kWord)) ++at;
      if (kDirective || failure_) continue;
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
        const std::size_t calls = kDirective ? 0 : open_;
        for (std::size_t i = 0; i < calls; ++i) {
          calls_[i].CopyUpTo(line, at);
          calls_[i].copied.push_back(' ');
        }
        if (line[at + 1] == '/') {
          for (std::size_t i = 0; i < calls; ++i) calls_[i].from = size;
          return;
        }
        const std::size_t end = line.find("*/", at + 2);
        if (end == std::string_view::npos) {
          in_comment_ = true;
          return;
        }
        at = end + 2;
        for (std::size_t i = 0; i < calls; ++i) calls_[i].from = at;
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
          for (std::size_t i = 0; i < open_; ++i) ++calls_[i].depth;
        } else if (c == ',') {
          if (innermost.depth == 0) {
            if (innermost.commas < kMaxArguments) {
              innermost.comma_at[innermost.commas] = innermost.Offset(at);
            }
            ++innermost.commas;
          }
        } else if (innermost.depth > 0) {
          for (std::size_t i = 0; i < open_; ++i) --calls_[i].depth;
        } else if (c == ')') {
          CloseCall(line, at, out);
        }
        break;
    }
    ++at;
  }
}

void ScriptReader::OpenCallAt(std::size_t call, std::size_t after_paren) {
  for (std::size_t i = 0; i < open_; ++i) ++calls_[i].depth;  // its parenthesis
  if (open_ == calls_.size()) calls_.emplace_back();
  OpenCall& open = calls_[open_++];
  open.call = &kScriptCalls[call];
  open.slot = slots_used_;
  open.line_index = line_index_;
  open.depth = 0;
  open.commas = 0;
  open.copied.clear();
  open.copying = false;
  open.from = after_paren;
  if (slots_used_ == slots_.size()) slots_.emplace_back();
  slots_[slots_used_].entry.clear();
  slots_[slots_used_].filled = false;
  ++slots_used_;
}

namespace {

// Appends the entry of `call`, with arguments `arguments`, to `out`; or gives the message of the
// first argument, by place, that it cannot convert.
std::optional<std::string> AppendEntry(const ScriptCall& call,
                                       std::span<const std::string_view> arguments,
                                       const ScriptConstants& constants, std::size_t id,
                                       std::string& out) {
  // The number an argument stands for, or nothing when it stands for none.
  const auto number = [&](std::string_view argument) -> std::optional<std::string_view> {
    const std::string_view text = WithoutParentheses(argument);
    if (IsNumber(text)) return text;
    if (IsName(text)) {
      const auto constant = constants.find(text);
      if (constant != constants.end()) return std::string_view(constant->second);
    }
    return std::nullopt;
  };
  std::size_t failed_at = SIZE_MAX;
  std::string message;
  const auto fail = [&](std::size_t argument, std::string text) {
    if (argument < failed_at) {
      failed_at = argument;
      message = std::move(text);
    }
  };
  const auto value = [&](std::size_t argument) -> std::string_view {
    const std::optional<std::string_view> found = number(arguments[argument - 1]);
    if (!found) fail(argument, NotANumber(arguments[argument - 1]));
    return found.value_or("");
  };
  const auto pair_value = [&](const detail::PairSource& source,
                              std::size_t argument) -> std::string_view {
    if (!source.from_argument || argument > arguments.size() || arguments[argument - 1] == "_") {
      return source.text;
    }
    return value(argument);
  };

  const std::size_t kind = call.kind;
  const std::span<const std::string_view> names = detail::kEntryAttributes[kind];
  std::array<std::string_view, detail::kMaxEntryAttributes> values{};
  std::string type;
  std::array<char, 16> colours_text{};
  bool has_colours = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const AttributeSource& source = detail::kEntrySources[kind][i];
    switch (source.what) {
      case AttributeSource::kArgument:
        values[i] = value(source.argument);
        break;
      case AttributeSource::kPickupType: {
        const std::string_view model = value(source.argument);
        if (model.empty()) break;
        if (!IsWholeNumber(model)) {
          std::string text = "'";
          text.append(arguments[source.argument - 1]).append("' is not a whole number");
          fail(source.argument, std::move(text));
          break;
        }
        const std::optional<std::int64_t> number_value = WholeValue(model);
        std::optional<std::string> found =
            number_value ? PickupTypeFor(*number_value) : std::nullopt;
        if (!found) {
          std::string text = "no pickup type gives model ";
          fail(source.argument, std::move(text.append(model)));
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
        const std::string_view first = value(source.argument);
        const std::string_view second = value(source.argument + 1u);
        // A palette number: 1 to 3 decimal digits, at most 255.
        const auto palette = [](std::string_view text) -> std::optional<int> {
          if (text.empty() || text.size() > 3 || DigitsEnd(text, 0, IsDigit) != text.size()) {
            return std::nullopt;
          }
          int number_value = 0;
          std::from_chars(text.data(), text.data() + text.size(), number_value);
          if (number_value > 255) return std::nullopt;
          return number_value;
        };
        const std::optional<int> c1 = palette(first);
        const std::optional<int> c2 = palette(second);
        if (!c1 || (!c2 && second != "-1")) break;
        char* end = std::to_chars(colours_text.data(), colours_text.data() + 4, *c1).ptr;
        if (c2) {
          *end++ = ',';
          end = std::to_chars(end, end + 4, *c2).ptr;
        }
        values[i] = std::string_view(colours_text.data(),
                                     static_cast<std::size_t>(end - colours_text.data()));
        has_colours = true;
        break;
      }
      case AttributeSource::kZero:
        values[i] = "0";
        break;
    }
  }
  if (failed_at != SIZE_MAX) return message;

  const std::string_view element = detail::kRecordKinds[kind].tag.substr(1);
  char id_text[24];
  const std::size_t id_size =
      static_cast<std::size_t>(std::to_chars(id_text, id_text + sizeof id_text, id).ptr - id_text);
  out.append("    <").append(element).append(" id=\"").append(element).append(" (");
  out.append(id_text, id_size).append(")\"");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (detail::kEntrySources[kind][i].what == AttributeSource::kColours && !has_colours) continue;
    out.push_back(' ');
    out.append(names[i]).append("=\"").append(values[i]).push_back('"');
  }
  out.append(" />\n");
  return std::nullopt;
}

}  // namespace

void ScriptReader::CloseCall(std::string_view line, std::size_t at, std::string& out) {
  OpenCall& open = calls_[--open_];
  for (std::size_t i = 0; i < open_; ++i) --calls_[i].depth;  // its parenthesis
  std::string_view text;
  if (open.copying) {
    open.CopyUpTo(line, at);
    text = open.copied;
  } else {
    text = line.substr(open.from, at - open.from);
  }
  std::array<std::string_view, kMaxArguments> arguments;
  const std::size_t given = open.commas == 0 && Trim(text).empty() ? 0 : open.commas + 1;
  const std::size_t kept = std::min(given, kMaxArguments);
  std::size_t start = 0;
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
  } else if (std::optional<std::string> message =
                 AppendEntry(call, std::span(arguments).first(kept), constants_,
                             counts_[call.kind] + 1, entry)) {
    Fail(open.slot, open.line_index, std::move(*message));
  } else {
    ++counts_[call.kind];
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

void ScriptReader::Finish() {
  std::unique_ptr<Failure> failure;
  if (open_ != 0) {
    const OpenCall& outermost = calls_[0];
    failure = std::make_unique<Failure>(Failure{
        0, outermost.line_index, std::string(outermost.call->name) + ": no closing parenthesis"});
  }
  open_ = 0;
  slots_used_ = 0;
  failure_.reset();
  in_comment_ = false;
  literal_ = 0;
  constants_.clear();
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
  const auto known = constants_.find(name);
  if (known != constants_.end()) constants_.erase(known);
  if (kind == "undef" || directive.starts_with('(')) return;  // a macro with parameters
  const std::size_t comment = std::min(directive.find("//"), directive.find("/*"));
  const std::string_view value = WithoutParentheses(Trim(directive.substr(0, comment)));
  if (IsNumber(value)) constants_.emplace(name, value);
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
