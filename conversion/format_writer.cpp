/*
 * Turns the entries of map lines into output lines by the rules of a format. ConvertLine finds the
 * element by the line's tag, reads the attributes it names and goes over its rules three times: to
 * choose those that write, to check and measure their values, and to write. A refused value stops
 * it before the entry is counted or the output touched. One writer carries the counts and its
 * scratch vectors from line to line, so two threads must not share it. FillNumbers later completes
 * text whose numbers were left as holes, and ConvertMapLines runs one writer over a whole input.
 */
#include "format_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "pickup_model.h"
#include "value_rules.h"
#include "vehicle_colours.h"

namespace conversion {
namespace {

// A value in a comment may hold any byte but those that end the line or carry the comment on to
// the next one.
bool CanStandInAComment(std::string_view value) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
  // refused as control bytes.
  const bool control = std::any_of(value.begin(), value.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  return !control && !value.ends_with('\\');
}

// Adds only the opening quote; `tail` must bring the closing one, as "' cannot stand in a comment"
// does.
std::string Quoted(std::string_view value, std::string_view tail) {
  std::string message;
  message.reserve(value.size() + tail.size() + 1);
  message.push_back('\'');
  message.append(value).append(tail);
  return message;
}

void AppendNumber(std::uint64_t number, std::string& out) {
  // The largest 64-bit number has 20 digits, so the conversion cannot run out of room and needs no
  // error check.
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
  // The element's distance from the start of elements() is the index that values_, written_, the
  // holes and the summary's entries share.
  const auto index = static_cast<std::size_t>(element - format_.elements().data());
  detail::NamedValues& values = values_[index];
  values.Clear();
  detail::ReadNamedAttributes(line, values);

  // Which rules write: each of their placeholders has a value.
  writes_.assign(element->rules.size(), 0);
  bool any = false;
  for (std::size_t r = 0; r < element->rules.size(); ++r) {
    // A rule is held back only by an attribute or pickup type that is missing and has no fallback.
    // Missing colours hold nothing back, as -1 is written for them.
    bool writes = true;
    for (const TemplatePart& part : element->rules[r].parts) {
      if (part.kind == TemplatePart::kAttribute) {
        writes = writes && (values.Has(part.attribute) || part.fallback);
      } else if (part.kind == TemplatePart::kPickupModel) {
        writes = writes && (values.Has(element->type_attribute) || part.fallback);
      }
    }
    writes_[r] = writes ? 1 : 0;
    any = any || writes;
  }
  if (!any) return not_converted();

  // Every value that a line takes must stand there, before anything is written; what the rule
  // makes of each value is worked out once.
  const char* const line_end = line.data() + line.size();
  shapes_.resize(element->attributes.size());
  // shapes_ may still hold results of an earlier entry, so a shape counts only where shaped_ is 1.
  shaped_.assign(element->attributes.size(), 0);
  const auto shape = [&](std::size_t attribute) -> const detail::ValueShape& {
    if (shaped_[attribute] == 0) {
      const std::string_view value = values.Value(attribute);
      shapes_[attribute] = detail::ShapeOf(value.data(), value.size(), line.data(), line_end);
      shaped_[attribute] = 1;
    }
    return shapes_[attribute];
  };
  std::optional<std::string> model;
  std::optional<std::array<int, 2>> colours;
  bool colours_read = false;
  std::size_t bound = 0;  // bytes that the lines take at most
  for (std::size_t r = 0; r < element->rules.size(); ++r) {
    if (writes_[r] == 0) continue;
    bound += 1;  // the line break before it
    for (const TemplatePart& part : element->rules[r].parts) {
      if (part.kind == TemplatePart::kText) {
        bound += part.text.size();
      } else if (part.kind == TemplatePart::kAttribute) {
        if (!values.Has(part.attribute)) {
          bound += part.fallback->size() + kFractionTail.size();
          continue;
        }
        const std::string_view value = values.Value(part.attribute);
        bound += value.size() + kFractionTail.size();
        // Only values of rules that write are checked. Text in a comment needs no number's shape,
        // so its shape is not asked for here.
        if (part.in_comment ? !CanStandInAComment(value) : !shape(part.attribute).safe) {
          throw ConversionError::WithMessage(part.in_comment
                                                 ? Quoted(value, "' cannot stand in a comment")
                                                 : NotANumberMessage(value));
        }
      } else if (part.kind == TemplatePart::kPickupModel) {
        // Looked up once for all the rules. Without a type attribute the model stays empty and the
        // part's fallback is used, which the first pass made sure of.
        if (!model && values.Has(element->type_attribute)) {
          model = PickupModelFor(values.Value(element->type_attribute));
        }
        bound += model ? model->size() : part.fallback->size();
      } else if (part.kind == TemplatePart::kColour1 || part.kind == TemplatePart::kColour2) {
        if (!colours_read && values.Has(element->color_attribute)) {
          colours = VehicleColours(values.Value(element->color_attribute));
        }
        // Set even when the attribute is missing, so that an empty `colours` is not taken for one
        // still to be read.
        colours_read = true;
        bound += 4;
      } else {
        // digits10 is 19, the digits that fit whatever they are; the largest number has one more.
        bound += std::numeric_limits<std::uint64_t>::digits10 + 1;
      }
    }
  }

  // Counted after the checks, so a refused value uses up no number. All rules of the entry share
  // it, and the first entry gets 1.
  const std::uint64_t number = ++written_[index];
  if (summary != nullptr) {
    if (summary->entries.size() < written_.size()) summary->entries.resize(written_.size());
    ++summary->entries[index];
  }
  // Written straight into room taken at once: short pieces move 16 bytes at a time where that
  // many may be read, and the spare bytes are trimmed after.
  constexpr std::size_t kMove = 16;
  const std::size_t start = out.size();
  // This may move the text, so `base` is taken after it, and `line` must not be a view into `out`.
  // The extra kMove bytes leave room for a full move at the very end.
  out.resize(start + bound + kMove);
  char* const base = out.data();
  char* to = base + start;
  // A 3-byte value with 40 bytes left in the line is copied as 16, but `to` moves on by 3, so the
  // next piece overwrites the other 13. Nearer the line's end the exact size is copied, to read
  // nothing past it.
  const auto put = [&to](std::string_view text, const char* readable_end) {
    if (text.size() <= kMove && readable_end - text.data() >= std::ptrdiff_t{kMove}) {
      std::memcpy(to, text.data(), kMove);
    } else {
      std::memcpy(to, text.data(), text.size());
    }
    to += text.size();
  };
  // Template text and fallbacks come with no known readable bytes after them, so exactly their
  // size is copied.
  const auto put_text = [&to](std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    to += text.size();
  };
  const auto put_number = [&to](std::int64_t value) {
    to = std::to_chars(to, to + std::numeric_limits<std::uint64_t>::digits10 + 2, value).ptr;
  };
  bool first = true;
  for (std::size_t r = 0; r < element->rules.size(); ++r) {
    if (writes_[r] == 0) continue;
    // The break goes between lines and not after the last, which ConvertMapLines counts on when it
    // splits them.
    if (!first) *to++ = '\n';
    first = false;
    for (const TemplatePart& part : element->rules[r].parts) {
      switch (part.kind) {
        case TemplatePart::kText:
          put_text(part.text);
          break;
        case TemplatePart::kAttribute:
          if (values.Has(part.attribute)) {
            put(values.Value(part.attribute), line_end);
            // For a value in a comment this may be the first time its shape is worked out.
            if (part.fraction && shape(part.attribute).whole) put_text(kFractionTail);
          } else if (part.fraction) {
            put_text(*part.fallback);
            if (IsWholeNumber(*part.fallback)) put_text(kFractionTail);
          } else {
            put_text(*part.fallback);
          }
          break;
        case TemplatePart::kNumber:
        case TemplatePart::kIndex: {
          const bool minus_one = part.kind == TemplatePart::kIndex;
          if (holes != nullptr) {
            // Nothing is written for a hole. Its offset counts from the start of `out`, including
            // text that was there before this call.
            holes->push_back({static_cast<std::size_t>(to - base), index, number, minus_one});
          } else {
            put_number(static_cast<std::int64_t>(number - (minus_one ? 1 : 0)));
          }
          break;
        }
        case TemplatePart::kPickupModel:
          put_text(model ? std::string_view(*model) : std::string_view(*part.fallback));
          break;
        case TemplatePart::kColour1:
        case TemplatePart::kColour2:
          put_number(colours ? (*colours)[part.kind == TemplatePart::kColour1 ? 0 : 1] : -1);
          break;
      }
    }
  }
  out.resize(static_cast<std::size_t>(to - base));
  return true;
}

void FillNumbers(std::string_view text, std::span<const NumberHole> holes,
                 std::span<const std::uint64_t> before, std::string& out) {
  std::size_t from = 0;
  // Holes must come in the order of their offsets, as ConvertLine notes them. With 5 entries
  // before the text, number 2 becomes 7, or 6 for an index.
  for (const NumberHole& hole : holes) {
    out.append(text.substr(from, hole.offset - from));
    AppendNumber(before[hole.element] + hole.number - (hole.index ? 1 : 0), out);
    // A hole takes up no bytes of the text, so copying goes on from the same offset.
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
      // The writer does not know which line it was given, so the index is added here; the bare
      // throw passes on the same error object.
      error.set_line_index(i);
      throw;
    }
    std::string_view rest = lines;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      output.AppendLine(rest.substr(0, end));
      rest.remove_prefix(end + 1);
    }
    // What follows the last break is a line too, even when empty: "a\n" gives "a" and an empty
    // line.
    output.AppendLine(rest);
  }
  for (const std::string& text : format.end_texts()) output.AppendLine(text);
}

}  // namespace conversion
