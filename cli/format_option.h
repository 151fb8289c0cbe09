// The format that a command's --format names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "conversion/conversion.h"

namespace command {

// The format that `value` names: a shipped format by its name, else the format file at that path.
// Nothing, having complained ("PROGRAM: F: CAUSE" or "PROGRAM: F:LINE: MESSAGE"), when it cannot
// be read or compiled, or, with `read_back`, when no rule of it can be read back.
std::optional<conversion::Format> LoadFormat(std::string_view program, const std::string& value,
                                             bool read_back);

}  // namespace command
