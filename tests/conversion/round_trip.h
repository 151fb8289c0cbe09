// The two directions of conversion over whole texts, and the entries of a map that the way there
// and back keeps: shared by the round-trip tests and the fuzz targets.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/format.h"
#include "conversion/format/format_tables.h"
#include "conversion/format/format_writer.h"
#include "conversion/lines.h"
#include "conversion/map/attribute_reader.h"
#include "conversion/map/pickup_model.h"
#include "conversion/maps.h"
#include "conversion/report/counting.h"
#include "conversion/script/script_reader.h"
#include "conversion/scripts.h"

namespace conversion::round_trip {

using detail::FirstStartTagName;
using detail::FormatElement;
using detail::FormatRule;
using detail::ReadBackCall;
using detail::TemplatePart;

// The whole of a file, byte for byte.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The sample maps and the fuzz corpus's maps under the source folder `source`.
inline std::vector<std::filesystem::path> Maps(const std::filesystem::path& source) {
  std::vector<std::filesystem::path> maps;
  for (const char* folder : {"samples", "fuzz/corpus"}) {
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(source / folder)) {
      if (entry.path().extension() == ".map") maps.push_back(entry.path());
    }
  }
  return maps;
}

// Collects the lines written to it as one text.
class TextSink final : public LineSink {
 public:
  void AppendLine(std::string_view line) override { text.append(line).push_back('\n'); }
  std::string text;
};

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
  TextSink sink;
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

// The same by a format.
inline std::optional<std::string> FormatCalls(std::string_view map, const Format& format) {
  TextSink sink;
  ConversionSummary summary;
  try {
    ConvertMapLinesByFormat(TextLines(map), sink, format, summary);
  } catch (const ConversionError&) {
    return std::nullopt;
  }
  return std::move(sink.text);
}

inline std::optional<std::string> BackToMap(std::string_view script, const Format& format) {
  TextSink sink;
  try {
    ConvertScriptLinesByFormat(TextLines(script), sink, format);
  } catch (const ConversionError&) {
    return std::nullopt;
  }
  return std::move(sink.text);
}

// Whether `format` has one rule for each element, each read back by a call name of its own: the
// formats for which the way from a map to calls and back keeps the calls.
inline bool ReadsBackWhole(const Format& format) {
  for (const FormatElement& element : format.tables().elements) {
    if (element.rules.size() != 1) return false;
    const std::size_t line = element.rules.front().line;
    if (std::none_of(format.tables().read_back_calls.begin(), format.tables().read_back_calls.end(),
                     [line](const ReadBackCall& call) { return call.rule_line == line; })) {
      return false;
    }
  }
  return true;
}

// A plain number: an optional sign, digits and an optional fraction.
inline bool IsPlainNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(whole) && (point == std::string_view::npos || digits(fraction));
}

// The lines of `map` that are entries of `format` and whose values that its rules take are plain
// numbers (a pickup's type one that gives a model, a value in a comment one that may stand there).
inline std::string PlainEntries(std::string_view map, const Format& format) {
  std::string kept;
  const TextLines lines(map);
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const std::string_view line = lines.Line(i);
    const FormatElement* element = format.tables().Find(FirstStartTagName(line));
    if (element == nullptr) continue;
    detail::NamedValues values(element->attributes);
    detail::ReadNamedAttributes(line, values);
    bool plain = true;
    for (const FormatRule& rule : element->rules) {
      for (const TemplatePart& part : rule.parts) {
        if (part.kind == TemplatePart::kAttribute) {
          // Each of its names, whichever the line takes.
          std::vector<std::size_t> names = {part.attribute};
          names.insert(names.end(), part.also.begin(), part.also.end());
          for (const std::size_t name : names) {
            if (!values.Has(name)) continue;
            const std::string_view value = values.Value(name);
            const bool stands_in_comment =
                !value.ends_with('\\') && std::none_of(value.begin(), value.end(), [](char c) {
                  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                });
            plain = plain &&
                    (part.in_comment && !part.number ? stands_in_comment : IsPlainNumber(value));
          }
        } else if (part.kind == TemplatePart::kLodModel && values.Has(element->lod_attribute)) {
          // A whole number, or none.
          const std::string_view value = values.Value(element->lod_attribute);
          const std::size_t point = value.find('.');
          plain = plain && (value.empty() ||
                            (IsPlainNumber(value) &&
                             (point == std::string_view::npos ||
                              value.find_first_not_of('0', point + 1) == std::string_view::npos)));
        } else if (part.kind == TemplatePart::kPickupModel && values.Has(element->type_attribute)) {
          plain = plain && TryPickupModelFor(values.Value(element->type_attribute)).has_value();
        }
      }
    }
    if (plain) kept.append(line).push_back('\n');
  }
  return kept;
}

}  // namespace conversion::round_trip
