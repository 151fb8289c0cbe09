/*
 * Turns a format text into the tables that every later conversion reads. Compile goes over the
 * lines twice: ElementsOf first gathers the element names, so that a text may count an element
 * whose rule stands further down, then the main loop sorts each line into a text or a rule. Parse
 * cuts a rule's template into literal and placeholder parts, with a TemplateLexer telling code
 * from literals and comments, and NoteCalls then looks at the calls those parts form. Parts name
 * attributes by their place in the element's list, which only grows, so places given to earlier
 * rules stay right. The first fault throws FormatError with its line, and no Format is made.
 */
#include "conversion/format.h"

#include <algorithm>
#include <utility>

#include "conversion/format/format_read_back.h"
#include "conversion/format/format_tables.h"
#include "conversion/format/template_calls.h"
#include "conversion/format/template_lexer.h"
#include "conversion/lines.h"
#include "conversion/map/removals.h"
#include "conversion/report/limits.h"
#include "conversion/script/script_text.h"

namespace conversion {
namespace {

using detail::FormatElement;
using detail::FormatRule;
using detail::FormatTables;
using detail::FormatText;
using detail::ShapeItem;
using detail::TemplatePart;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The '@' is kept for the text lines, so a misspelt "@begin" fails in Compile as no element name
// instead of becoming a rule.
bool IsElementName(std::string_view name) {
  return !name.empty() && name.front() != '@' &&
         name.find_first_of(" \t<>/{}") == std::string_view::npos;
}

// The computed placeholders, by the name after '@'.
constexpr std::pair<std::string_view, TemplatePart::Kind> kComputed[] = {
    {"n", TemplatePart::kNumber},
    {"i", TemplatePart::kIndex},
    {"pickupModel", TemplatePart::kPickupModel},
    {"color1", TemplatePart::kColour1},
    {"color2", TemplatePart::kColour2},
    {"lodModel", TemplatePart::kLodModel},
};

// A placeholder that starts at template[at], a '{': {NAME}, {NAME|DEFAULT}, {NAME:f},
// {NAME:f|DEFAULT}, {NAME:i}, {NAME:i|DEFAULT}, NAME one name or several separated by commas, or
// one name after '@' (and then without ":f" or ":i").
struct Placeholder {
  bool computed = false;
  std::vector<std::string_view> names;
  std::optional<detail::NumberKind> number;
  // Empty optional without a '|'; "{x|}" gives an empty default, which is not the same as none.
  std::optional<std::string_view> fallback;
  std::size_t end = 0;  // after its '}'
};

bool IsNameByte(char c) { return IsLetter(c) || detail::IsDigit(c) || c == '_' || c == '-'; }

// Gives nothing unless the whole form matches; Parse then takes the '{' as plain text, so a
// script's own braces need no escape. "{model,id:i|0}" at 0 gives the names model and id, a whole
// number, the default "0" and end 14.
std::optional<Placeholder> PlaceholderAt(std::string_view text, std::size_t at) {
  Placeholder placeholder;
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '@') {
    placeholder.computed = true;
    ++i;
  }
  while (true) {
    const std::size_t name_start = i;
    // Also met after a comma, so "{a,}" or "{a,1}" is no placeholder but text.
    if (i == text.size() || !(IsLetter(text[i]) || text[i] == '_')) return std::nullopt;
    while (i < text.size() && IsNameByte(text[i])) ++i;
    placeholder.names.push_back(text.substr(name_start, i - name_start));
    // A computed name stands alone: "{@n,x}" stops at the comma and fails at the check for '}'.
    if (placeholder.computed || i == text.size() || text[i] != ',') break;
    ++i;
  }
  // i is at most text.size() here, where compare takes an empty piece and matches neither suffix,
  // so a template that ends early does not throw.
  if (!placeholder.computed && (text.compare(i, 2, ":f") == 0 || text.compare(i, 2, ":i") == 0)) {
    placeholder.number =
        text[i + 1] == 'f' ? detail::NumberKind::kFraction : detail::NumberKind::kWhole;
    i += 2;
  }
  if (i < text.size() && text[i] == '|') {
    // Looking for either brace keeps a default from holding one: in "{a|{b}}" the inner '{' comes
    // first, so the outer form is text and "{b}" is still found by itself.
    const std::size_t close = text.find_first_of("{}", i + 1);
    if (close == std::string_view::npos || text[close] != '}') return std::nullopt;
    placeholder.fallback = text.substr(i + 1, close - i - 1);
    i = close;
  }
  if (i == text.size() || text[i] != '}') return std::nullopt;
  placeholder.end = i + 1;
  return placeholder;
}

// A count that starts at text[at]: {@count:ELEMENT}, ELEMENT all up to the next '}' (which no
// element name holds), and where it ends.
constexpr std::string_view kCountStart = "{@count:";
struct Count {
  // As written, perhaps empty or unknown; ParseText checks it against the format's elements.
  std::string_view element;
  std::size_t end = 0;
};

std::optional<Count> CountAt(std::string_view text, std::size_t at) {
  if (text.compare(at, kCountStart.size(), kCountStart) != 0) return std::nullopt;
  const std::size_t from = at + kCountStart.size();
  const std::size_t close = text.find_first_of("{}", from);
  if (close == std::string_view::npos || text[close] != '}') return std::nullopt;
  return Count{text.substr(from, close - from), close + 1};
}

// The place of `name` in `names`, added at the end when it is not there yet.
std::size_t PlaceOf(std::vector<std::string>& names, std::string_view name) {
  // Rules of one element that use the same attribute share its place. Entries must not be removed
  // or reordered, since parts hold these places as indexes.
  const auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end()) return static_cast<std::size_t>(found - names.begin());
  names.emplace_back(name);
  return names.size() - 1;
}

// The parts of a template, its attributes placed in `element`.
std::vector<TemplatePart> Parse(std::string_view text, std::size_t line, FormatElement& element,
                                bool& numbers_entries) {
  std::vector<TemplatePart> parts;
  detail::TemplateLexer lexer;
  bool in_comment = false;
  // Adds to the text part at the end or starts one, so two text parts do not stand side by side.
  const auto literal = [&parts](char c) {
    if (parts.empty() || parts.back().kind != TemplatePart::kText) parts.emplace_back();
    parts.back().text.push_back(c);
  };
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '{') {
      // Must come before PlaceholderAt, which refuses a ':' after a computed name and would let
      // the count pass silently as literal text.
      if (const std::optional<Count> count = CountAt(text, at)) {
        throw FormatError(line, "'" + std::string(text.substr(at, count->end - at)) +
                                    "' counts only in a @begin, @text or @end text");
      }
    }
    const std::optional<Placeholder> found =
        text[at] == '{' ? PlaceholderAt(text, at) : std::nullopt;
    if (!found) {
      // Two slashes side by side in the template's own text begin its comment, where the
      // script reads them so: not in a literal or a block comment.
      in_comment = lexer.Take(text[at]) == detail::TemplateLexer::kComment;
      literal(text[at++]);
      continue;
    }
    // Take does not see the placeholder's own characters, so a quote or slashes inside a default
    // cannot open a literal or a comment.
    lexer.TakeValue();
    TemplatePart part;
    part.fallback = found->fallback;
    part.number = found->number;
    part.in_comment = in_comment;
    // Of several names the first, which is the one that reading back writes; the others go to
    // `also` as places only.
    part.text = std::string(found->names.front());
    if (found->computed) {
      const auto computed =
          std::find_if(std::begin(kComputed), std::end(kComputed),
                       [&](const auto& entry) { return entry.first == found->names.front(); });
      // Unlike a malformed placeholder, which stays text, a well-formed one with an unknown name
      // after '@' is a fault.
      if (computed == std::end(kComputed)) {
        throw FormatError(
            line, "unknown placeholder '" + std::string(text.substr(at, found->end - at)) + "'");
      }
      part.kind = computed->second;
      if (part.kind == TemplatePart::kNumber || part.kind == TemplatePart::kIndex) {
        // Only ever set, so one numbering rule is enough to mark the whole format.
        numbers_entries = true;
      } else if (part.kind == TemplatePart::kPickupModel) {
        // Computed values come from a fixed attribute, placed among the named ones as if the
        // template had asked for it. Its place is kept on the element because it is the same for
        // all of the element's rules.
        element.type_attribute = PlaceOf(element.attributes, "type");
      } else if (part.kind == TemplatePart::kLodModel) {
        element.lod_attribute = PlaceOf(element.attributes, "lodModel");
      } else {
        element.color_attribute = PlaceOf(element.attributes, "color");
      }
    } else {
      part.kind = TemplatePart::kAttribute;
      part.attribute = PlaceOf(element.attributes, found->names.front());
      for (std::size_t n = 1; n < found->names.size(); ++n) {
        part.also.push_back(PlaceOf(element.attributes, found->names[n]));
      }
    }
    parts.push_back(std::move(part));
    at = found->end;
  }
  return parts;
}

// A @begin, @text or @end text: its bytes as they stand, and its counts of the elements of
// `elements`, the names of the format's elements in the order of their first rules.
FormatText ParseText(std::string_view text, std::size_t line,
                     const std::vector<std::string_view>& elements, bool& counts) {
  FormatText parsed;
  parsed.line = line;
  // Start of the bytes not yet put into a part. "A {@count:x} B" becomes the text "A ", a count of
  // x and the text " B".
  std::size_t from = 0;
  const auto bytes = [&](std::size_t end) {
    if (end == from) return;
    if (parsed.parts.empty() || parsed.parts.back().count_of != FormatText::kNoElement) {
      parsed.parts.emplace_back();
    }
    parsed.parts.back().text.append(text.substr(from, end - from));
  };
  for (std::size_t at = text.find('{'); at != std::string_view::npos;) {
    const std::optional<Count> count = CountAt(text, at);
    if (!count) {
      // `from` stays behind, so a '{' that begins no count goes out with the text around it.
      at = text.find('{', at + 1);
      continue;
    }
    const auto element = std::find(elements.begin(), elements.end(), count->element);
    if (!IsElementName(count->element) || element == elements.end()) {
      throw FormatError(line, "'" + std::string(count->element) + "' is no element name");
    }
    bytes(at);
    FormatText::Part part;
    // The same index finds the element in FormatTables::elements, since both lists follow the
    // order of first rules; AppendText looks up the line counts by it.
    part.count_of = static_cast<std::size_t>(element - elements.begin());
    parsed.parts.push_back(std::move(part));
    counts = true;
    from = count->end;
    at = text.find('{', from);
  }
  bytes(text.size());
  return parsed;
}

// The names of the elements that have rules, in the order of each one's first rule; a line that
// is no rule, or a rule of no element, gives none.
std::vector<std::string_view> ElementsOf(const TextLines& lines) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const std::string_view line = lines.Line(i);
    const std::string_view content = detail::Trim(line);
    const std::size_t colon = line.find(':');
    // Faulty lines are passed over without an error here; Compile's own loop reports them with
    // their number.
    if (content.empty() || content.front() == '#' || colon == std::string_view::npos) continue;
    const std::string_view name = detail::Trim(line.substr(0, colon));
    if (IsElementName(name) && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

// Notes what the calls in the code of `rule` ask for: whether one removes buildings, and the
// first that the game limits, with the parts that stand at its arguments of a limited range.
void NoteCalls(FormatRule& rule) {
  constexpr std::string_view kRemoval =
      detail::kRemovalCall.substr(0, detail::kRemovalCall.size() - 1);  // without its '('
  for (const detail::TemplateCall& call : detail::CallsIn(rule)) {
    // Stands before the `continue` below so that a removal is noticed even after a limited call
    // was found.
    rule.removal = rule.removal || call.name == kRemoval;
    const std::size_t limit = detail::LimitOf(call.name);
    if (rule.limit || limit == detail::kNoLimit) continue;
    rule.limit = limit;
    const detail::ArgumentRange& range = detail::kCallLimits[limit].range;
    for (std::size_t k = 0; k < range.place_count; ++k) {
      const std::size_t place = range.places[k];
      // An argument beyond those the call has counts like one that is no single placeholder: its
      // range is not noted.
      const TemplatePart* part = place < call.arguments.size() ? call.arguments[place] : nullptr;
      if (part != nullptr && part->kind == TemplatePart::kAttribute) {
        // The call's arguments point into rule.parts, so the difference is the part's index there.
        rule.ranged_parts.push_back(static_cast<std::size_t>(part - rule.parts.data()));
      }
    }
  }
}

}  // namespace

namespace detail {

// Returns the context that `c` itself belongs to. Two characters are needed to open a comment, so
// the first slash of "//" is still reported as code. A line comment has no way out, a template
// being one line.
TemplateLexer::Context TemplateLexer::Take(char c) {
  switch (context_) {
    case kComment:
      break;
    case kLiteral:
      // The character after a backslash is passed over whatever it is, so \" does not close the
      // literal and the second backslash of a pair escapes nothing.
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == quote_) {
        context_ = kCode;
        return kLiteral;  // the closing quote is the literal's own
      }
      break;
    case kBlockComment:
      if (last_ == '*' && c == '/') {
        context_ = kCode;
        last_ = 0;
        return kBlockComment;
      }
      last_ = c;
      break;
    case kCode:
      if (last_ == '/' && (c == '/' || c == '*')) {
        context_ = c == '/' ? kComment : kBlockComment;
        last_ = 0;
      } else if (c == '"' || c == '\'') {
        context_ = kLiteral;
        quote_ = c;
        last_ = 0;
      } else {
        last_ = c;
      }
      break;
  }
  return context_;
}

}  // namespace detail

FormatError::FormatError(std::size_t line, std::string message)
    : std::runtime_error(message), line_(line), message_(std::move(message)) {}

std::string FormatError::Located(std::string_view name) const {
  return std::string(name) + ":" + std::to_string(line_) + ": " + message_;
}

Format::Format(std::shared_ptr<const FormatTables> tables) : tables_(std::move(tables)) {}

Format Format::Compile(std::string_view text, bool read_back) {
  auto format = std::make_shared<FormatTables>();
  const TextLines lines(text);
  // At least 1, so that even an empty text reports "no rule" on a line that counts from 1.
  format->last_line = std::max<std::size_t>(lines.LineCount(), 1);
  const std::vector<std::string_view> elements = ElementsOf(lines);
  // Runs are numbered from 0. The lines rule, rule, @text, rule give two runs and the shape run 0,
  // text, run 1.
  std::size_t runs = 0;
  bool in_run = false;  // the last rule or @text line was a rule
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const std::size_t number = i + 1;
    const std::string_view line = lines.Line(i);
    const std::string_view content = detail::Trim(line);
    if (content.empty() || content.front() == '#') continue;
    // The first ':' ends the name; later ones, as in "{x:f}", belong to the template.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      throw FormatError(number, "no ':' after the element name");
    }
    const std::string_view name = detail::Trim(line.substr(0, colon));
    const std::string_view body = detail::Trim(line.substr(colon + 1));
    if (name == "@begin" || name == "@end" || name == "@text") {
      FormatText parsed = ParseText(body, number, elements, format->counts);
      if (name == "@text") {
        format->shape.push_back({ShapeItem::kText, std::move(parsed)});
        in_run = false;
      } else {
        (name == "@begin" ? format->begin_texts : format->end_texts).push_back(std::move(parsed));
      }
      continue;
    }
    if (!IsElementName(name)) {
      throw FormatError(number, "'" + std::string(name) + "' is no element name");
    }
    auto element = std::find_if(format->elements.begin(), format->elements.end(),
                                [name](const FormatElement& known) { return known.name == name; });
    if (element == format->elements.end()) {
      format->elements.emplace_back();
      // Looked up anew for each line, because growing the vector may move the elements and leave
      // an older iterator dangling.
      element = format->elements.end() - 1;
      element->name = std::string(name);
    }
    if (!in_run) {
      format->shape.push_back({runs++, {}});
      in_run = true;
    }
    FormatRule rule;
    rule.line = number;
    rule.run = runs - 1;
    rule.parts = Parse(body, number, *element, format->numbers_entries);
    // Needs the finished parts, as it stores indexes into them.
    NoteCalls(rule);
    element->rules.push_back(std::move(rule));
  }
  if (format->elements.empty()) throw FormatError(format->last_line, "no rule");
  format->runs = runs;
  // Waits for all rules, since calls are picked in line order over every element and the first
  // rule to use a call name keeps it. Done even without `read_back`, so that reads_back() can
  // answer for any format.
  format->read_back_calls = detail::ReadBackCalls(format->elements);
  if (read_back && format->read_back_calls.empty()) {
    throw FormatError(format->last_line, std::string(kNoCallToRead));
  }
  return Format(std::move(format));
}

// The views point into the shared tables, so they hold only while a copy of this format lives.
std::vector<std::string_view> Format::ElementNames() const {
  std::vector<std::string_view> names;
  names.reserve(tables_->elements.size());
  for (const FormatElement& element : tables_->elements) names.emplace_back(element.name);
  return names;
}

bool Format::numbers_entries() const { return tables_->numbers_entries; }
bool Format::holds_lines() const { return tables_->HoldsLines(); }
bool Format::reads_back() const { return !tables_->read_back_calls.empty(); }

namespace detail {

// Null for an element without rules; the pointer is good as long as the tables are.
const FormatElement* FormatTables::Find(std::string_view name) const {
  for (const FormatElement& element : elements) {
    if (element.name == name) return &element;
  }
  return nullptr;
}

}  // namespace detail

}  // namespace conversion
