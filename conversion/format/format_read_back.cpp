#include "conversion/format/format_read_back.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "conversion/format/template_lexer.h"

namespace conversion::detail {
namespace {

// A template as a run of tokens: each byte of its own text, or a placeholder.
struct Token {
  char byte = 0;
  const TemplatePart* placeholder = nullptr;
  bool code = true;  // not in a literal or a block comment

  bool Is(char c) const { return placeholder == nullptr && code && byte == c; }
  bool IsWord() const {
    return placeholder == nullptr &&
           ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '_');
  }
  bool IsBlank() const { return Is(' ') || Is('\t'); }
};

// The tokens of a template before its comment, which the script reader skips; none where the
// line would be a directive, or where it leaves open what would hide the lines after it.
std::vector<Token> TokensOf(const FormatRule& rule) {
  std::vector<Token> tokens;
  TemplateLexer lexer;
  bool comment = false;
  for (const TemplatePart& part : rule.parts) {
    if (part.IsPlaceholder()) {
      lexer.TakeValue();
      if (!comment) tokens.push_back({0, &part, true});
      continue;
    }
    for (const char c : part.text) {
      const TemplateLexer::Context context = lexer.Take(c);
      if (comment) continue;
      if (context == TemplateLexer::kComment) {
        tokens.pop_back();  // the first slash
        comment = true;
        continue;
      }
      tokens.push_back({c, nullptr, context == TemplateLexer::kCode});
    }
  }
  const auto first = std::find_if(tokens.begin(), tokens.end(),
                                  [](const Token& token) { return !token.IsBlank(); });
  if (lexer.LeavesOpen() || (first != tokens.end() && first->Is('#'))) tokens.clear();
  return tokens;
}

// Whether a placeholder gives the entry something, so that reading back needs it as an argument.
bool Gives(const TemplatePart& part) {
  return !part.in_comment && part.kind != TemplatePart::kNumber &&
         part.kind != TemplatePart::kIndex;
}

struct Call {
  std::string name;
  // The placeholder that each argument is as a whole, or nullptr.
  std::vector<const TemplatePart*> arguments;
};

// The call whose name starts at tokens[at], if one does.
std::optional<Call> CallAt(const std::vector<Token>& tokens, std::size_t at) {
  Call call;
  std::size_t i = at;
  for (; i < tokens.size() && tokens[i].IsWord(); ++i) call.name.push_back(tokens[i].byte);
  while (i < tokens.size() && tokens[i].IsBlank()) ++i;
  if (i == tokens.size() || !tokens[i].Is('(')) return std::nullopt;
  std::size_t depth = 0;
  std::size_t start = i + 1;
  const auto argument = [&](std::size_t end) {
    while (start < end && tokens[start].IsBlank()) ++start;
    while (end > start && tokens[end - 1].IsBlank()) --end;
    call.arguments.push_back(end == start + 1 ? tokens[start].placeholder : nullptr);
  };
  for (++i; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    // Literals and block comments hold nothing that opens, closes or separates.
    if (token.placeholder != nullptr || !token.code) continue;
    if (token.Is('(') || token.Is('[') || token.Is('{')) {
      ++depth;
    } else if (token.Is(')') && depth == 0) {
      argument(i);
      // No argument at all: one empty argument stands for none.
      if (call.arguments.size() == 1 && start == i) call.arguments.clear();
      return call;
    } else if (token.Is(')') || token.Is(']') || token.Is('}')) {
      if (depth > 0) --depth;
    } else if (token.Is(',') && depth == 0) {
      argument(i);
      start = i + 1;
    }
  }
  return std::nullopt;
}

// The first call of the rule, by where it starts, of which every placeholder that gives the entry
// something is one whole argument.
std::optional<Call> ReadableCall(const FormatRule& rule) {
  const std::vector<Token> tokens = TokensOf(rule);
  std::size_t giving = 0;
  for (const TemplatePart& part : rule.parts)
    giving += part.IsPlaceholder() && Gives(part) ? 1u : 0u;
  for (std::size_t at = 0; at < tokens.size(); ++at) {
    // A name starts a word, as the script reader takes words ('@' too, and a value, which may
    // end in a letter or digit), in the code, and does not start with a digit.
    const bool starts_name = tokens[at].IsWord() && tokens[at].code &&
                             !(tokens[at].byte >= '0' && tokens[at].byte <= '9') &&
                             (at == 0 || !(tokens[at - 1].IsWord() || tokens[at - 1].Is('@') ||
                                           tokens[at - 1].placeholder != nullptr));
    if (!starts_name) continue;
    const std::optional<Call> call = CallAt(tokens, at);
    if (!call) continue;
    const std::size_t whole = static_cast<std::size_t>(
        std::count_if(call->arguments.begin(), call->arguments.end(),
                      [](const TemplatePart* part) { return part != nullptr && Gives(*part); }));
    // Placeholders past the arguments that are read back would be lost.
    const bool too_far = std::any_of(
        call->arguments.begin() +
            static_cast<std::ptrdiff_t>(std::min(call->arguments.size(), kMostArgumentsReadBack)),
        call->arguments.end(),
        [](const TemplatePart* part) { return part != nullptr && Gives(*part); });
    if (whole == giving && !too_far) return call;
  }
  return std::nullopt;
}

// What reading `call` back writes into an entry of `element`.
ReadBackCall MakeReadBack(const Call& call, std::size_t element, const FormatRule& rule) {
  ReadBackCall read;
  read.name = std::string(call.name);
  read.element = element;
  read.rule_line = rule.line;
  const TemplatePart* colour2 = nullptr;
  std::size_t colour2_at = 0;
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    const TemplatePart* part = call.arguments[i];
    if (part == nullptr) continue;
    if (!part->fallback && !part->in_comment) read.needed = i + 1;
    if (part->kind == TemplatePart::kColour2 && colour2 == nullptr) {
      colour2 = part;
      colour2_at = i + 1;
    }
  }
  const auto has = [&read](std::string_view name) {
    return std::any_of(read.attributes.begin(), read.attributes.end(),
                       [name](const ReadBackCall::Attribute& known) { return known.name == name; });
  };
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    const TemplatePart* part = call.arguments[i];
    if (part == nullptr || !Gives(*part)) continue;
    ReadBackCall::Attribute attribute;
    attribute.argument = i + 1;
    attribute.fallback = part->fallback;
    switch (part->kind) {
      case TemplatePart::kAttribute:
        attribute.name = part->text;
        break;
      case TemplatePart::kPickupModel:
        attribute.name = "type";
        attribute.source = ReadBackCall::Attribute::kPickupType;
        break;
      case TemplatePart::kColour1:
        attribute.name = "color";
        attribute.source = ReadBackCall::Attribute::kColours;
        attribute.second = colour2_at;
        if (colour2 != nullptr) attribute.second_fallback = colour2->fallback;
        break;
      default:
        continue;  // the second colour is written with the first
    }
    // An entry's own id is written from its number; a name that stands twice, once.
    if (attribute.name == "id" || has(attribute.name)) continue;
    read.attributes.push_back(std::move(attribute));
  }
  return read;
}

}  // namespace

std::vector<ReadBackCall> ReadBackCalls(const std::vector<FormatElement>& elements) {
  struct Candidate {
    const FormatRule* rule;
    std::size_t element;
  };
  std::vector<Candidate> rules;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    for (const FormatRule& rule : elements[e].rules) rules.push_back({&rule, e});
  }
  std::sort(rules.begin(), rules.end(),
            [](const Candidate& a, const Candidate& b) { return a.rule->line < b.rule->line; });
  std::vector<ReadBackCall> calls;
  for (const Candidate& candidate : rules) {
    const std::optional<Call> call = ReadableCall(*candidate.rule);
    if (!call) continue;
    const bool taken = std::any_of(calls.begin(), calls.end(), [&](const ReadBackCall& known) {
      return known.name == call->name;
    });
    if (!taken) calls.push_back(MakeReadBack(*call, candidate.element, *candidate.rule));
  }
  return calls;
}

}  // namespace conversion::detail
