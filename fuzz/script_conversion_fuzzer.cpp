// Reads the input as script text several ways and fails unless all agree: as one buffer split into
// lines up front; line by line as a streaming reader sees it, fed in chunks whose sizes the input
// chooses, every line byte by byte; and as script2map does, cut into up to three inputs converted
// in one run, in pieces on one thread and on three, each input ending at its own error. Then keeps
// the round trip: a script that converts gives a map whose calls, written with every output option,
// give a map whose calls are the same again (a whole number the game reads with a fraction comes
// back with ".0" once); and the input read as a map gives, for its entries that convert into
// complete calls, calls that come back the same way.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/lines.h"
#include "conversion/maps.h"
#include "conversion/script/script_reader.h"
#include "conversion/stream.h"
#include "conversion/text/line_reader.h"
#include "fuzz/stream_converters.h"
#include "tests/conversion/round_trip.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The entry lines of a run, then the error that ended it, if any.
struct Result {
  std::string entries;
  std::string error;

  bool operator==(const Result&) const = default;
};

std::string Describe(std::size_t input, const conversion::ConversionError& error) {
  return "input " + std::to_string(input) + " line " + std::to_string(error.line_index()) + ": " +
         error.message() + "\n";
}

// The whole-text pass, its frame taken off.
Result ConvertWhole(std::string_view text) {
  Result result;
  const std::optional<std::string> map = conversion::round_trip::BackToMap(text);
  if (map) {
    const std::string_view start = "<map>\n";
    const std::string_view end = "</map>\n";
    if (!map->starts_with(start) || !map->ends_with(end)) Fail("a whole map without its frame");
    result.entries = map->substr(start.size(), map->size() - start.size() - end.size());
    return result;
  }
  class Sink final : public conversion::LineSink {
   public:
    explicit Sink(std::string& text) : text_(text) {}
    void AppendLine(std::string_view line) override { text_.append(line).push_back('\n'); }

   private:
    std::string& text_;
  } sink(result.entries);
  try {
    conversion::ConvertScriptLines(conversion::TextLines(text), sink);
    Fail("the same text converted once and failed once");
  } catch (const conversion::ConversionError& error) {
    result.error = Describe(0, error);
  }
  if (!result.entries.starts_with("<map>\n")) Fail("a cut map without its first line");
  result.entries.erase(0, 6);
  return result;
}

// The inputs read one after another by one reader, each in chunks of the given sizes, every line
// byte by byte, each to its first error: the reading that the others, which read plain lines
// from a few of their bytes, must agree with.
Result ConvertStreamed(const std::vector<std::string_view>& inputs,
                       const std::vector<std::size_t>& chunk_sizes) {
  Result result;
  conversion::detail::ScriptReader reader{conversion::detail::ScriptReader::ByteByByte{}};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    conversion::detail::LineReader lines;
    const auto read = [&](std::string_view line) { reader.ReadLine(line, result.entries); };
    try {
      std::string_view rest = inputs[i];
      for (std::size_t size : chunk_sizes) {
        const std::size_t take = std::min(size, rest.size());
        lines.Feed(rest.substr(0, take), read);
        rest.remove_prefix(take);
      }
      lines.Feed(rest, read);
      lines.Finish(read);
      reader.Finish();
    } catch (const conversion::ConversionError& error) {
      result.error += Describe(i, error);
      reader.Finish();
    }
  }
  return result;
}

constexpr std::size_t kPieceSizes[] = {1, 3, 16, 200};

Result ConvertInPieces(const std::vector<std::string_view>& inputs, std::size_t threads,
                       std::size_t piece_index, std::size_t read_size) {
  std::vector<std::size_t> at(inputs.size(), 0);
  const auto read = [&](std::size_t input, std::span<char> buffer) -> std::optional<std::size_t> {
    const std::size_t count =
        std::min({buffer.size(), read_size, inputs[input].size() - at[input]});
    std::copy_n(inputs[input].data() + at[input], count, buffer.data());
    at[input] += count;
    return count;
  };
  Result result;
  const auto write = [&result](std::string_view entries) {
    result.entries.append(entries);
    return true;
  };
  const conversion::StreamConverter::Outcome outcome =
      fuzz::Converter<kPieceSizes>(threads, piece_index).ConvertScripts(inputs.size(), read, write);
  for (const conversion::StreamConverter::Failure& failure : outcome.failures) {
    if (failure.kind != conversion::StreamConverter::Failure::kConversionFailed) {
      Fail("a run that could only convert or fail to convert did neither");
    }
    result.error += Describe(failure.input, *failure.error);
  }
  if (outcome.write_failed) Fail("a run that could only convert or fail to convert did neither");
  return result;
}

// Whether converting `map` forward stops at a value that the number rule refuses.
bool RefusedAsANumber(std::string_view map, conversion::ConversionOptions options) {
  class VoidSink final : public conversion::LineSink {
   public:
    void AppendLine(std::string_view /*line*/) override {}
  } sink;
  try {
    conversion::ConvertMapLines(conversion::TextLines(map), sink, options);
  } catch (const conversion::ConversionError& error) {
    return error.message().ends_with("' is not a number") ||
           error.message().ends_with("' is not a whole number");
  }
  return false;
}

void CheckRoundTrips(std::string_view text, conversion::ConversionOptions options) {
  using conversion::round_trip::BackToMap;
  using conversion::round_trip::ForwardCalls;
  if (const std::optional<std::string> map = BackToMap(text)) {
    const conversion::ConversionOptions all{true, true, true};
    const std::optional<std::string> calls = ForwardCalls(*map, all);
    // The calls' numbers are copied as the script writes them, and a map's number is a decimal:
    // one that the script gives otherwise (0x1A0) is refused on the way forward, and only so.
    if (!calls && !RefusedAsANumber(*map, all)) Fail("a map made from calls does not convert");
    if (!calls) return;
    const std::optional<std::string> again = BackToMap(*calls);
    if (!again) Fail("calls made from a map do not convert back");
    if (ForwardCalls(*again, all) != calls) Fail("calls to a map and back give other calls");
  }
  const std::string entries = conversion::round_trip::CompleteEntries(text, options);
  const std::optional<std::string> calls = ForwardCalls(entries, options);
  if (!calls) Fail("complete entries do not convert");
  const std::optional<std::string> back = BackToMap(*calls);
  if (!back) Fail("complete calls do not convert back");
  if (ForwardCalls(*back, options) != calls) Fail("a map to calls and back gives other calls");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto option_bits = provider.ConsumeIntegral<std::uint8_t>();
  const conversion::ConversionOptions options{(option_bits & 1) != 0, (option_bits & 2) != 0,
                                              (option_bits & 4) != 0};
  std::vector<std::size_t> chunk_sizes;
  for (int i = provider.ConsumeIntegralInRange(0, 4); i > 0; --i) {
    chunk_sizes.push_back(provider.ConsumeIntegralInRange<std::size_t>(0, 64));
  }
  const auto cut_count = provider.ConsumeIntegralInRange(0, 2);
  std::vector<std::size_t> cut_points;
  for (int i = 0; i < cut_count; ++i)
    cut_points.push_back(provider.ConsumeIntegral<std::uint16_t>());
  const std::string text = provider.ConsumeRemainingBytesAsString();

  const Result whole = ConvertWhole(text);
  if (ConvertStreamed({text}, chunk_sizes) != whole) Fail("streamed and whole text differ");

  std::vector<std::size_t> cuts;
  for (std::size_t cut : cut_points) cuts.push_back(std::min<std::size_t>(cut, text.size()));
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string_view> inputs;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    inputs.push_back(std::string_view(text).substr(from, cut - from));
    from = cut;
  }
  inputs.push_back(std::string_view(text).substr(from));
  const Result expected = ConvertStreamed(inputs, chunk_sizes);
  const std::size_t read_size =
      chunk_sizes.empty() ? 4096 : std::max<std::size_t>(chunk_sizes[0], 1);
  for (std::size_t threads : {1u, 3u}) {
    for (std::size_t piece = 0; piece < std::size(kPieceSizes); ++piece) {
      if (ConvertInPieces(inputs, threads, piece, read_size) != expected) {
        Fail("the stream converter and one reader differ");
      }
    }
  }
  CheckRoundTrips(text, options);
  return 0;
}
