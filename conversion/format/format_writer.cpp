/*
 * Turns a format's rules into plans once, then uses them to write the lines of one map entry after
 * another. The constructor sorts each element's template parts into what a rule needs, what must
 * be checked and how many bytes it may take. ConvertLine reads an entry's attributes, picks the
 * rules that write, checks their values and adds up their sizes, and only then writes into the
 * text of each run, so a refused value leaves the runs untouched. Per-entry members such as
 * writes_, chosen_ and bounds_ carry results from the first steps to the last, so one writer
 * serves one entry at a time. Numbers that depend on entries converted elsewhere are left as
 * holes, which FillNumbers closes afterwards.
 */
#include "conversion/format/format_writer.h"

#include "conversion/lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "conversion/map/pickup_model.h"
#include "conversion/map/record_kinds.h"
#include "conversion/map/value_rules.h"
#include "conversion/map/vehicle_colours.h"
#include "conversion/report/counting.h"
#include "conversion/report/limits.h"
#include "conversion/text/padded.h"

namespace conversion::detail {
namespace {

// A value in a comment may hold any byte but those that end the line or carry the comment on to
// the next one.
bool CanStandInAComment(std::string_view value) {
  // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative where char is
  // signed and so being taken for control bytes. A tab is refused like the others.
  const bool control = std::any_of(value.begin(), value.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  // A backslash matters only as the last byte of the value, and is refused there even where the
  // template has more text after it. An empty value passes.
  return !control && !value.ends_with('\\');
}

// The largest 64-bit number has 20 digits, so the buffer of 24 holds any of them and to_chars
// cannot run out of room.
void AppendNumber(std::uint64_t number, std::string& out) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

// Texts and values up to this size are moved in one fixed move.
constexpr std::size_t kMove = 32;
// The bytes of a number written, at most.
constexpr std::size_t kNumberDigits = std::numeric_limits<std::uint64_t>::digits10 + 2;

namespace {

// The kind of built-in entry that the element named `name` is, or nullptr.
const RecordKind* KindNamed(std::string_view name) {
  // Tags are compared without their first byte, because a format's elements are named without it.
  // The loop variable is a reference, so the pointer returned is into the table and not to a copy.
  for (const RecordKind& kind : kRecordKinds) {
    if (kind.tag.substr(1) == name) return &kind;
  }
  return nullptr;
}

}  // namespace

// format_ is declared before the counters, so it is already bound when their sizes are taken from
// it. One pass over the elements fills plans_ and values_ in step, which lets a single element
// index serve both, as well as written_ and lines_.
FormatWriter::FormatWriter(const Format& format)
    : format_(format.tables()),
      written_(format_.elements.size(), 0),
      lines_(format_.elements.size(), 0) {
  values_.reserve(format_.elements.size());
  for (const FormatElement& element : format_.elements) {
    // This reference holds only until the next element is added, since plans_ may move as it
    // grows. It is not kept beyond its own turn of the loop.
    ElementPlan& plan = plans_.emplace_back();
    // What an entry of a built-in kind asks for that its rules may not carry.
    std::vector<std::string> names = element.attributes;
    if (const RecordKind* kind = KindNamed(element.name)) {
      for (const Step& step : kind->steps) {
        const bool world = step.role == Role::kWorld || step.role == Role::kInterior;
        if (!world && step.role != Role::kTilt) continue;
        const auto& taken = element.attributes;
        const auto found = std::find(taken.begin(), taken.end(), step.name);
        if (world && found != taken.end()) continue;  // a rule carries it
        // Each name is read once: a tilt that a rule takes too is its value.
        const std::size_t place =
            found != taken.end() ? static_cast<std::size_t>(found - taken.begin()) : names.size();
        // Extra names go after the element's own, so the places that the rules' parts hold stay
        // right. With three attributes taken by rules, the first extra name gets place 3.
        if (found == taken.end()) names.emplace_back(step.name);
        if (step.role == Role::kTilt) {
          // Unlike a world or an interior, a tilt is noted even where a rule takes it as well; it
          // then shares that attribute's place.
          plan.tilts.push_back(place);
        } else {
          plan.worlds.emplace_back(place,
                                   step.role == Role::kWorld
                                       ? std::span<const std::int64_t>(kShownInEveryWorld)
                                       : std::span<const std::int64_t>(kShownInEveryInterior));
        }
      }
    }
    values_.emplace_back(names);
    for (const FormatRule& rule : element.rules) {
      Plan& rule_plan = plan.rules.emplace_back();
      rule_plan.removal = rule.removal;
      // A new range opens whenever the run number changes, empty at first and widened by one for
      // each rule. Rules in runs 0, 0 and 2 give the ranges [0, 2) and [2, 3).
      if (plan.runs.empty() || plan.runs.back().run != rule.run) {
        plan.runs.push_back({rule.run, plan.rules.size() - 1, plan.rules.size() - 1});
      }
      ++plan.runs.back().end;
      rule_plan.run_plan = plan.runs.size() - 1;
      // Both buffers grow to the largest element of the format, so ConvertLine can index them for
      // any element without resizing.
      bounds_.resize(std::max(bounds_.size(), plan.runs.size()));
      writes_.resize(std::max(writes_.size(), plan.rules.size()));
      rule_plan.limit = rule.limit.value_or(kNoLimit);
      rule_plan.ranged_parts = rule.ranged_parts;
      // An attribute is listed once for each way it is checked: one that stands both as text and
      // as a whole number gets two entries, since passing one check says nothing about the other.
      const auto take = [&rule_plan](std::size_t attribute, Check check) {
        const std::pair<std::size_t, Check> taken{attribute, check};
        if (std::find(rule_plan.taken.begin(), rule_plan.taken.end(), taken) ==
            rule_plan.taken.end()) {
          rule_plan.taken.push_back(taken);
        }
      };
      for (const TemplatePart& part : rule.parts) {
        PartPlan step;
        step.kind = part.kind;
        step.number = part.number;
        step.attribute = part.attribute;
        if (part.fallback) {
          step.fallback = *part.fallback;
          // A DEFAULT that is a number is written as a value would be; any other as it stands.
          std::string number;
          const std::optional<NumberKind> kind =
              part.kind == TemplatePart::kLodModel ? NumberKind::kWhole : part.number;
          // Where the DEFAULT is no number of that kind, the converted text is dropped and the
          // original bytes stay in step.fallback.
          if (kind && AppendNumber(*part.fallback, *kind, number) == NumberFault::kNone) {
            step.fallback = std::move(number);
          }
        }
        // Measured after the step above, as the converted DEFAULT is what gets written and its
        // length may differ from the template's.
        const std::size_t fallback_size = step.fallback ? step.fallback->size() : 0;
        switch (part.kind) {
          case TemplatePart::kText:
            // An offset is kept instead of a pointer, because texts_ may move while later texts
            // are added.
            step.text = texts_.size();
            step.size = part.text.size();
            // The padding lets a move of kMove bytes start at any short text without reading past
            // the end. A text of 5 bytes takes up 37, and the next one starts right after them.
            texts_.append(part.text).append(kMove, '\0');
            rule_plan.fixed_bytes += part.text.size();
            break;
          case TemplatePart::kAttribute: {
            // A number kind outranks the comment check, so {NAME:i} must be a whole number even
            // after "//".
            const Check check = part.number == NumberKind::kFraction ? Check::kFraction
                                : part.number == NumberKind::kWhole  ? Check::kWhole
                                : part.in_comment                    ? Check::kComment
                                                                     : Check::kText;
            if (part.also.empty()) {
              if (!part.fallback)
                rule_plan.needed.emplace_back(part.attribute, part.number.has_value());
              take(part.attribute, check);
              rule_plan.values.emplace_back(part.attribute, fallback_size);
            } else {
              // The place is the same in plan.choices and in chosen_, which ConvertLine fills anew
              // for each entry of an element that has choices.
              step.choice = plan.choices.size();
              Choice& choice = plan.choices.emplace_back();
              choice.attributes.push_back(part.attribute);
              choice.attributes.insert(choice.attributes.end(), part.also.begin(), part.also.end());
              choice.number = part.number.has_value();
              choice.check = check;
              if (!part.fallback) rule_plan.needed_choices.push_back(step.choice);
              rule_plan.choices.emplace_back(step.choice, fallback_size);
            }
            rule_plan.fixed_bytes += kFractionTail.size();
            break;
          }
          case TemplatePart::kPickupModel:
            if (!part.fallback) rule_plan.needed.emplace_back(element.type_attribute, false);
            ++rule_plan.models;
            rule_plan.model_defaults += fallback_size;
            break;
          case TemplatePart::kLodModel:
            plan.lod = true;
            // One {@lodModel} without a DEFAULT is enough to make the whole line depend on the
            // entry's model.
            rule_plan.lod_needed = rule_plan.lod_needed || !part.fallback;
            ++rule_plan.lods;
            rule_plan.lod_defaults += fallback_size;
            break;
          case TemplatePart::kColour1:
          case TemplatePart::kColour2:
            // Nothing is added to `needed` here: a rule with colours writes even when the entry
            // has none, and -1 then stands in their place.
            rule_plan.colours = true;
            // kNumberDigits is 19 + 2 = 21, which covers a count of 20 digits as well as a signed
            // 64-bit colour.
            rule_plan.fixed_bytes += kNumberDigits;
            break;
          case TemplatePart::kNumber:
          case TemplatePart::kIndex:
            rule_plan.fixed_bytes += kNumberDigits;
            break;
        }
        rule_plan.parts.push_back(step);
      }
      rule_plan.fixed_bytes += 1;  // the line break after it
    }
  }
}

// entries_ is left to run on. It stamps the cached shapes in shaped_, and starting it again could
// make a shape of an earlier entry pass for that of a new one.
void FormatWriter::Restart() {
  std::fill(written_.begin(), written_.end(), 0);
  std::fill(lines_.begin(), lines_.end(), 0);
}

bool FormatWriter::ConvertLine(std::string_view line, std::span<RunLines> runs,
                               ConversionSummary* summary, bool holes) {
  const std::string_view name = FirstStartTagName(line);
  const FormatElement* element = name.empty() ? nullptr : format_.Find(name);
  // Counts an element that goes unwritten, whether the format lacks it or none of its rules can
  // write. The enclosing `map` element and lines without a start tag are not counted.
  const auto not_converted = [&] {
    if (summary != nullptr && !name.empty() && name != "map") summary->CountElement(name);
    return false;
  };
  if (element == nullptr) return not_converted();
  // Find returns a pointer into format_.elements, so the difference is the element's place there,
  // which the plans, values, counters and holes all go by.
  const auto index = static_cast<std::size_t>(element - format_.elements.data());
  const ElementPlan& element_plan = plans_[index];
  const std::vector<Plan>& rules = element_plan.rules;
  NamedValues& values = values_[index];
  // The same NamedValues serves every entry of the element, so what the last one left must go
  // before this one is read.
  values.Clear();
  ReadNamedAttributes(line, values);

  // A value that a rule takes as a number must be one, which an empty value is not.
  const auto has = [&values](std::size_t attribute, bool number) {
    // For {NAME} an empty value is still a value and writes nothing; for {NAME:i} it counts as
    // missing, so the DEFAULT is used or the rule does not write.
    return values.Has(attribute) && (!number || !values.Value(attribute).empty());
  };
  // A placeholder of several names takes the first that has a value.
  if (!element_plan.choices.empty()) {
    chosen_.resize(element_plan.choices.size());
    for (std::size_t c = 0; c < element_plan.choices.size(); ++c) {
      const Choice& choice = element_plan.choices[c];
      const auto first =
          std::find_if(choice.attributes.begin(), choice.attributes.end(),
                       [&](std::size_t attribute) { return has(attribute, choice.number); });
      // With a="" and b="5", {a,b:i} takes b, since an empty text is no number, while {a,b} takes
      // a and writes nothing for it.
      chosen_[c] = first == choice.attributes.end() ? kNoValue : *first;
    }
  }
  // A LOD model of 0 is none; one that is no whole number stops the line where a rule takes it.
  NumberFault lod_fault = NumberFault::kNone;
  if (element_plan.lod) {
    has_lod_ = false;
    if (has(element->lod_attribute, true)) {
      lod_.clear();
      lod_fault = AppendNumber(values.Value(element->lod_attribute), NumberKind::kWhole, lod_);
      // A faulty value counts as present, so that rules needing a model still go ahead to the
      // check below and the fault is reported there. A plain 0 counts as absent, which leads to
      // the DEFAULT or to no line.
      has_lod_ = lod_fault != NumberFault::kNone || !IsZeroWhole(lod_);
    }
  }
  // Which rules write: each of their placeholders has a value.
  bool any = false;
  for (std::size_t r = 0; r < rules.size(); ++r) {
    const Plan& plan = rules[r];
    // A rule whose placeholders all have a DEFAULT, or that has none, passes with nothing to check
    // and writes for each entry of its element.
    const bool writes =
        std::all_of(plan.needed.begin(), plan.needed.end(),
                    [&has](const auto& needed) { return has(needed.first, needed.second); }) &&
        std::all_of(plan.needed_choices.begin(), plan.needed_choices.end(),
                    [this](std::size_t choice) { return chosen_[choice] != kNoValue; }) &&
        (!plan.lod_needed || has_lod_);
    writes_[r] = writes ? 1 : 0;
    any = any || writes;
  }
  // Leaving here comes before any value check, so an entry that no rule can write neither throws
  // nor takes a number.
  if (!any) return not_converted();

  // Every value that a line takes must stand there, before anything is written; what the rule
  // makes of each value is worked out once.
  const char* const line_end = line.data() + line.size();
  // The caches are shared by all elements and only ever grow. They cover the attributes that rules
  // take; the extra names behind those are read only for counting.
  if (shapes_.size() < element->attributes.size()) {
    shapes_.resize(element->attributes.size());
    shaped_.resize(element->attributes.size(), 0);
  }
  // Counted up before use, so stamps start at 1 and the zeros of a newly grown shaped_ match no
  // entry.
  const std::uint64_t entry = ++entries_;
  // Works out a value's shape on first use and keeps it for this entry, so the check and the later
  // writing rest on the same answer.
  const auto shape = [&](std::size_t attribute) __attribute__((always_inline))->const NumberShape& {
    if (shaped_[attribute] != entry) {
      const std::string_view value = values.Value(attribute);
      shapes_[attribute] = NumberShapeOf(value.data(), value.size(), line.data(), line_end);
      shaped_[attribute] = entry;
    }
    return shapes_[attribute];
  };
  // The bytes that a value takes at most where it is written out; throws where it cannot stand.
  const auto check = [&](std::size_t attribute, Check how) __attribute__((always_inline))
                         ->std::size_t {
    const std::string_view value = values.Value(attribute);
    switch (how) {
      case Check::kText:
        if (!IsSafeValue(value)) throw ConversionError::WithMessage(NotANumberMessage(value));
        break;
      case Check::kComment:
        if (!CanStandInAComment(value)) {
          throw ConversionError::WithMessage(QuotedMessage(value, "' cannot stand in a comment"));
        }
        break;
      case Check::kWhole:
      case Check::kFraction: {
        const bool fraction = how == Check::kFraction;
        // A number already in the right form is copied byte for byte. A whole number will do for a
        // fraction too, as the writing step adds the tail.
        if (shape(attribute).integer || (fraction && shape(attribute).decimal)) break;
        // Any other number is written out, which may make it longer.
        scratch_.clear();
        // Only the fault matters here: the text in scratch_ is dropped, and the number is written
        // again straight into the output later.
        const NumberFault fault =
            AppendNumber(value, fraction ? NumberKind::kFraction : NumberKind::kWhole, scratch_);
        if (fault != NumberFault::kNone) {
          throw ConversionError::WithMessage(NumberFaultMessage(value, fault));
        }
        return kNumberGrowth;
      }
    }
    return 0;
  };
  bool model_wanted = false;
  bool colours_wanted = false;
  for (std::size_t r = 0; r < rules.size(); ++r) {
    // The first rule of each run starts its bytes afresh.
    if (r == element_plan.runs[rules[r].run_plan].first) bounds_[rules[r].run_plan] = 0;
    // This skip has to follow the reset above. Otherwise a run whose first rule does not write
    // would start from the byte count of an earlier entry.
    if (writes_[r] == 0) continue;
    const Plan& plan = rules[r];
    model_wanted = model_wanted || plan.models != 0;
    colours_wanted = colours_wanted || plan.colours;
    std::size_t bound = plan.fixed_bytes;
    for (const auto& [attribute, fallback_size] : plan.values) {
      bound += values.Has(attribute) ? values.Value(attribute).size() : fallback_size;
    }
    for (const auto& [attribute, how] : plan.taken) {
      const bool number = how == Check::kWhole || how == Check::kFraction;
      if (has(attribute, number)) bound += check(attribute, how);
    }
    for (const auto& [choice, fallback_size] : plan.choices) {
      const std::size_t attribute = chosen_[choice];
      if (attribute == kNoValue) {
        bound += fallback_size;
      } else {
        bound +=
            values.Value(attribute).size() + check(attribute, element_plan.choices[choice].check);
      }
    }
    if (plan.lods != 0) {
      // Reported only when a rule that writes holds {@lodModel}; otherwise a malformed model does
      // not stop the entry.
      if (lod_fault != NumberFault::kNone) {
        const std::string_view value = values.Value(element->lod_attribute);
        throw ConversionError::WithMessage(NumberFaultMessage(value, lod_fault));
      }
      bound += has_lod_ ? plan.lods * lod_.size() : plan.lod_defaults;
    }
    bounds_[plan.run_plan] += bound;
  }
  std::optional<std::string> model;
  if (model_wanted && values.Has(element->type_attribute)) {
    // Looked up before the first byte is written, because a type without a model ends the
    // conversion of this line with an exception.
    model = PickupModelFor(values.Value(element->type_attribute));
  }
  std::optional<std::array<int, 2>> colours;
  if (colours_wanted && values.Has(element->color_attribute)) {
    colours = VehicleColours(values.Value(element->color_attribute));
  }
  // The model's length is known only now, so its bytes are added in a second pass over the writing
  // rules. Without a model, a rule that writes has a DEFAULT for each of these placeholders.
  if (model_wanted) {
    for (std::size_t r = 0; r < rules.size(); ++r) {
      if (writes_[r] == 0) continue;
      bounds_[rules[r].run_plan] +=
          model ? rules[r].models * model->size() : rules[r].model_defaults;
    }
  }

  // Taken after everything that checks the entry, so one that is refused leaves no gap in the
  // numbering. The first entry of an element gets 1.
  const std::uint64_t number = ++written_[index];
  if (summary != nullptr) {
    if (summary->entries.size() < written_.size()) summary->entries.resize(written_.size());
    ++summary->entries[index];
    // Must run for the current entry, as it reads writes_ and chosen_ as they stand now.
    CountWhatTheGameRefuses(index, values, line, *summary);
  }
  const char* const texts = texts_.data();
  static constexpr char kTail[kMove] = {'.', '0'};  // kFractionTail, padded to move at once
  for (std::size_t p = 0; p < element_plan.runs.size(); ++p) {
    const RunPlan& run_plan = element_plan.runs[p];
    const std::size_t bound = bounds_[p];
    // A rule that writes adds at least one byte for its line break, so zero can only mean that the
    // run gets nothing.
    if (bound == 0) continue;  // none of its rules writes
    // Indexed by the run's number in the format, not by p: an element whose rules all stand in run
    // 2 has a single range, p = 0, and writes to runs[2].
    RunLines& run = runs[run_plan.run];
    // Written straight into bytes reserved at once: short pieces move kMove bytes at a time
    // where that many may be read, and the padding is cut off after.
    std::string& out = run.text;
    const std::size_t start = out.size();
    // The extra kMove bytes take the overhang of a padded move at the very end. The string is not
    // resized again until the final cut, which keeps `base` and `to` valid throughout.
    out.resize(start + bound + kMove);
    char* const base = out.data();
    char* to = base + start;
    // `movable` says that kMove bytes may be read from `from`. That holds for short pieces of
    // texts_ and for kTail, but not for a DEFAULT or a model, whose strings carry no padding.
    const auto put = [&to](const char* from, std::size_t size, bool movable) {
      to = PutPadded<kMove>(to, std::string_view(from, size), movable);
    };
    const auto put_number = [&to](std::int64_t value) {
      to = std::to_chars(to, to + kNumberDigits, value).ptr;
    };
    for (std::size_t r = run_plan.first; r < run_plan.end; ++r) {
      if (writes_[r] == 0) continue;
      const Plan& plan = rules[r];
      if (plan.removal) {
        run.removals.push_back(
            {run.lines, static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(plan.limit)});
      }
      ++run.lines;
      ++lines_[index];
      for (const PartPlan& step : plan.parts) {
        switch (step.kind) {
          case TemplatePart::kText:
            put(texts + step.text, step.size, step.size <= kMove);
            break;
          case TemplatePart::kAttribute: {
            std::size_t attribute = step.attribute;
            if (step.choice != kNoChoice) [[unlikely]] {
              attribute = chosen_[step.choice];
              if (attribute == kNoValue) {
                // No name had a value, and the rule writes all the same, so there is a DEFAULT:
                // without one, needed_choices would have held the rule back.
                put(step.fallback->data(), step.fallback->size(), false);
                break;
              }
            }
            if (has(attribute, step.number.has_value())) {
              const std::string_view value = values.Value(attribute);
              if (!step.number) {
                to = PutPadded<kMove>(to, value, line_end);
              } else if (shape(attribute).integer ||
                         (step.number == NumberKind::kFraction && shape(attribute).decimal)) {
                to = PutPadded<kMove>(to, value, line_end);
                // A whole number taken as a fraction gets its tail here: "5" becomes "5.0", while
                // "5.25" is copied as it is.
                if (step.number == NumberKind::kFraction && shape(attribute).integer) {
                  put(kTail, kFractionTail.size(), true);
                }
              } else {
                // The fault is not looked at, since the same value went through the number rule
                // during the check and would have thrown there.
                NumberFault fault = NumberFault::kNone;
                to = WriteNumber(value, *step.number, to, fault);
              }
            } else {
              put(step.fallback->data(), step.fallback->size(), false);
            }
            break;
          }
          case TemplatePart::kNumber:
          case TemplatePart::kIndex: {
            const bool minus_one = step.kind == TemplatePart::kIndex;
            if (holes) {
              // The offset counts from the start of the run's whole text, earlier entries
              // included. No bytes are written for the number, and FillNumbers puts them in later.
              run.holes.push_back({static_cast<std::size_t>(to - base), index, number, minus_one});
            } else {
              // Numbers start at 1, so {@i} starts at 0 and cannot fall below it.
              put_number(static_cast<std::int64_t>(number - (minus_one ? 1 : 0)));
            }
            break;
          }
          case TemplatePart::kPickupModel: {
            const std::string_view text = model ? std::string_view(*model) : *step.fallback;
            put(text.data(), text.size(), false);
            break;
          }
          case TemplatePart::kLodModel: {
            const std::string_view text = has_lod_ ? std::string_view(lod_) : *step.fallback;
            put(text.data(), text.size(), false);
            break;
          }
          case TemplatePart::kColour1:
          case TemplatePart::kColour2:
            // An entry without colours writes -1 for both.
            put_number(colours ? (*colours)[step.kind == TemplatePart::kColour1 ? 0 : 1] : -1);
            break;
        }
      }
      *to++ = '\n';
    }
    // Cuts off whatever the estimate left over along with the spare bytes, so the text ends right
    // after the last line break.
    out.resize(static_cast<std::size_t>(to - base));
  }
  return true;
}

// Goes over the rules that write for lines with a limited call, then looks once at the entry
// itself for worlds and tilts. It changes only `summary`.
void FormatWriter::CountWhatTheGameRefuses(std::size_t element, const NamedValues& values,
                                           std::string_view line,
                                           ConversionSummary& summary) const {
  // The line's values are read in place, the bytes around them bounded by the line's.
  const char* const begin = line.data();
  const char* const end = line.data() + line.size();
  const ElementPlan& plan = plans_[element];
  for (std::size_t r = 0; r < plan.rules.size(); ++r) {
    const Plan& rule = plan.rules[r];
    if (writes_[r] == 0 || rule.limit == kNoLimit) continue;
    ++summary.format_lines[rule.limit];
    const ArgumentRange& range = kCallLimits[rule.limit].range;
    // A line counts as refused once, however many of its arguments are out of range, so
    // refused_lines cannot exceed format_lines for a limit.
    const bool refused =
        std::any_of(rule.ranged_parts.begin(), rule.ranged_parts.end(), [&](std::size_t part) {
          // The value that the line writes: the entry's, or the DEFAULT.
          const PartPlan& step = rule.parts[part];
          // For a placeholder of several names this is the name chosen for the entry, or kNoValue,
          // in which case the DEFAULT is what gets tested.
          const std::size_t attribute = AttributeOf(step);
          const bool has = attribute != kNoValue && values.Has(attribute) &&
                           !(step.number && values.Value(attribute).empty());
          return has ? RefusesInLine(range, values.Value(attribute), begin, end)
                     : Refuses(range, *step.fallback);
        });
    if (refused) ++summary.refused_lines[rule.limit];
  }
  // An attribute that the entry does not have asks for nothing and is never counted.
  const auto other = [&](std::size_t attribute, std::span<const std::int64_t> allowed) {
    return values.Has(attribute) &&
           IsNumberOtherThanInLine(values.Value(attribute), allowed, begin, end);
  };
  // Counted once for the entry, even where both its world and its interior differ.
  if (std::any_of(plan.worlds.begin(), plan.worlds.end(),
                  [&](const auto& world) { return other(world.first, world.second); })) {
    ++summary.world_not_carried;
  }
  if (std::any_of(plan.tilts.begin(), plan.tilts.end(),
                  [&](std::size_t tilt) { return other(tilt, kUpright); })) {
    ++summary.tilted_vehicles;
  }
}

// Copies the text between holes and puts a number at each one. With 10 entries before the text, a
// hole numbered 3 becomes 13, or 12 for {@i}: "id ;" with a hole at offset 3 gives "id 13;".
void FillNumbers(std::string_view text, std::span<const NumberHole> holes,
                 std::span<const std::uint64_t> before, std::string& out) {
  std::size_t from = 0;
  for (const NumberHole& hole : holes) {
    // Holes must come in rising order of offset, as ConvertLine notes them. One that went back
    // would make this unsigned length wrap round and copy far too much.
    out.append(text.substr(from, hole.offset - from));
    AppendNumber(before[hole.element] + hole.number - (hole.index ? 1 : 0), out);
    from = hole.offset;
  }
  // What follows the last hole, or the whole text where there are no holes.
  out.append(text.substr(from));
}

}  // namespace conversion::detail
