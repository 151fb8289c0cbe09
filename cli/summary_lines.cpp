/*
 * Turns the counts of a finished run into lines of text; the caller prints each one after the
 * program's name.
 */
#include "cli/summary_lines.h"

namespace cli {

std::vector<std::string> SummaryLines(const conversion::ConversionSummary& summary,
                                      const conversion::Format* format) {
  using conversion::ConversionSummary;
  std::vector<std::string> lines;
  const std::string written = ConversionSummary::List(summary.Written(format));
  // This line is pushed even for an empty list, so the report has at least one line; the lists
  // below are left out when empty.
  lines.push_back("written: " + (written.empty() ? std::string("nothing") : written));
  const std::string not_converted = ConversionSummary::List(summary.NotConvertedElements());
  if (!not_converted.empty()) lines.push_back("not converted: " + not_converted);
  const std::string repeats = ConversionSummary::List(summary.RepeatsLeftOut());
  if (!repeats.empty()) lines.push_back("repeats left out: " + repeats);
  // Only the built-in calls count them.
  if (summary.scale_not_carried != 0) {
    lines.push_back("scale not carried: " + std::to_string(summary.scale_not_carried) + " objects");
  }
  return lines;
}

std::vector<std::string> WarningLines(const conversion::ConversionSummary& summary) {
  std::vector<std::string> lines;
  for (const conversion::ConversionSummary::Warning& warning : summary.Warnings()) {
    // With the caller's "map2script: " in front, this makes the "map2script: warning: " that the
    // help text promises, so the two must change together.
    lines.push_back("warning: " + warning.english);
  }
  return lines;
}

}  // namespace cli
