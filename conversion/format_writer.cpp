#include "format_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "pickup_model.h"
#include "value_rules.h"
#include "vehicle_colours.h"

namespace conversion {
namespace {

// A value in a comment may hold any byte but those that end the line or carry the comment on to
// the next one.
bool CanStandInAComment(std::string_view value) {
  const bool control = std::any_of(value.begin(), value.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  return !control && !value.ends_with('\\');
}

std::string Quoted(std::string_view value, std::string_view tail) {
  std::string message;
  message.reserve(value.size() + tail.size() + 1);
  message.push_back('\'');
  message.append(value).append(tail);
  return message;
}

void AppendNumber(std::uint64_t number, std::string& out) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

FormatWriter::FormatWriter(const Format& format)
    : format_(format), written_(format.elements().size(), 0) {
  values_.reserve(format.elements().size());
  for (const FormatElement& element : format.elements()) values_.emplace_back(element.attributes);
}

bool FormatWriter::ConvertLine(std::string_view line, std::string& out, ConversionSummary* summary,
                               std::vector<NumberHole>* holes) {
  const std::string_view name = FirstStartTagName(line);
  const FormatElement* element = name.empty() ? nullptr : format_.Find(name);
  const auto not_converted = [&] {
    if (summary == nullptr) return false;
    const std::string_view counted = StartTagName(line);
    if (!counted.empty()) summary->CountElement(counted);
    return false;
  };
  if (element == nullptr) return not_converted();
  const auto index = static_cast<std::size_t>(element - format_.elements().data());
  detail::NamedValues& values = values_[index];
  values.Clear();
  detail::ReadNamedAttributes(line, values);

  // Which rules write: each of their placeholders has a value.
  writes_.assign(element->rules.size(), false);
  bool any = false;
  for (std::size_t r = 0; r < element->rules.size(); ++r) {
    bool writes = true;
    for (const TemplatePart& part : element->rules[r].parts) {
      if (part.kind == TemplatePart::kAttribute) {
        writes = writes && (values.Has(part.attribute) || part.fallback);
      } else if (part.kind == TemplatePart::kPickupModel) {
        writes = writes && (values.Has(element->type_attribute) || part.fallback);
      }
    }
    writes_[r] = writes;
    any = any || writes;
  }
  if (!any) return not_converted();

  // Every value that a line takes must stand there, before anything is written.
  std::optional<std::string> model;
  std::optional<std::array<int, 2>> colours;
  bool colours_read = false;
  for (std::size_t r = 0; r < element->rules.size(); ++r) {
    if (!writes_[r]) continue;
    for (const TemplatePart& part : element->rules[r].parts) {
      if (part.kind == TemplatePart::kAttribute && values.Has(part.attribute)) {
        const std::string_view value = values.Value(part.attribute);
        if (part.in_comment ? !CanStandInAComment(value) : !IsSafeValue(value)) {
          throw ConversionError::WithMessage(part.in_comment
                                                 ? Quoted(value, "' cannot stand in a comment")
                                                 : NotANumberMessage(value));
        }
      } else if (part.kind == TemplatePart::kPickupModel && !model &&
                 values.Has(element->type_attribute)) {
        model = PickupModelFor(values.Value(element->type_attribute));
      } else if ((part.kind == TemplatePart::kColour1 || part.kind == TemplatePart::kColour2) &&
                 !colours_read) {
        colours_read = true;
        if (values.Has(element->color_attribute)) {
          colours = VehicleColours(values.Value(element->color_attribute));
        }
      }
    }
  }

  const std::uint64_t number = ++written_[index];
  if (summary != nullptr) {
    if (summary->entries.size() < written_.size()) summary->entries.resize(written_.size());
    ++summary->entries[index];
  }
  lines_.clear();
  bool first = true;
  for (std::size_t r = 0; r < element->rules.size(); ++r) {
    if (!writes_[r]) continue;
    if (!first) lines_.push_back('\n');
    first = false;
    for (const TemplatePart& part : element->rules[r].parts) {
      switch (part.kind) {
        case TemplatePart::kText:
          lines_.append(part.text);
          break;
        case TemplatePart::kAttribute: {
          const std::string_view value =
              values.Has(part.attribute) ? values.Value(part.attribute) : *part.fallback;
          if (part.fraction) {
            AppendAsFraction(value, lines_);
          } else {
            lines_.append(value);
          }
          break;
        }
        case TemplatePart::kNumber:
        case TemplatePart::kIndex: {
          const bool minus_one = part.kind == TemplatePart::kIndex;
          if (holes != nullptr) {
            holes->push_back({out.size() + lines_.size(), index, number, minus_one});
          } else {
            AppendNumber(number - (minus_one ? 1 : 0), lines_);
          }
          break;
        }
        case TemplatePart::kPickupModel:
          lines_.append(model ? std::string_view(*model) : std::string_view(*part.fallback));
          break;
        case TemplatePart::kColour1:
        case TemplatePart::kColour2: {
          const int colour = colours ? (*colours)[part.kind == TemplatePart::kColour1 ? 0 : 1] : -1;
          char digits[8];
          const char* const end = std::to_chars(digits, digits + sizeof digits, colour).ptr;
          lines_.append(digits, static_cast<std::size_t>(end - digits));
          break;
        }
      }
    }
  }
  out.append(lines_);
  return true;
}

void FillNumbers(std::string_view text, std::span<const NumberHole> holes,
                 std::span<const std::uint64_t> before, std::string& out) {
  std::size_t from = 0;
  for (const NumberHole& hole : holes) {
    out.append(text.substr(from, hole.offset - from));
    AppendNumber(before[hole.element] + hole.number - (hole.index ? 1 : 0), out);
    from = hole.offset;
  }
  out.append(text.substr(from));
}

void ConvertMapLines(const LineSource& input, LineSink& output, const Format& format,
                     ConversionSummary& summary) {
  for (const std::string& text : format.begin_texts()) output.AppendLine(text);
  FormatWriter writer(format);
  std::string lines;
  for (std::size_t i = 0; i < input.LineCount(); ++i) {
    lines.clear();
    try {
      if (!writer.ConvertLine(input.Line(i), lines, &summary)) continue;
    } catch (ConversionError& error) {
      error.set_line_index(i);
      throw;
    }
    std::string_view rest = lines;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      output.AppendLine(rest.substr(0, end));
      rest.remove_prefix(end + 1);
    }
    output.AppendLine(rest);
  }
  for (const std::string& text : format.end_texts()) output.AppendLine(text);
}

}  // namespace conversion
