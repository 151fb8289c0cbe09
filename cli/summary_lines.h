// What map2script --summary reports after a conversion.
#pragma once

#include <string>
#include <vector>

#include "conversion/conversion_summary.h"

namespace cli {

// The report's lines, without the program's name or line breaks: "written: …" ("written: nothing"
// when nothing was), then "not converted: …" and "scale not carried: N objects" where they have
// something to say.
std::vector<std::string> SummaryLines(const conversion::ConversionSummary& summary);

}  // namespace cli
