// A compiled format as the engine's writer and reader use it: each element's rules as parts, and
// the calls that can be read back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/map/number_text.h"

namespace conversion::detail {

// A piece of a template: bytes that stand for themselves, or a placeholder.
struct TemplatePart {
  enum Kind : unsigned char {
    kText,         // `text` as it stands
    kAttribute,    // {NAME}: the entry's attribute `text`
    kNumber,       // {@n}: the entry's number among those of its element that write a line
    kIndex,        // {@i}: that number less one
    kPickupModel,  // {@pickupModel}: the pickup model of the entry's `type`
    kColour1,      // {@color1}, {@color2}: the colours of the entry's `color`, as --colours
    kColour2,      //   writes them
    kLodModel,     // {@lodModel}: the entry's `lodModel`, a whole number other than 0
  };
  Kind kind = kText;
  std::string text;                     // the bytes, or the attribute's name (the first one's)
  std::optional<std::string> fallback;  // DEFAULT, the text where there is no value
  // {NAME:f}, {NAME:i}: the value is a number of that kind, written by the number rule.
  std::optional<NumberKind> number;
  bool in_comment = false;    // after "//" in the template's own text
  std::size_t attribute = 0;  // the attribute's place in its element's `attributes`
  // {NAME1,NAME2,...}: the places of the names after the first, each taken where those before
  // it have no value.
  std::vector<std::size_t> also;

  bool IsPlaceholder() const { return kind != kText; }
};

// One line that an entry writes.
struct FormatRule {
  std::size_t line = 0;  // of the format text, from 1
  std::vector<TemplatePart> parts;
  std::size_t run = 0;   // the run of rules it stands in, in the format's order
  bool removal = false;  // its code calls RemoveBuildingForPlayer, whose repeats are left out
  // The call the game limits that its code holds first, as its place in the limits' table, and
  // its parts that are that call's arguments of a limited range.
  std::optional<std::size_t> limit;
  std::vector<std::size_t> ranged_parts;
};

// A text that the format writes as it stands but for its counts: a @begin, @text or @end line.
struct FormatText {
  static constexpr std::size_t kNoElement = static_cast<std::size_t>(-1);
  // A piece of it: bytes, or {@count:ELEMENT}, the lines that the element's rules write.
  struct Part {
    std::string text;
    std::size_t count_of = kNoElement;  // the element's place, or kNoElement for bytes
  };

  std::size_t line = 0;  // of the format text, from 1
  std::vector<Part> parts;
};

// What stands between the @begin and the @end texts, in the order of the format's lines: a @text
// line, or a run of rules, the lines that those rules write for all the entries.
struct ShapeItem {
  static constexpr std::size_t kText = static_cast<std::size_t>(-1);
  std::size_t run = kText;  // the run's number, or kText
  FormatText text;          // where it is a @text line
};

// The arguments of a call that are read back, at most: a rule whose placeholders stand later is
// not read back.
inline constexpr std::size_t kMostArgumentsReadBack = 32;

// A rule whose template holds a call that gives each of its placeholders as one whole argument,
// so that the call can be read back into an entry.
struct ReadBackCall {
  // What one attribute of the entry is made of.
  struct Attribute {
    enum Source : unsigned char {
      kArgument,    // the argument, a number
      kPickupType,  // the pickup type whose model the argument is
      kColours,     // the colours `argument` and `second`, written as the vehicle's `color`
    };
    std::string name;
    Source source = kArgument;
    std::size_t argument = 0;                    // from 1
    std::size_t second = 0;                      // kColours: the second colour's, 0 for none
    std::optional<std::string> fallback;         // for `_` or an argument left out at the end
    std::optional<std::string> second_fallback;  // kColours: the second colour's
  };
  std::string name;                   // the call's
  std::size_t element = 0;            // in FormatTables::elements
  std::size_t needed = 0;             // arguments a call must have
  std::size_t rule_line = 0;          // of the format text
  std::vector<Attribute> attributes;  // in the order the entry writes them
};

// The rules of one element.
struct FormatElement {
  std::string name;
  std::vector<FormatRule> rules;
  // The attributes that the rules take, each once, in the order they first stand; `type` and
  // `color` too where a computed placeholder reads them.
  std::vector<std::string> attributes;
  std::size_t type_attribute = 0;   // the place of `type` where {@pickupModel} stands
  std::size_t color_attribute = 0;  // the place of `color` where {@color1} or {@color2} stands
  std::size_t lod_attribute = 0;    // the place of `lodModel` where {@lodModel} stands
};

// Everything a format compiles into.
struct FormatTables {
  // The elements that have rules, in the order of each one's first rule.
  std::vector<FormatElement> elements;
  // The texts written before and after everything else, in the format's order.
  std::vector<FormatText> begin_texts;
  std::vector<FormatText> end_texts;
  // The @text lines and the runs of rules between them, in the order of the format's lines.
  std::vector<ShapeItem> shape;
  std::size_t runs = 1;
  // Whether a text counts lines, which are known only once every entry is converted.
  bool counts = false;
  // Whether a rule writes {@n} or {@i}, which number entries over the whole run.
  bool numbers_entries = false;
  // The calls that can be read back, one for each call name.
  std::vector<ReadBackCall> read_back_calls;
  // The line number (from 1) where the format ends, for a fault of the format as a whole.
  std::size_t last_line = 1;

  // The element named `name`, or nullptr.
  const FormatElement* Find(std::string_view name) const;
  // Whether a conversion holds every line until the end: a text counts lines, or the rules stand
  // in more than one run.
  bool HoldsLines() const { return counts || runs > 1; }
};

}  // namespace conversion::detail
