/*
 * Checks a script one line at a time against a list of declared calls and collects what it finds
 * as numbered problems. ReadDeclarations turns an include's text into that list; Problems cuts the
 * script into lines, feeds them in order to one Checker and then asks it for the result.
 * Directives decide whether a line counts, and the place reached so far, file scope, a function's
 * head or its body, decides which reader gets it. The readers share the arrays and parameters
 * recorded so far, so a name must be declared before the line that uses it.
 */
#include "script_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace script_check {
namespace {

// Gives a view into the same bytes, so the result lives only as long as the text behind it. '\r'
// counts as a blank, which makes lines that end in "\r\n" read like those that end in "\n".
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}

// A digit may not come first, which keeps names and numbers apart: gA2 is a name, 2gA is not.
bool IsName(std::string_view text) {
  return !text.empty() && !IsDigit(text.front()) &&
         std::all_of(text.begin(), text.end(), IsNameByte);
}

// The test for an empty text is needed because all_of holds for an empty range. IsWhole and
// IsFraction rely on it to turn away a lone '-' and numbers such as "5." and ".5".
bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// A whole number as the compiler reads one: digits, after a '-' or not.
bool IsWhole(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return IsDigits(text);
}

// A number with a fraction, the only one that a Float: argument takes as it is: digits, a point
// and digits, after a '-' or not.
bool IsFraction(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  // For -0.5 the parts are 0 and 5. A second point, as in 1.2.3, falls into the part after the
  // first one and fails there, and so does an exponent.
  const std::size_t point = text.find('.');
  return point != std::string_view::npos && IsDigits(text.substr(0, point)) &&
         IsDigits(text.substr(point + 1));
}

// The text needs two bytes, or a single quote mark would pass as both ends. Escapes are not read:
// a backslash or a quote mark inside makes it no string here.
bool IsString(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
         text.substr(1, text.size() - 2).find_first_of("\"\\") == std::string_view::npos;
}

// The pieces of `text` between its commas outside brackets, parentheses and strings, trimmed;
// none for a text of blanks.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> pieces;
  if (Trim(text).empty()) return pieces;
  int depth = 0;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The closing quote mark clears the flag and then matches none of the tests below, so brackets
    // and commas count again right after the string.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    // Only a comma at depth 0 parts two pieces: "1, F(2, 3), 4" gives "1", "F(2, 3)" and "4".
    if (c == ',' && depth == 0) {
      pieces.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last piece has no comma behind it, so it is added here, even when empty: "1," gives "1"
  // and an empty piece, which counts as an argument.
  pieces.push_back(Trim(text.substr(start)));
  return pieces;
}

// A line without its comment, which starts at "//" outside a string.
std::string_view Code(std::string_view line) {
  bool quoted = false;
  // Each step looks at two bytes, so the loop stops one short of the end. The bound is written
  // with i + 1 because size() - 1 would wrap for an empty line.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (!quoted && line[i] == '/' && line[i + 1] == '/') return line.substr(0, i);
  }
  return line;
}

// NAME(TEXT) as a whole, with TEXT between the parenthesis after NAME and the last one.
std::optional<std::pair<std::string_view, std::string_view>> CallForm(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  const std::string_view name = Trim(text.substr(0, open));
  if (!IsName(name)) return std::nullopt;
  // For "O(1, 2.5)" the parenthesis is at 1 and the size is 9, so 9 - 1 - 2 = 6 bytes are taken:
  // "1, 2.5". Both views point into the text passed in.
  return std::pair{name, text.substr(open + 1, text.size() - open - 2)};
}

// Reads one parameter of a declaration: "w = 0" has a default, "Float:x" is a fraction, "const
// kind[]" is text. The default is cut off first so that "[]" can be looked for at the end, and
// "const " next so that the tag stands at the front.
Parameter ParameterOf(std::string_view text) {
  Parameter parameter;
  const std::size_t equals = text.find('=');
  parameter.has_default = equals != std::string_view::npos;
  text = Trim(text.substr(0, equals));
  if (text.starts_with("const ")) text = Trim(text.substr(6));
  parameter.fraction = text.starts_with("Float:");
  parameter.text = text.ends_with("[]");
  return parameter;
}

struct Array {
  std::size_t size = 0;
  std::vector<unsigned> filled;  // by place, how often it is given a value
  bool read = false;
};

// Reads a script a line at a time: at file scope, arrays and public functions; in a function,
// statements of a line each.
class Checker {
 public:
  explicit Checker(const std::vector<Declaration>& declared) : declared_(declared) {}

  void Take(std::size_t number, std::string_view line) {
    line_ = number;
    const std::string_view code = Code(line);
    const std::string_view content = Trim(code);
    // Directives come before the test for skipped lines: an #endif must close its #if even where
    // the lines between do not count, and a nested #if must add an entry for its own #endif to
    // remove.
    if (content.starts_with('#')) return Directive(content);
    // One false entry at any depth hides the line, so what stands in "#if 1 > 0" inside "#if 0 >
    // 0" stays unread.
    if (std::find(active_.begin(), active_.end(), false) != active_.end()) return;
    if (content.empty()) return;
    if (content.find("/*") != std::string_view::npos) return Problem("a block comment");
    switch (where_) {
      case Where::kFile:
        return AtFileScope(content);
      case Where::kBeforeBody:
        if (content != "{") return Problem("'{' expected after the function's head");
        where_ = Where::kBody;
        // Each body starts afresh, and its first statement sets the indentation that the others
        // are held to.
        indentation_.reset();
        returned_ = false;
        return;
      case Where::kBody:
        // content is already trimmed, so the blanks in front are taken from code.
        return InBody(code.substr(0, code.find_first_not_of(" \t")), content);
    }
  }

  // Reports what only the end of the script can show. These problems carry the number of the last
  // line taken, so a place left unfilled in a script of seven lines is reported at 7. It moves the
  // list out and so has to come last.
  std::vector<std::string> Finish() {
    if (!active_.empty()) Problem("#if without #endif");
    if (where_ != Where::kFile) Problem("a function is not closed");
    for (const auto& [name, array] : arrays_) {
      for (std::size_t i = 0; i < array.size; ++i) {
        // 0 means that a place was never set, 2 that it was set again. Only the first such place
        // of an array is reported, and the arrays come in the order of their names, as the map
        // keeps them.
        if (array.filled[i] != 1) {
          Problem(name + "[" + std::to_string(i) + "] is given a value " +
                  std::to_string(array.filled[i]) + " times");
          break;
        }
      }
      if (!array.read) Problem("warning: symbol is never read: " + name);
    }
    return std::move(problems_);
  }

 private:
  enum class Where { kFile, kBeforeBody, kBody };

  void Problem(std::string what) { problems_.push_back(std::to_string(line_) + ": " + what); }

  void Directive(std::string_view content) {
    if (content.starts_with("#include")) return;
    if (content == "#endif") {
      if (active_.empty()) return Problem("#endif without #if");
      active_.pop_back();
      return;
    }
    if (content.starts_with("#if ")) {
      // #if A > B, of two whole numbers, the one test the formats make.
      const std::string_view test = Trim(content.substr(4));
      const std::size_t greater = test.find('>');
      const std::string_view left = Trim(test.substr(0, greater));
      const std::string_view right =
          greater == std::string_view::npos ? "" : Trim(test.substr(greater + 1));
      // Without a '>' the right side is empty, and with ">=" it begins with '=', so both end up
      // here. An entry is pushed all the same, or the matching #endif would be reported as a
      // second problem; being false, it hides the lines up to there.
      if (!IsWhole(left) || !IsWhole(right)) {
        Problem("an #if this check does not judge: " + std::string(content));
        active_.push_back(false);
        return;
      }
      active_.push_back(std::stoll(std::string(left)) > std::stoll(std::string(right)));
      return;
    }
    Problem("a directive this check does not judge: " + std::string(content));
  }

  void AtFileScope(std::string_view content) {
    if (content.starts_with("new ") && content.ends_with("];")) {
      // Takes off the 4 bytes of "new " and the 2 of "];": "new gA[2];" leaves "gA[2", which the
      // '[' parts into the name gA and the size 2.
      const std::string_view declaration = Trim(content.substr(4, content.size() - 6));
      const std::size_t open = declaration.find('[');
      const std::string name(Trim(declaration.substr(0, open)));
      // Without a '[' the sum wraps to 0, so name and size are the same text. No text is both a
      // name and all digits, so the next test turns it away.
      const std::string_view size = declaration.substr(open + 1);
      if (!IsName(name) || !IsDigits(size)) return Problem("an array of no size: " + name);
      if (std::stoull(std::string(size)) == 0) return Problem("invalid array size: " + name);
      if (arrays_.count(name) != 0 || Declared(name) != nullptr) {
        return Problem("symbol already defined: " + name);
      }
      Array& array = arrays_[name];
      array.size = std::stoull(std::string(size));
      array.filled.assign(array.size, 0);
      return;
    }
    if (content.starts_with("public ")) {
      const auto head = CallForm(Trim(content.substr(7)));
      if (!head) return Problem("a function head this check does not read");
      // Set before the rest of the head is judged, so that the body of a function with a wrong
      // head is still read as a body and not reported line by line as code outside a function.
      where_ = Where::kBeforeBody;
      parameters_.clear();
      for (const std::string_view parameter : Split(head->second)) {
        parameters_.emplace_back(parameter);
        if (!IsName(parameter)) Problem("a parameter this check does not read");
      }
      if (std::find(defined_.begin(), defined_.end(), head->first) != defined_.end()) {
        return Problem("function already defined: " + std::string(head->first));
      }
      // Recorded before the declaration is looked up, so a second definition is reported as a
      // repeat even where the function was never declared.
      defined_.emplace_back(head->first);
      const Declaration* callback = Declared(head->first);
      if (callback == nullptr || !callback->callback) {
        return Problem("public function lacks forward declaration: " + std::string(head->first));
      }
      // A parameter of the script is a plain name here, with neither tag nor brackets, so a
      // declared one that has either cannot match it.
      if (parameters_.size() != callback->parameters.size() ||
          std::any_of(callback->parameters.begin(), callback->parameters.end(),
                      [](const Parameter& p) { return p.fraction || p.text; })) {
        Problem("function heading differs from prototype: " + std::string(head->first));
      }
      return;
    }
    Problem("code outside a function: " + std::string(content));
  }

  void InBody(std::string_view indentation, std::string_view content) {
    // Handled before the indentation test, so the closing brace may stand apart from the
    // statements.
    if (content == "}") {
      if (!returned_) Problem("the function does not end in return 1;");
      where_ = Where::kFile;
      return;
    }
    // Statements of one block stand at one indentation, or the compiler warns of it.
    if (!indentation_) indentation_ = std::string(indentation);
    if (*indentation_ != indentation) Problem("warning: loose indentation");
    if (returned_) Problem("warning: unreachable code");
    if (content == "return 1;") {
      returned_ = true;
      return;
    }
    if (!content.ends_with(';')) return Problem("a statement this check does not read");
    Statement(content.substr(0, content.size() - 1), {});
  }

  // STATEMENT, without its ';': a call, a call whose value goes into an array's place, or a loop
  // over an array of either.
  void Statement(std::string_view statement, std::string_view loop) {
    // Loops are tested first because their head holds " = " too, which the test for an assignment
    // would take for its own.
    if (statement.starts_with("for (")) {
      // for (new I = 0; I < sizeof ARRAY; I++) STATEMENT
      const std::size_t close = statement.find(')');
      const std::string_view head =
          close == std::string_view::npos ? "" : statement.substr(5, close - 5);
      const std::size_t first = head.find(';');
      const std::size_t second = head.find(';', first + 1);
      if (first == std::string_view::npos || second == std::string_view::npos) {
        return Problem("a loop this check does not read");
      }
      const std::string_view start = Trim(head.substr(0, first));
      const std::string_view test = Trim(head.substr(first + 1, second - first - 1));
      const std::string_view step = Trim(head.substr(second + 1));
      if (!start.starts_with("new ") || !start.ends_with(" = 0")) {
        return Problem("a loop this check does not read");
      }
      // "new i = 0" has 9 bytes; without the 4 in front and the 4 behind, "i" is left. The test
      // and the step must then name that same variable.
      const std::string_view variable = Trim(start.substr(4, start.size() - 8));
      const std::string prefix = std::string(variable) + " < sizeof ";
      if (!test.starts_with(prefix) || step != std::string(variable) + "++") {
        return Problem("a loop this check does not read");
      }
      const std::string array(test.substr(prefix.size()));
      if (arrays_.count(array) == 0) return Problem("undefined symbol: " + array);
      // Element takes the variable as an index into this array alone, since the loop's bound says
      // nothing about another. Both fields are cleared after the statement, so outside a loop only
      // digits pass as an index.
      loop_array_ = array;
      loop_variable_ = std::string(variable);
      Statement(Trim(statement.substr(close + 1)), variable);
      loop_array_.clear();
      loop_variable_.clear();
      return;
    }
    const std::size_t equals = statement.find(" = ");
    if (equals != std::string_view::npos) {
      // The place is counted before the call is read, so it counts as filled even where the call
      // turns out wrong.
      if (!Element(Trim(statement.substr(0, equals)), true)) {
        return Problem("an assignment this check does not read");
      }
      statement = Trim(statement.substr(equals + 3));
    }
    Call(statement, loop);
  }

  // ARRAY[PLACE], given a value or read; false where it is no array's element.
  bool Element(std::string_view text, bool written) {
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos || !text.ends_with(']')) return false;
    const std::string name(text.substr(0, open));
    const std::string_view place = text.substr(open + 1, text.size() - open - 2);
    const auto found = arrays_.find(name);
    if (found == arrays_.end()) {
      Problem("undefined symbol: " + name);
      // True although the array is unknown: the text had the form of an element and its problem is
      // noted, and a false would make the caller report it again.
      return true;
    }
    Array& array = found->second;
    if (IsDigits(place)) {
      const unsigned long long at = std::stoull(std::string(place));
      // This test also guards filled, which has exactly size places.
      if (at >= array.size) {
        Problem("array index out of bounds: " + std::string(text));
      } else if (written) {
        ++array.filled[at];
      }
    } else if (place != loop_variable_ || name != loop_array_) {
      Problem("an index this check does not judge: " + std::string(text));
    }
    if (!written) array.read = true;
    return true;
  }

  void Call(std::string_view text, std::string_view loop) {
    const auto call = CallForm(text);
    if (!call) return Problem("a statement this check does not read: " + std::string(text));
    const Declaration* declaration = Declared(call->first);
    if (declaration == nullptr || declaration->callback) {
      return Problem("undefined symbol: " + std::string(call->first));
    }
    const std::vector<std::string_view> arguments = Split(call->second);
    const std::vector<Parameter>& parameters = declaration->parameters;
    // Parameters with a default may be left out: "native O(model, Float:x, w = 0);" takes two or
    // three arguments. Arguments are matched to parameters by position.
    const auto needed = static_cast<std::size_t>(std::count_if(
        parameters.begin(), parameters.end(), [](const Parameter& p) { return !p.has_default; }));
    if (arguments.size() < needed || arguments.size() > parameters.size()) {
      return Problem("number of arguments does not match definition: " + std::string(text));
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const std::string_view argument = arguments[i];
      const Parameter& parameter = parameters[i];
      const std::string at = std::string(call->first) + " argument " + std::to_string(i + 1);
      if (parameter.text) {
        if (!IsString(argument)) Problem("argument type mismatch: " + at);
      } else if (parameter.fraction) {
        // Only a written number passes. A parameter, an array's element or 2e1 is reported as a
        // mismatch.
        if (!IsFraction(argument)) {
          Problem("warning: tag mismatch: " + at + " is " + std::string(argument));
        }
      } else if (IsFraction(argument)) {
        Problem("warning: tag mismatch: " + at + " is " + std::string(argument));
      } else if (!IsWhole(argument) && !Element(argument, false) &&
                 std::find(parameters_.begin(), parameters_.end(), argument) == parameters_.end() &&
                 argument != loop) {
        // Reached only when the argument is no whole number, no element, no parameter of the
        // function and not the loop's variable. Asking Element on the way also marks the array as
        // read.
        Problem("undefined symbol: " + std::string(argument) + ", " + at);
      }
    }
  }

  // Gives null for an unknown name and the first of several alike. The pointer leads into the
  // caller's list, not to a copy.
  const Declaration* Declared(std::string_view name) const {
    const auto found = std::find_if(declared_.begin(), declared_.end(),
                                    [name](const Declaration& d) { return d.name == name; });
    return found == declared_.end() ? nullptr : &*found;
  }

  // A reference, so the list must outlive the checker.
  const std::vector<Declaration>& declared_;
  std::vector<std::string> problems_;
  std::size_t line_ = 0;
  std::vector<bool> active_;  // of each #if that is open, whether its lines count
  std::map<std::string, Array> arrays_;
  std::vector<std::string> defined_;     // public functions
  std::vector<std::string> parameters_;  // of the function being read
  Where where_ = Where::kFile;
  std::optional<std::string> indentation_;  // of the function's statements
  bool returned_ = false;
  std::string loop_array_;  // of the loop being read, and its variable
  std::string loop_variable_;
};

}  // namespace

std::vector<Declaration> ReadDeclarations(std::string_view include) {
  std::vector<Declaration> declarations;
  std::size_t start = 0;
  while (start < include.size()) {
    std::size_t end = include.find('\n', start);
    if (end == std::string_view::npos) end = include.size();
    std::string_view line = Trim(include.substr(start, end - start));
    start = end + 1;
    const bool callback = line.starts_with("forward ");
    if (!callback && !line.starts_with("native ")) continue;
    line = Trim(line.substr(callback ? 8 : 7));
    // A declaration must be whole on its line with nothing behind the ';', not even a comment.
    // Others are passed over silently, and a call to one is later an undefined symbol.
    if (!line.ends_with(';')) continue;
    const auto form = CallForm(line.substr(0, line.size() - 1));
    if (!form) continue;
    Declaration& declaration = declarations.emplace_back();
    declaration.name = std::string(form->first);
    declaration.callback = callback;
    for (const std::string_view parameter : Split(form->second)) {
      declaration.parameters.push_back(ParameterOf(parameter));
    }
  }
  return declarations;
}

std::vector<std::string> Problems(std::string_view script,
                                  const std::vector<Declaration>& declared) {
  Checker checker(declared);
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    // The number is raised before the call, so the first line is 1. A line break at the very end
    // starts no further line, which keeps the number used by Finish at the last real line.
    checker.Take(++number, script.substr(start, end - start));
    start = end + 1;
  }
  return checker.Finish();
}

}  // namespace script_check
