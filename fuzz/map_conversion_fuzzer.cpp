// Converts the input two ways and fails unless both agree: as one buffer split into lines up
// front, and line by line as map2script's streaming reader sees it, fed in chunks whose sizes
// the input chooses. Each line is also converted behind leading blanks that make it too long for
// the bulk attribute reading, which must not change its call line; and with every marker
// broken, which leaves only entries known by their start tag, which never fail.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/line_reader.h"
#include "conversion/map_conversion.h"
#include "conversion/text_lines.h"

namespace {

// The call lines of a run, one per line, then the error that ended it, if any.
struct Result {
  std::string calls;
  std::string error;

  bool operator==(const Result&) const = default;
};

class StringSink final : public conversion::LineSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  void AppendLine(std::string_view line) override { text_.append(line).push_back('\n'); }

 private:
  std::string& text_;
};

std::string DescribeError(const conversion::ConversionError& error, std::size_t line_index) {
  return "line " + std::to_string(line_index) + ": " + error.message();
}

Result ConvertWhole(std::string_view text) {
  Result result;
  const conversion::TextLines lines(text);
  StringSink sink(result.calls);
  try {
    conversion::ConvertMapLines(lines, sink);
  } catch (const conversion::ConversionError& error) {
    result.error = DescribeError(error, error.line_index());
  }
  return result;
}

Result ConvertStreamed(std::string_view text, const std::vector<std::size_t>& chunk_sizes) {
  Result result;
  conversion::LineReader reader;
  std::size_t line_index = 0;
  bool failed = false;
  const auto convert = [&](std::string_view line) {
    if (failed) return;
    try {
      if (conversion::ConvertMapLine(line, result.calls)) result.calls.push_back('\n');
    } catch (const conversion::ConversionError& error) {
      result.error = DescribeError(error, line_index);
      failed = true;
    }
    ++line_index;
  };
  std::size_t at = 0;
  for (std::size_t size : chunk_sizes) {
    if (at == text.size()) break;
    const std::size_t take = std::min(size, text.size() - at);
    reader.Feed(text.substr(at, take), convert);
    at += take;
  }
  reader.Feed(text.substr(at), convert);
  reader.Finish(convert);
  return result;
}

std::string ConvertLine(std::string_view line) {
  std::string call;
  try {
    if (!conversion::ConvertMapLine(line, call)) call = "(no entry)";
  } catch (const conversion::ConversionError& error) {
    call = std::string("error: ") + error.message();
  }
  return call;
}

// The line with every "id=" spelt "iD=", so that it holds no marker.
std::string WithoutMarkers(std::string_view line) {
  std::string text(line);
  for (std::size_t at = text.find("id="); at != std::string::npos; at = text.find("id=", at)) {
    text[at + 1] = 'D';
  }
  return text;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> chunk_sizes(provider.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& chunk : chunk_sizes)
    chunk = provider.ConsumeIntegralInRange<std::size_t>(0, 300);
  const std::string text = provider.ConsumeRemainingBytesAsString();

  if (ConvertWhole(text) != ConvertStreamed(text, chunk_sizes)) {
    Fail("buffer and stream conversions differ");
  }

  static const std::string padding(2100, ' ');
  const conversion::TextLines lines(text);
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const std::string_view line = lines.Line(i);
    if (ConvertLine(line) != ConvertLine(padding + std::string(line))) {
      Fail("leading blanks changed a call line");
    }
    if (ConvertLine(WithoutMarkers(line)).starts_with("error")) {
      Fail("a line without a marker raised the conversion error");
    }
  }
  return 0;
}
