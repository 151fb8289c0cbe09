// Format texts: how each element of a map becomes lines of script, and how those lines are read
// back into map entries. A format is compiled once into tables that every shell uses.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace conversion {

// A format text that does not compile: what is wrong and on which of its lines.
class FormatError : public std::runtime_error {
 public:
  FormatError(std::size_t line, std::string message);

  // The line of the format text, from 1.
  std::size_t line() const { return line_; }
  const std::string& message() const { return message_; }
  // "NAME:LINE: MESSAGE", for the format named `name`, as every shell reports it.
  std::string Located(std::string_view name) const;

 private:
  std::size_t line_;
  std::string message_;
};

namespace detail {

// Follows a template's own text as the script language reads it, a byte at a time, so that a
// "//" in a literal or a block comment begins no comment, and a call in a literal is no call.
// A placeholder stands for a value that cannot open or close anything (the value rule).
class TemplateLexer {
 public:
  enum Context { kCode, kLiteral, kBlockComment, kComment };

  // The context of the byte `c`, which follows the bytes taken before.
  Context Take(char c);
  // A placeholder's value comes between the bytes: two slashes around it are no comment.
  void TakeValue() { last_ = 0; }
  // Whether what was taken leaves open what would reach into the next line: a block comment, or
  // a literal that a final backslash carries on.
  bool LeavesOpen() const {
    return context_ == kBlockComment || (context_ == kLiteral && escaped_);
  }

 private:
  Context context_ = kCode;
  char quote_ = 0;
  bool escaped_ = false;  // in a literal, after a backslash
  char last_ = 0;         // the byte before, in code or a block comment
};

}  // namespace detail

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
  };
  Kind kind = kText;
  std::string text;                     // the bytes, or the attribute's name
  std::optional<std::string> fallback;  // DEFAULT, the text where there is no value
  bool fraction = false;                // {NAME:f}: a whole number gets ".0"
  bool in_comment = false;              // after "//" in the template's own text
  std::size_t attribute = 0;            // the attribute's place in its element's `attributes`

  bool IsPlaceholder() const { return kind != kText; }
};

// One line that an entry writes.
struct FormatRule {
  std::size_t line = 0;  // of the format text, from 1
  std::vector<TemplatePart> parts;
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
  std::size_t element = 0;            // in Format::elements()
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
};

class Format {
 public:
  // Compiles a format text; throws FormatError at its first fault. A format for reading back
  // must have a rule that can be read back (kNoCallToRead, at its last line); one that only
  // writes need not.
  static Format Compile(std::string_view text, bool read_back = false);

  // The elements that have rules, in the order of each one's first rule.
  const std::vector<FormatElement>& elements() const { return elements_; }
  // The element named `name`, or nullptr.
  const FormatElement* Find(std::string_view name) const;
  // Their names, in the same order.
  std::vector<std::string_view> ElementNames() const;
  // The texts written before and after everything else, in the format's order.
  const std::vector<std::string>& begin_texts() const { return begin_texts_; }
  const std::vector<std::string>& end_texts() const { return end_texts_; }
  // Whether a rule writes {@n} or {@i}, which number entries over the whole run.
  bool numbers_entries() const { return numbers_entries_; }

  // The calls that can be read back, one for each call name.
  const std::vector<ReadBackCall>& read_back_calls() const { return read_back_calls_; }
  // The line number (from 1) where the format ends, for a fault of the format as a whole.
  std::size_t last_line() const { return last_line_; }

 private:
  std::vector<FormatElement> elements_;
  std::vector<std::string> begin_texts_;
  std::vector<std::string> end_texts_;
  bool numbers_entries_ = false;
  std::vector<ReadBackCall> read_back_calls_;
  std::size_t last_line_ = 1;
};

// The message when a format has no rule that can be read back.
inline constexpr std::string_view kNoCallToRead = "no rule holds a call to read";

// A format that comes with the converter.
struct ShippedFormat {
  std::string_view name;         // its file name without ".fmt"
  std::string_view description;  // its first comment line, without '#' and the blanks after it
  std::string_view text;
};

// The shipped formats, by name.
const std::vector<ShippedFormat>& ShippedFormats();
// The shipped format named `name`, or nullptr.
const ShippedFormat* FindShippedFormat(std::string_view name);

}  // namespace conversion
