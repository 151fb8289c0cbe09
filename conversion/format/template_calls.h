// The calls that a format rule's template holds, as the script compiler reads its code: for
// reading a rule back, and for the limits of the game that its lines count against.
#pragma once

#include <string>
#include <vector>

#include "conversion/format/format_tables.h"

namespace conversion::detail {

struct TemplateCall {
  std::string name;
  // The placeholder that each argument is as a whole, or nullptr.
  std::vector<const TemplatePart*> arguments;
};

// The calls in the code of the rule's template before its comment, which the script reader
// skips, in the order their names start; none where the line would be a directive, or where it
// leaves open what would hide the lines after it.
std::vector<TemplateCall> CallsIn(const FormatRule& rule);

}  // namespace conversion::detail
