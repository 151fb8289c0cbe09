// What map2script --summary reports after a conversion.
#pragma once

#include <string>
#include <vector>

#include "conversion/conversion.h"

namespace cli {

// The report's lines, without the program's name or line breaks: "written: …" ("written: nothing"
// when nothing was), then "not converted: …", "repeats left out: …" and "scale not carried: N
// objects" where they have something to say. With a format, "written" lists the entries written by
// element, and scale is not reported.
std::vector<std::string> SummaryLines(const conversion::ConversionSummary& summary,
                                      const conversion::Format* format = nullptr);

// A line for each of the summary's warnings, after "warning: ", without the program's name or
// line breaks.
std::vector<std::string> WarningLines(const conversion::ConversionSummary& summary);

}  // namespace cli
