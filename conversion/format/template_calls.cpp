#include "conversion/format/template_calls.h"

#include <algorithm>
#include <cstddef>
#include <optional>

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

// The call whose name starts at tokens[at], if one does.
std::optional<TemplateCall> CallAt(const std::vector<Token>& tokens, std::size_t at) {
  TemplateCall call;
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

}  // namespace

std::vector<TemplateCall> CallsIn(const FormatRule& rule) {
  const std::vector<Token> tokens = TokensOf(rule);
  std::vector<TemplateCall> calls;
  for (std::size_t at = 0; at < tokens.size(); ++at) {
    // A name starts a word, as the script reader takes words ('@' too, and a value, which may
    // end in a letter or digit), in the code, and does not start with a digit.
    const bool starts_name = tokens[at].IsWord() && tokens[at].code &&
                             !(tokens[at].byte >= '0' && tokens[at].byte <= '9') &&
                             (at == 0 || !(tokens[at - 1].IsWord() || tokens[at - 1].Is('@') ||
                                           tokens[at - 1].placeholder != nullptr));
    if (!starts_name) continue;
    if (std::optional<TemplateCall> call = CallAt(tokens, at)) calls.push_back(std::move(*call));
  }
  return calls;
}

}  // namespace conversion::detail
