// The two directions of conversion over whole texts, and the entries of a map that the way there
// and back keeps: shared by the round-trip test and the fuzz target.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/map_conversion.h"
#include "conversion/script_conversion.h"
#include "conversion/text_lines.h"

namespace conversion::round_trip {

// The call lines of a map text, or nothing when the conversion fails.
inline std::optional<std::string> ForwardCalls(std::string_view map, ConversionOptions options) {
  std::string calls;
  std::string call;
  const TextLines lines(map);
  try {
    for (std::size_t i = 0; i < lines.LineCount(); ++i) {
      call.clear();
      if (ConvertMapLine(lines.Line(i), call, options)) calls.append(call).push_back('\n');
    }
  } catch (const ConversionError&) {
    return std::nullopt;
  }
  return calls;
}

// The whole map of a script text, or nothing when the conversion fails.
inline std::optional<std::string> BackToMap(std::string_view script) {
  class Sink final : public LineSink {
   public:
    void AppendLine(std::string_view line) override { text.append(line).push_back('\n'); }
    std::string text;
  } sink;
  try {
    ConvertScriptLines(TextLines(script), sink);
  } catch (const ConversionError&) {
    return std::nullopt;
  }
  return std::move(sink.text);
}

// How many arguments the forward conversion writes for an entry that gives all its values. A
// line that lacks one writes fewer, its values shifted left, which may still read as a call.
inline std::size_t WholeArgumentCount(std::string_view name) {
  constexpr std::pair<std::string_view, std::size_t> kCounts[] = {
      {"CreateObject", 7}, {"CreateDynamicObject", 9}, {"CreateVehicle", 8},
      {"CreatePickup", 5}, {"CreateDynamicPickup", 7}, {"RemoveBuildingForPlayer", 6},
  };
  for (const auto& [call, count] : kCounts) {
    if (call == name) return count;
  }
  return 0;
}

// Whether a call line is whole and each of its values a number as a script writes it, with no
// blank, parenthesis or '_' that the way back would drop or read as a default.
inline bool IsCompleteCall(std::string_view call) {
  const std::size_t open = call.find('(');
  if (open == std::string_view::npos || !call.ends_with(");")) return false;
  const std::string_view arguments = call.substr(open + 1, call.size() - open - 3);
  std::size_t count = 1;
  for (char c : arguments) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                         (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-' || c == ',';
    if (!allowed) return false;
    if (c == ',') ++count;
  }
  return count == WholeArgumentCount(call.substr(0, open)) && BackToMap(call).has_value();
}

// The lines of `map` that convert, with `options`, into complete calls only: the entries whose
// way to calls and back keeps every byte of their calls.
inline std::string CompleteEntries(std::string_view map, ConversionOptions options) {
  std::string kept;
  const TextLines lines(map);
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const std::optional<std::string> calls = ForwardCalls(lines.Line(i), options);
    if (!calls || calls->empty()) continue;
    std::string_view rest = *calls;
    bool complete = true;
    for (std::size_t end = rest.find('\n'); complete && end != std::string_view::npos;
         end = rest.find('\n')) {
      complete = IsCompleteCall(rest.substr(0, end));
      rest.remove_prefix(end + 1);
    }
    if (complete) kept.append(lines.Line(i)).push_back('\n');
  }
  return kept;
}

}  // namespace conversion::round_trip
