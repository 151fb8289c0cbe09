/*
 * Keeps a conversion's tallies and turns them into sorted lists and warnings in two languages.
 * Counts sit in vectors by fixed place: built-in calls follow kCallNames, and the limited calls'
 * lines and refusals follow kCallLimits, so these tables and the vectors must stay in step.
 * Partial summaries are merged with += and the lists are derived from the totals when asked for,
 * without changing them. The functions at the end read text alone: they find the element that a
 * line starts and judge whether a scale differs from 1.
 */
#include "conversion/summary.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "conversion/format.h"
#include "conversion/map/record_kinds.h"
#include "conversion/report/counting.h"
#include "conversion/report/limits.h"
#include "conversion/text/byte_scan.h"

namespace conversion {
namespace {

enum TagByte : std::uint8_t {
  kEndsName = 1 << 0,         // white space, `>` and `/`
  kStartsNoElement = 1 << 1,  // after `<`: those, and `!` and `?` of comments and declarations
};

constexpr std::array<std::uint8_t, 256> MakeTagBytes() {
  std::array<std::uint8_t, 256> bytes{};
  for (const char c : {' ', '\t', '\n', '\r', '\v', '\f', '>', '/'}) {
    // `/` and `>` carry both bits: they end a name, and right after `<` they mean a closing tag or
    // an empty one.
    bytes[static_cast<unsigned char>(c)] = kEndsName | kStartsNoElement;
  }
  bytes['!'] = bytes['?'] = kStartsNoElement;
  return bytes;
}

constexpr std::array<std::uint8_t, 256> kTagBytes = MakeTagBytes();

// The cast matters where char is signed: a byte of 0x80 or more would otherwise index before the
// table.
bool IsTag(char c, TagByte kind) { return (kTagBytes[static_cast<unsigned char>(c)] & kind) != 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Each vector gets its full length here, since the counting by place indexes `calls_` with no
// bounds check.
ConversionSummary::ConversionSummary()
    : format_lines(detail::kLimitedCalls, 0),
      refused_lines(detail::kLimitedCalls, 0),
      calls_(detail::kCallNames.size(), 0) {}

namespace {

// The place of the built-in call named `call`.
std::size_t PlaceOfCall(std::string_view call) {
  // A linear search by name, which SummaryCounts avoids by taking the place itself. An unknown
  // name throws before any count changes.
  const auto found = std::find(detail::kCallNames.begin(), detail::kCallNames.end(), call);
  if (found == detail::kCallNames.end()) {
    throw std::invalid_argument("no built-in call is named " + std::string(call));
  }
  return static_cast<std::size_t>(found - detail::kCallNames.begin());
}

}  // namespace

void ConversionSummary::CountCall(std::string_view call, std::uint64_t count) {
  calls_[PlaceOfCall(call)] += count;
}

std::uint64_t ConversionSummary::Written(std::string_view call) const {
  return calls_[PlaceOfCall(call)];
}

// Adds place by place, so the order in which partial summaries are merged does not alter the
// totals.
ConversionSummary& ConversionSummary::operator+=(const ConversionSummary& other) {
  for (std::size_t i = 0; i < calls_.size(); ++i) calls_[i] += other.calls_[i];
  for (const auto& [name, count] : other.not_converted_) CountElement(name, count);
  scale_not_carried += other.scale_not_carried;
  repeats_left_out += other.repeats_left_out;
  // The vectors may differ in length, and the shorter target grows with zeros first: {2} plus {1,
  // 4} gives {3, 4}. Without the resize the second count would be written past the end.
  const auto add = [](std::vector<std::uint64_t>& to, const std::vector<std::uint64_t>& from) {
    if (to.size() < from.size()) to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) to[i] += from[i];
  };
  add(entries, other.entries);
  add(format_lines, other.format_lines);
  add(refused_lines, other.refused_lines);
  world_not_carried += other.world_not_carried;
  tilted_vehicles += other.tilted_vehicles;
  return *this;
}

void ConversionSummary::CountElement(std::string_view name, std::uint64_t count) {
  const auto found = not_converted_.find(name);
  if (found != not_converted_.end()) {
    found->second += count;
  } else {
    // A new name gets an entry even with a count of 0, and NotConvertedElements would then list
    // it.
    not_converted_.emplace(name, count);
  }
}

std::vector<ConversionSummary::Count> ConversionSummary::WrittenCalls() const {
  std::vector<Count> calls;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i] != 0) calls.push_back({detail::kCallNames[i], calls_[i]});
  }
  return calls;
}

std::vector<ConversionSummary::Count> ConversionSummary::WrittenEntries(
    const std::vector<std::string_view>& names) const {
  std::vector<Count> written_entries;
  // Entry i belongs to name i, so `names` must come from the format that the entries were counted
  // for. Places beyond the shorter of the two are left out.
  for (std::size_t i = 0; i < entries.size() && i < names.size(); ++i) {
    if (entries[i] != 0) written_entries.push_back({names[i], entries[i]});
  }
  return written_entries;
}

std::vector<ConversionSummary::Count> ConversionSummary::RepeatsLeftOut() const {
  // The single row bears the name of the call that the removal kind writes, as repeats are counted
  // for no other kind.
  if (repeats_left_out == 0) return {};
  return {{detail::CallName(detail::kRecordKinds[detail::kRemovalKind].call), repeats_left_out}};
}

std::vector<ConversionSummary::Count> ConversionSummary::NotConvertedElements() const {
  std::vector<Count> elements;
  elements.reserve(not_converted_.size());
  for (const auto& [name, count] : not_converted_) elements.push_back({name, count});
  // Views compare as unsigned bytes.
  std::sort(elements.begin(), elements.end(), [](const Count& a, const Count& b) {
    // Largest count first, equal counts by name, so the order does not depend on how the map
    // stores them: b 2, c 5, a 2 come out as c, a, b.
    return a.count != b.count ? a.count > b.count : a.name < b.name;
  });
  return elements;
}

// A null format means the built-in calls were written; otherwise the format's elements are listed
// by their own names.
std::vector<ConversionSummary::Count> ConversionSummary::Written(const Format* format) const {
  return format != nullptr ? WrittenEntries(format->ElementNames()) : WrittenCalls();
}

std::vector<ConversionSummary::Warning> ConversionSummary::Warnings() const {
  using detail::FilledIn;
  std::vector<Warning> warnings;
  for (std::size_t i = 0; i < detail::kLimitedCalls; ++i) {
    const detail::CallLimit& limit = detail::kCallLimits[i];
    // Searched here rather than with PlaceOfCall, which would throw: a limited call that is not
    // built in adds 0 and may still have lines from a format.
    const auto built_in =
        std::find(detail::kCallNames.begin(), detail::kCallNames.end(), limit.call);
    const std::uint64_t lines =
        (i < format_lines.size() ? format_lines[i] : 0) +
        (built_in != detail::kCallNames.end()
             ? calls_[static_cast<std::size_t>(built_in - detail::kCallNames.begin())]
             : 0);
    // The limit itself is allowed. With 600 CreateObject lines from a format and 401 built-in
    // ones, 1001 exceeds 1000 and the text begins "1001 CreateObject lines; ".
    if (lines > limit.most) {
      warnings.push_back({FilledIn("{count} {call} lines; ", limit.most, lines, limit.call) +
                              FilledIn(limit.english, limit.most, lines),
                          FilledIn("{call}: {count}, ", limit.most, lines, limit.call) +
                              FilledIn(limit.russian, limit.most, lines) + "."});
    }
    const std::uint64_t refused = i < refused_lines.size() ? refused_lines[i] : 0;
    // Judged apart from the limit, so one call can give both warnings. A call with no checked
    // places has no range text to print.
    if (limit.range.place_count != 0 && refused != 0) {
      warnings.push_back({FilledIn("{count} {call} lines ", limit.most, refused, limit.call) +
                              std::string(limit.range.english),
                          FilledIn("{call}: {count} ", limit.most, refused, limit.call) +
                              std::string(limit.range.russian) + "."});
    }
  }
  // These texts use only {count}, hence the 0 for `most`, and the Russian ones bring their own
  // full stop.
  for (const auto& [check, count] : {std::pair{&detail::kWorldNotCarried, world_not_carried},
                                     std::pair{&detail::kTilted, tilted_vehicles}}) {
    if (count != 0) {
      warnings.push_back({FilledIn(check->english, 0, count), FilledIn(check->russian, 0, count)});
    }
  }
  return warnings;
}

std::string ConversionSummary::List(const std::vector<Count>& counts) {
  std::string list;
  for (const Count& count : counts) {
    if (!list.empty()) list += ", ";
    list.append(count.name).append(" ").append(std::to_string(count.count));
  }
  return list;
}

namespace detail {

std::string_view FirstStartTagName(std::string_view line) {
  for (std::size_t open = FindByte(line, 0, '<'); open != std::string_view::npos;
       open = FindByte(line, open + 1, '<')) {
    const std::size_t start = open + 1;
    // The length test comes first, as a `<` may be the line's last byte. In `</a><b x>` the first
    // `<` is passed over and the second gives `b`.
    if (start == line.size() || IsTag(line[start], kStartsNoElement)) continue;
    std::size_t end = start + 1;
    while (end < line.size() && !IsTag(line[end], kEndsName)) ++end;
    // A view into `line`, valid only as long as the line's bytes are.
    return line.substr(start, end - start);
  }
  return {};
}

// The search stops at `map`: a further element on that same line is not looked for.
std::string_view StartTagName(std::string_view line) {
  const std::string_view name = FirstStartTagName(line);
  return name == "map" ? std::string_view() : name;
}

bool ScaleNotCarried(std::string_view value) {
  if (value == "1") return false;  // nearly every object says so
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  const std::size_t point = value.find('.');
  const std::string_view whole = value.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
  // True for an empty run too, which lets `.5` and `1.` through; that is why the case of both runs
  // empty is turned away separately. A second point lands in `fraction` and fails here.
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
  };
  if (whole.empty() && fraction.empty()) return false;
  if (!digits(whole) || !digits(fraction)) return false;
  // Compared as text, so length cannot overflow: `+01.00` is left with `1` and a fraction of zeros
  // and counts as 1. `-1`, `0` and `1.5` do not, and return true.
  const std::size_t lead = whole.find_first_not_of('0');
  const bool one = !negative && lead != std::string_view::npos && whole.substr(lead) == "1" &&
                   fraction.find_first_not_of('0') == std::string_view::npos;
  return !one;
}

}  // namespace detail
}  // namespace conversion
