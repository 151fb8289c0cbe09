// Prints, as one JSON object, the texts the page shows: the windows' own and the page's, so that
// the page is built from the same words as the windows, and, under "formats", the shipped
// formats.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/conversion.h"
#include "format_list.h"
#include "page_texts.h"
#include "window_texts.h"

namespace {

std::string Json(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + '"';
}

// The pattern a file dialog starts with, entry `index` of its `filter`, as a file input's
// accept list: "*.map" → ".map".
std::string_view StartingPattern(std::string_view filter, int index) {
  for (int entry = 1;; ++entry) {
    filter.remove_prefix(filter.find('|') + 1);  // the description
    const std::string_view pattern = filter.substr(0, filter.find('|'));
    if (entry == index) return pattern.substr(pattern.find('.'));
    filter.remove_prefix(pattern.size() + 1);
  }
}

// The options as a JSON list of their check boxes' ids and captions, in the engine's order.
std::string OptionsJson() {
  std::string json = "[";
  for (const conversion::OptionInfo& option : conversion::kOptions) {
    if (json.size() > 1) json += ",\n  ";
    json += "{\"id\": " + Json(option.page_id) + ", \"caption\": " + Json(option.caption) + "}";
  }
  return json + "]";
}

// The shipped formats as a JSON list of their names, descriptions and texts.
std::string ShippedFormatsJson() {
  std::string json = "[";
  for (const conversion::ShippedFormat& format : conversion::ShippedFormats()) {
    if (json.size() > 1) json += ",\n  ";
    json += "{\"name\": " + Json(format.name) + ", \"description\": " + Json(format.description) +
            ", \"text\": " + Json(format.text) + "}";
  }
  return json + "]";
}

}  // namespace

int main() {
  const std::string error_status = window::ErrorStatus("{message}");
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"title", window::kApplicationTitle},
      {"import", window::kImportCaption},
      {"accept", StartingPattern(window::kOpenFilter, window::kOpenFilterIndex)},
      {"convert", window::kConvertCaption},
      {"reverse", window::kConvertBackCaption},
      {"save", page::kSaveCaption},
      {"ok", page::kOkCaption},
      {"inputLabel", page::kInputLabel},
      {"outputLabel", page::kOutputLabel},
      {"offline", page::kOfflineNote},
      {"truncated", page::kTruncatedNote},
      {"drop", page::kDropNote},
      {"progress", page::kProgressLabel},
      {"defaultName", page::kDefaultName},
      {"formatLabel", window::kFormatLabel},
      {"standardFormat", window::kStandardFormat},
      {"formatFromFile", window::kFormatFromFile},
      {"formatOpenTitle", window::kFormatOpenTitle},
      {"formatAccept", StartingPattern(window::kFormatFilter, window::kFormatFilterIndex)},
      {"formatTextLabel", page::kFormatTextLabel},
      // The status line after a failed conversion, for the error box's text in place of
      // {message}.
      {"errorStatus", error_status},
  };
  std::string json = "{";
  for (const auto& [key, text] : texts) {
    if (json.size() > 1) json += ",\n ";
    json += Json(key) + ": " + Json(text);
  }
  json += ",\n " + Json("options") + ": " + OptionsJson();
  json += ",\n " + Json("formats") + ": " + ShippedFormatsJson() + "}\n";
  std::fputs(json.c_str(), stdout);
  return 0;
}
