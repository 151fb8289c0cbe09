#include "conversion/map/removals.h"

#include <cstddef>
#include <cstring>

#include "conversion/format/format_tables.h"
#include "conversion/map/record_kinds.h"
#include "conversion/report/counting.h"

namespace conversion::detail {

bool WritesRemovals(const Format& format) {
  for (const FormatElement& element : format.tables().elements) {
    for (const FormatRule& rule : element.rules) {
      if (rule.removal) return true;
    }
  }
  return false;
}

bool WrittenRemovals::Repeats(std::string_view line, std::size_t call) {
  // The call from its name to its closing parenthesis: its arguments are numbers, and what
  // follows it (a comment) makes no other removal.
  const std::size_t close = line.find(')', call);
  const std::string_view key = line.substr(
      call, close == std::string_view::npos ? std::string_view::npos : close + 1 - call);
  if (written_.find(key) != written_.end()) return true;
  written_.emplace(key);
  return false;
}

std::size_t WrittenRemovals::LeaveOutRepeatedLines(std::span<char> text,
                                                   std::span<const RemovalLine> removals,
                                                   ConversionSummary* summary,
                                                   std::span<std::uint64_t> left_out) {
  const std::string_view lines(text.data(), text.size());
  std::size_t kept = 0;  // the bytes kept are moved to the front, up to `from`
  std::size_t from = 0;
  std::size_t at = 0;  // where line number `line` starts
  std::uint64_t line = 0;
  for (const RemovalLine& removal : removals) {
    for (; line < removal.line; ++line) at = lines.find('\n', at) + 1;
    const std::size_t end = lines.find('\n', at) + 1;
    ++line;
    const std::string_view line_text = lines.substr(at, end - at - 1);
    const std::size_t call = line_text.find(kRemovalCall);
    if (call != std::string_view::npos && Repeats(line_text, call)) {
      std::memmove(text.data() + kept, text.data() + from, at - from);
      kept += at - from;
      from = end;
      if (summary != nullptr) {
        ++summary->repeats_left_out;
        if (removal.limit < summary->format_lines.size() &&
            summary->format_lines[removal.limit] != 0) {
          --summary->format_lines[removal.limit];
        }
      }
      if (removal.element < left_out.size()) ++left_out[removal.element];
    }
    at = end;
  }
  if (from == 0) return text.size();
  std::memmove(text.data() + kept, text.data() + from, text.size() - from);
  return kept + text.size() - from;
}

bool WrittenRemovals::LeaveOutRepeats(std::string& lines, std::size_t from,
                                      ConversionSummary* summary) {
  // Only the removals' lines are looked at, and bytes move only where one is left out: the
  // values of the built-in calls are numbers, so the call's name stands nowhere else.
  const std::string_view text = lines;
  std::size_t kept = from;  // the bytes kept end here, moved to the front
  std::size_t next = from;  // the bytes from here on are not moved yet
  for (std::size_t call = text.find(kRemovalCall, from); call != std::string_view::npos;) {
    const std::size_t before = text.substr(from, call - from).rfind('\n');
    const std::size_t start = before == std::string_view::npos ? from : from + before + 1;
    const std::size_t end = text.find('\n', call);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? end : end - start);
    if (Repeats(line, call - start)) {
      std::memmove(lines.data() + kept, lines.data() + next, start - next);
      kept += start - next;
      next = end == std::string_view::npos ? text.size() : end + 1;
      // The last line, left out, takes the line break before it along.
      if (end == std::string_view::npos && kept > from) --kept;
      if (summary != nullptr) {
        ++summary->repeats_left_out;
        SummaryCounts::TakeBackCall(*summary, CallIndex(kRecordKinds[kRemovalKind].call));
      }
    }
    if (end == std::string_view::npos) break;
    call = text.find(kRemovalCall, end);
  }
  if (next != from) {
    std::memmove(lines.data() + kept, lines.data() + next, text.size() - next);
    lines.resize(kept + text.size() - next);
  }
  return lines.size() > from;
}

}  // namespace conversion::detail
