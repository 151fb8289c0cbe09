#include "window_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace window {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Well-formed UTF-8 as the Unicode standard defines it: shortest forms only, no surrogates,
// nothing above U+10FFFF, no sequence cut off at the end.
bool IsUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p != end) {
    // Maps are mostly ASCII: eight bytes at a time while none has its high bit set.
    std::uint64_t eight = 0;
    while (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080u) == 0)) {
      p += 8;
    }
    if (p == end) break;
    const unsigned char lead = *p++;
    if (lead < 0x80) continue;
    int trail = 0;
    unsigned char low = 0x80;  // the range of the first trailing byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p < trail || *p < low || *p > high) return false;
    for (++p, --trail; trail > 0; ++p, --trail) {
      if ((*p & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

}  // namespace

std::string CannotOpenMessage(std::string_view full_path, std::string_view cause) {
  std::string message = "Cannot open file \"";
  message += full_path;
  message += "\". ";
  message += cause;
  return message;
}

std::string ErrorMessage(const std::exception& error) {
  if (const auto* conversion_error = dynamic_cast<const conversion::ConversionError*>(&error)) {
    return conversion_error->message();
  }
  if (const auto* boxed = dynamic_cast<const BoxedError*>(&error)) return boxed->text();
  return error.what();
}

std::string ErrorBoxText(std::string message) {
  // The last byte of any character beyond ASCII sorts after "." too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string SummaryStatus(const conversion::ConversionSummary& summary,
                          const conversion::Format* format) {
  using conversion::ConversionSummary;
  const std::string written = ConversionSummary::List(summary.Written(format));
  std::string status(kWrittenLabel);
  status.append(written.empty() ? std::string(kNothingWritten) : written).push_back('.');
  const std::string not_converted = ConversionSummary::List(summary.NotConvertedElements());
  if (!not_converted.empty())
    status.append(" ").append(kNotConvertedLabel).append(not_converted) += '.';
  const std::string repeats = ConversionSummary::List(summary.RepeatsLeftOut());
  if (!repeats.empty()) status.append(" ").append(kRepeatsLabel).append(repeats) += '.';
  // Only the built-in calls count them.
  if (summary.scale_not_carried != 0) {
    status.append(" ")
        .append(kScaleNotCarriedLabel)
        .append(std::to_string(summary.scale_not_carried))
        .push_back('.');
  }
  const std::size_t warnings = summary.Warnings().size();
  if (warnings != 0) {
    status.append(" ").append(kWarningsLabel).append(std::to_string(warnings)).push_back('.');
  }
  return status;
}

std::string WarningLines(const conversion::ConversionSummary& summary) {
  std::string lines;
  for (const conversion::ConversionSummary::Warning& warning : summary.Warnings()) {
    if (!lines.empty()) lines += '\n';
    lines += warning.russian;
  }
  return lines;
}

MapBytes ReadAs(std::string_view bytes) {
  std::string_view text = bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (IsUtf8(text)) return {MapBytes::Encoding::kUtf8, text};
  return {MapBytes::Encoding::kWindows1251, bytes};
}

int Utf16Length(std::string_view utf8) {
  int length = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++length;
    if (byte >= 0xF0) ++length;  // a surrogate pair
  }
  return length;
}

std::string WithLineBreaks(std::string_view bytes, std::string_view line_break) {
  std::string text;
  text.reserve(bytes.size());
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  // A plain loop: a map has a line break every hundred bytes or so, and find_first_of would
  // test each byte against the set in a call of its own.
  const auto is_break = [](char c) { return c == '\r' || c == '\n'; };
  while (true) {
    const char* const line_end = std::find_if(at, end, is_break);
    text.append(at, line_end);
    if (line_end == end) break;
    text += line_break;
    at = line_end + 1;
    if (*line_end == '\r' && at != end && *at == '\n') ++at;
  }
  return text;
}

}  // namespace window
