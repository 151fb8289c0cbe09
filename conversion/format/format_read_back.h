// Which rules of a format can be read back, and how: the call that each one's template holds.
#pragma once

#include <vector>

#include "conversion/format/format_tables.h"

namespace conversion::detail {

// The calls of `elements`' rules that can be read back, one for each call name, the first rule in
// the format's order taking a name.
std::vector<ReadBackCall> ReadBackCalls(const std::vector<FormatElement>& elements);

}  // namespace conversion::detail
