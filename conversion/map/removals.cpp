#include "conversion/map/removals.h"

#include <cstddef>
#include <cstring>

#include "conversion/format/format_tables.h"
#include "conversion/map/record_kinds.h"
#include "conversion/report/counting.h"
#include "conversion/report/limits.h"

namespace conversion::detail {

constexpr std::size_t kRemovalLimit = LimitOf(CallName(kRecordKinds[kRemovalKind].call));
static_assert(kRemovalLimit != kNoLimit);

bool WritesRemovals(const Format& format) {
  for (const FormatElement& element : format.tables().elements) {
    for (const FormatRule& rule : element.rules) {
      for (const TemplatePart& part : rule.parts) {
        if (!part.IsPlaceholder() && part.text.find(kRemovalCall) != std::string::npos) {
          return true;
        }
      }
    }
  }
  return false;
}

bool WrittenRemovals::LeaveOutRepeats(std::string& lines, std::size_t from,
                                      ConversionSummary* summary, bool calls_counted) {
  std::size_t kept = from;  // the lines kept are moved to the front
  bool any = false;
  for (std::size_t start = from; start <= lines.size();) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string_view line(lines.data() + start, end - start);
    // The call from its name to its closing parenthesis: its arguments are numbers, and what
    // follows it (a comment) makes no other removal.
    bool repeat = false;
    if (const std::size_t call = line.find(kRemovalCall); call != std::string_view::npos) {
      const std::size_t close = line.find(')', call);
      const std::string_view key = line.substr(
          call, close == std::string_view::npos ? std::string_view::npos : close + 1 - call);
      repeat = written_.find(key) != written_.end();
      if (!repeat) written_.emplace(key);
    }
    if (repeat) {
      if (summary != nullptr) {
        ++summary->repeats_left_out;
        if (calls_counted) {
          SummaryCounts::TakeBackCall(*summary, CallIndex(kRecordKinds[kRemovalKind].call));
        } else if (std::uint64_t& format_lines = summary->format_lines[kRemovalLimit];
                   format_lines != 0) {
          --format_lines;  // where the format's rule counted it as the call the game limits
        }
      }
    } else {
      if (any) lines[kept++] = '\n';
      std::memmove(lines.data() + kept, line.data(), line.size());
      kept += line.size();
      any = true;
    }
    start = end + 1;
  }
  lines.resize(kept);
  return any;
}

}  // namespace conversion::detail
