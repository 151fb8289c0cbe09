// Map lines converted one at a time into output reserved ahead, for the converters of many lines.
#pragma once

#include <string_view>

#include "conversion/options.h"
#include "conversion/summary.h"
#include "conversion/text/padded.h"

namespace conversion::detail {

// ConvertMapLine, the call lines appended to `out`, and counted in `summary` unless it is null.
bool ConvertMapLineInto(std::string_view line, PaddedOutput& out, ConversionOptions options,
                        ConversionSummary* summary);

}  // namespace conversion::detail
