// Converts the input several ways and fails unless all agree: as one buffer split into lines up
// front; line by line as a streaming reader sees it, fed in chunks whose sizes the input
// chooses; and as map2script does, cut into up to four inputs converted in one run, in pieces on
// one thread and on three, read in those chunks, with a read failure where the input asks for
// one, each input ending at its own failure; all with the output options the input chooses. Each
// line is also converted behind leading blanks that make it too long for the bulk attribute
// reading, which must not change its call line; with every marker broken, which leaves only entries
// known by their start tag, which fail only on a value that could end their call; and with output
// options, which change only their own part of a call line. Every way also counts what it writes,
// and the counts must agree too, with the calls written among them. No call line written holds, in
// a value, a byte that could end its call.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/lines.h"
#include "conversion/map/removals.h"
#include "conversion/map/value_rules.h"
#include "conversion/maps.h"
#include "conversion/stream.h"
#include "conversion/text/line_reader.h"
#include "fuzz/stream_converters.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The call lines of a run, one per line, then the error that ended it, if any, and its counts.
struct Result {
  std::string calls;
  std::string error;
  conversion::ConversionSummary summary;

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

Result ConvertWhole(std::string_view text, conversion::ConversionOptions options) {
  Result result;
  const conversion::TextLines lines(text);
  StringSink sink(result.calls);
  try {
    conversion::ConvertMapLines(lines, sink, options, result.summary);
  } catch (const conversion::ConversionError& error) {
    result.error = DescribeError(error, error.line_index());
  }
  return result;
}

// Without `finish`, a last line with no line break is left out, as when reading fails.
Result ConvertStreamed(std::string_view text, const std::vector<std::size_t>& chunk_sizes,
                       conversion::ConversionOptions options, bool finish = true) {
  Result result;
  conversion::detail::LineReader reader;
  std::size_t line_index = 0;
  bool failed = false;
  conversion::MapLineConverter converter(options);
  const auto convert = [&](std::string_view line) {
    if (failed) return;
    try {
      if (converter.Convert(line, result.calls, &result.summary)) result.calls.push_back('\n');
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
  if (finish) reader.Finish(convert);
  return result;
}

constexpr std::size_t kPieceSizes[] = {1, 2, 5, 16, 64, 300};
constexpr std::string_view kReadFailed = "read failed";

// The inputs of one run: the text cut at `cuts`.
std::vector<std::string_view> Inputs(std::string_view text, const std::vector<std::size_t>& cuts) {
  std::vector<std::string_view> inputs;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    inputs.push_back(text.substr(from, cut - from));
    from = cut;
  }
  inputs.push_back(text.substr(from));
  return inputs;
}

std::string InInput(std::size_t input, const std::string& error) {
  return error.empty() ? error : "input " + std::to_string(input) + " " + error + "\n";
}

// The input where reading fails once `fail_at` bytes of the text are read: the first that ends
// at or after it, or none.
std::size_t FailingInput(const std::vector<std::string_view>& inputs, std::size_t fail_at) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    end += inputs[i].size();
    if (end >= fail_at) return i;
  }
  return inputs.size();
}

// Each input converted as one buffer, up to its first error; reading fails once `fail_at` bytes
// of the text are read, in the input where that falls, which ends there, and the next goes on.
Result ConvertEachWhole(const std::vector<std::string_view>& inputs,
                        const std::vector<std::size_t>& chunk_sizes, std::size_t fail_at,
                        conversion::ConversionOptions options) {
  Result result;
  const std::size_t failing = FailingInput(inputs, fail_at);
  std::size_t start = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const bool fails = i == failing;
    const Result one =
        fails ? ConvertStreamed(inputs[i].substr(0, fail_at - start), chunk_sizes, options, false)
              : ConvertWhole(inputs[i], options);
    result.calls += one.calls;
    result.summary += one.summary;
    result.error += InInput(i, one.error.empty() && fails ? std::string(kReadFailed) : one.error);
    start += inputs[i].size();
  }
  // Each input is a text of its own, but a removal is written once in the whole run.
  if (options.removals) {
    conversion::detail::WrittenRemovals().LeaveOutRepeats(result.calls, 0, &result.summary);
  }
  return result;
}

// Reads come in the chunk sizes given, in turn; reading fails once `fail_at` bytes of the text
// are read, in the input where that falls.
Result ConvertThreaded(const std::vector<std::string_view>& inputs, std::size_t threads,
                       std::size_t piece_index, const std::vector<std::size_t>& chunk_sizes,
                       std::size_t fail_at, conversion::ConversionOptions options) {
  Result result;
  const std::size_t failing = FailingInput(inputs, fail_at);
  std::size_t current = 0;
  std::size_t start = 0;  // of the current input in the text
  std::size_t at = 0;
  std::size_t reads = 0;
  const auto read = [&](std::size_t input, std::span<char> buffer) -> std::optional<std::size_t> {
    if (input != current) {
      if (input != current + 1 || (at != inputs[current].size() && current != failing)) {
        Fail("inputs read out of turn");
      }
      start += inputs[current].size();
      current = input;
      at = 0;
    }
    const std::string_view text = inputs[input];
    const std::size_t end = input == failing ? fail_at - start : text.size();
    if (input == failing && at >= end) return std::nullopt;
    std::size_t take = std::min(buffer.size(), end - at);
    if (!chunk_sizes.empty()) {
      take = std::min(take, std::max<std::size_t>(chunk_sizes[reads++ % chunk_sizes.size()], 1));
    }
    std::memcpy(buffer.data(), text.data() + at, take);
    at += take;
    return take;
  };
  const auto write = [&result](std::string_view calls) {
    result.calls.append(calls);
    return true;
  };
  const conversion::StreamConverter::Outcome outcome =
      fuzz::Converter<kPieceSizes>(threads, piece_index)
          .Convert(inputs.size(), read, write, options, &result.summary);
  for (const conversion::StreamConverter::Failure& failure : outcome.failures) {
    result.error +=
        InInput(failure.input, failure.kind == conversion::StreamConverter::Failure::kReadFailed
                                   ? std::string(kReadFailed)
                                   : DescribeError(*failure.error, failure.error->line_index()));
  }
  if (outcome.write_failed) Fail("the threaded conversion failed to write");
  return result;
}

std::string ConvertLine(std::string_view line, conversion::ConversionOptions options = {}) {
  std::string call;
  try {
    if (!conversion::ConvertMapLine(line, call, options)) call = "(no entry)";
  } catch (const conversion::ConversionError& error) {
    call = std::string("error: ") + error.message();
  }
  return call;
}

// The counts of one line, and that counting changes nothing that it writes.
std::string CountLine(std::string_view line, conversion::ConversionOptions options) {
  std::string call;
  conversion::ConversionSummary summary;
  try {
    if (!conversion::ConvertMapLine(line, call, options, summary)) call = "(no entry)";
  } catch (const conversion::ConversionError& error) {
    call = std::string("error: ") + error.message();
    if (summary != conversion::ConversionSummary()) Fail("a line that failed was counted");
  }
  if (call != ConvertLine(line, options)) Fail("counting changed a call line");
  return conversion::ConversionSummary::List(summary.WrittenCalls()) + "; " +
         conversion::ConversionSummary::List(summary.NotConvertedElements()) + "; " +
         std::to_string(summary.scale_not_carried);
}

// The line with every "id=" spelt "iD=", so that it holds no marker.
std::string WithoutMarkers(std::string_view line) {
  std::string text(line);
  for (std::size_t at = text.find("id="); at != std::string::npos; at = text.find("id=", at)) {
    text[at + 1] = 'D';
  }
  return text;
}

// Whether `paired` is what the world or the colours option may make of a call line `plain`: where
// `plain` ends in `plain_tail`, the same up to that tail, then a comma, values and `tail`;
// anywhere else, `plain` itself.
bool PairedFrom(std::string_view plain, std::string_view plain_tail, std::string_view paired,
                std::string_view tail) {
  if (!plain.ends_with(plain_tail)) return paired == plain;
  const std::string_view head = plain.substr(0, plain.size() - plain_tail.size());
  return paired.size() > head.size() + tail.size() + 1 && paired.starts_with(head) &&
         paired[head.size()] == ',' && paired.ends_with(tail);
}

// The plain call line with the world option's names of the calls.
std::string Renamed(std::string call) {
  for (const auto& [from, to] : {std::pair{"CreateObject(", "CreateDynamicObject("},
                                 std::pair{"CreatePickup(", "CreateDynamicPickup("}}) {
    if (call.starts_with(from)) call.replace(0, std::strlen(from), to);
  }
  return call;
}

// The number rule's errors, and the value rule's: a value that is no number of its kind.
bool IsRefused(std::string_view error) {
  return error.ends_with("' is not a number") || error.ends_with("' is not a whole number");
}

// Whether a call line is a name, its opening parenthesis, then values separated by commas (the
// removal's `playerid` first), and its closing text: every value a plain number, so that none
// holds a byte that could end the call and the compiler reads each as drawn.
bool ValuesStayInTheirCall(std::string_view call) {
  const std::size_t open = call.find('(');
  if (open == std::string_view::npos || open == 0) return false;
  for (const char c : call.substr(0, open)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  std::string_view values = call.substr(open + 1);
  if (values.starts_with("playerid,")) values.remove_prefix(9);
  if (!values.ends_with(");")) return false;
  values.remove_suffix(2);
  // Every argument is there, and a number as the script compiler reads it exactly.
  for (std::size_t at = 0; at <= values.size();) {
    const std::size_t end = std::min(values.find(',', at), values.size());
    const std::string_view value = values.substr(at, end - at);
    const conversion::detail::NumberShape shape =
        conversion::detail::NumberShapeOfBytes(value.data(), value.size());
    if (!shape.integer && !shape.decimal) return false;
    at = end + 1;
  }
  return true;
}

// The options change only what a line writes: never the error of a line without them, nor, but
// for removals, whether it gives a call line; each writes only its own part of the line, and
// raises an error only for a value of that part. Removals may make a line a removal (its
// removal's start tag may come before another kind's), so the other options are held to the
// line as removals read it.
void CheckOptions(std::string_view line, conversion::ConversionOptions options) {
  const std::string plain = ConvertLine(line);
  const std::string with = ConvertLine(line, options);
  const std::string as_read = options.removals ? ConvertLine(line, {.removals = true}) : plain;
  if (as_read.starts_with("error")) {
    if (with != as_read) Fail("an option changed the conversion error");
    return;
  }
  if (with.starts_with("error")) {
    if (!IsRefused(with)) Fail("an option raised an error other than the value rules'");
    return;
  }
  if (plain.starts_with("error")) return;  // a removal, with removals
  if (!options.removals && (plain == "(no entry)") != (with == "(no entry)")) {
    Fail("an option other than removals changed which lines are entries");
  }
  const std::string world = ConvertLine(line, {.world = true});
  const bool world_refused = world.starts_with("error") && IsRefused(world);
  if (!world_refused && (plain.starts_with("CreateVehicle(") || plain == "(no entry)"
                             ? world != plain
                             : !PairedFrom(Renamed(plain), ");", world, ");"))) {
    Fail("the world option wrote more than the world and interior");
  }
  if (!PairedFrom(plain, ",-1,-1,60000);", ConvertLine(line, {.colours = true}), ",60000);")) {
    Fail("the colours option wrote more than the colours");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> chunk_sizes(provider.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& chunk : chunk_sizes)
    chunk = provider.ConsumeIntegralInRange<std::size_t>(0, 300);
  const std::size_t piece_index =
      provider.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieceSizes) - 1);
  const bool read_fails = provider.ConsumeBool();
  const std::size_t fail_at = provider.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const conversion::ConversionOptions options{.removals = provider.ConsumeBool(),
                                              .world = provider.ConsumeBool(),
                                              .colours = provider.ConsumeBool()};
  std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 3));
  for (std::size_t& cut : cuts) cut = provider.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const std::string text = provider.ConsumeRemainingBytesAsString();

  const Result whole = ConvertWhole(text, options);
  if (whole != ConvertStreamed(text, chunk_sizes, options)) {
    Fail("buffer and stream conversions differ");
  }
  for (std::size_t at = 0; at < whole.calls.size();) {
    const std::size_t end = whole.calls.find('\n', at);
    if (!ValuesStayInTheirCall(std::string_view(whole.calls).substr(at, end - at))) {
      Fail("a call line holds a value that is no plain number");
    }
    at = end + 1;
  }
  std::uint64_t written = 0;
  for (const auto& call : whole.summary.WrittenCalls()) written += call.count;
  if (written !=
      static_cast<std::uint64_t>(std::count(whole.calls.begin(), whole.calls.end(), '\n'))) {
    Fail("the calls counted are not the calls written");
  }
  for (std::size_t& cut : cuts) cut = std::min(cut, text.size());
  std::sort(cuts.begin(), cuts.end());
  const std::vector<std::string_view> inputs = Inputs(text, cuts);
  const std::size_t read_fail_at =
      read_fails && fail_at < text.size() ? fail_at : std::string::npos;
  const Result expected = ConvertEachWhole(inputs, chunk_sizes, read_fail_at, options);
  for (std::size_t threads : {1u, 3u}) {
    if (ConvertThreaded(inputs, threads, piece_index, chunk_sizes, read_fail_at, options) !=
        expected) {
      Fail("threaded conversion and the conversion of each input differ");
    }
  }

  static const std::string padding(2100, ' ');
  const conversion::TextLines lines(text);
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const std::string_view line = lines.Line(i);
    if (ConvertLine(line) != ConvertLine(padding + std::string(line))) {
      Fail("leading blanks changed a call line");
    }
    const std::string unmarked = ConvertLine(WithoutMarkers(line), options);
    if (unmarked.starts_with("error") && !IsRefused(unmarked)) {
      Fail("a line without a marker raised the pickup type's error");
    }
    if (ConvertLine(line, options) != ConvertLine(padding + std::string(line), options)) {
      Fail("leading blanks changed a call line under the options");
    }
    if (CountLine(line, options) != CountLine(padding + std::string(line), options)) {
      Fail("leading blanks changed what a line counts");
    }
    CheckOptions(line, options);
  }
  return 0;
}
