// A reading of script text as the script language's compiler takes it, as far as the lines that
// the shipped formats write go: the calls it makes and their arguments, the arrays it declares
// and uses, its callbacks and what they return. It is no compiler: it knows the few forms those
// lines take, and says so where a line is none of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace script_check {

struct Parameter {
  bool fraction = false;  // tagged Float:, so that it takes a number with a fraction
  bool text = false;      // an array, which takes a string
  bool has_default = false;
};

// A native call, or with `callback` a public function that the script may define.
struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  bool callback = false;
};

// The `native` and `forward` declarations of an include, one a line.
std::vector<Declaration> ReadDeclarations(std::string_view include);

// What the compiler would refuse or warn about in `script`, a whole script under the
// declarations `declared`, each as "LINE: WHAT", LINE counted from 1; nothing where it finds
// nothing. Besides the compiler's own errors and warnings: an array must be filled, each of its
// places once, and be read.
std::vector<std::string> Problems(std::string_view script,
                                  const std::vector<Declaration>& declared);

}  // namespace script_check
