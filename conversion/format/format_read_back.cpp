#include "conversion/format/format_read_back.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "conversion/format/template_calls.h"

namespace conversion::detail {
namespace {

// Whether a placeholder gives the entry something, so that reading back needs it as an argument.
bool Gives(const TemplatePart& part) {
  return !part.in_comment && part.kind != TemplatePart::kNumber &&
         part.kind != TemplatePart::kIndex;
}

// The first call of the rule, by where it starts, of which every placeholder that gives the entry
// something is one whole argument.
std::optional<TemplateCall> ReadableCall(const FormatRule& rule) {
  std::size_t giving = 0;
  for (const TemplatePart& part : rule.parts)
    giving += part.IsPlaceholder() && Gives(part) ? 1u : 0u;
  for (TemplateCall& call : CallsIn(rule)) {
    const std::size_t whole = static_cast<std::size_t>(
        std::count_if(call.arguments.begin(), call.arguments.end(),
                      [](const TemplatePart* part) { return part != nullptr && Gives(*part); }));
    // Placeholders past the arguments that are read back would be lost.
    const bool too_far = std::any_of(
        call.arguments.begin() +
            static_cast<std::ptrdiff_t>(std::min(call.arguments.size(), kMostArgumentsReadBack)),
        call.arguments.end(),
        [](const TemplatePart* part) { return part != nullptr && Gives(*part); });
    if (whole == giving && !too_far) return std::move(call);
  }
  return std::nullopt;
}

// What reading `call` back writes into an entry of `element`.
ReadBackCall MakeReadBack(const TemplateCall& call, std::size_t element, const FormatRule& rule) {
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
        attribute.name = part->text;  // of several names, the first
        break;
      case TemplatePart::kLodModel:
        attribute.name = "lodModel";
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
    const std::optional<TemplateCall> call = ReadableCall(*candidate.rule);
    if (!call) continue;
    const bool taken = std::any_of(calls.begin(), calls.end(), [&](const ReadBackCall& known) {
      return known.name == call->name;
    });
    if (!taken) calls.push_back(MakeReadBack(*call, candidate.element, *candidate.rule));
  }
  return calls;
}

}  // namespace conversion::detail
