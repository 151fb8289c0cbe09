// Takes a format and a text from the input (the format before the first line "%%", the text after
// it) and fails unless: the format compiles or is refused with a line of its own; the text,
// written by the format as one pass and as map2script writes it in pieces on one thread and on
// three, gives the same lines in the format's shape, counts and error; read back by the format as
// one pass, in pieces, and line by line byte by byte, gives the same entries and error; and, where
// every rule of the format reads back by a call of its own, the text's plain entries give the same
// calls there and back.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/format.h"
#include "conversion/format/format_tables.h"
#include "conversion/format/format_writer.h"
#include "conversion/lines.h"
#include "conversion/map/pickup_model.h"
#include "conversion/maps.h"
#include "conversion/script/call_table.h"
#include "conversion/script/script_reader.h"
#include "conversion/scripts.h"
#include "conversion/stream.h"
#include "fuzz/stream_converters.h"
#include "tests/conversion/round_trip.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

struct Result {
  std::string text;
  std::string error;
  conversion::ConversionSummary summary;
  bool operator==(const Result&) const = default;
};

std::string Describe(const conversion::ConversionError& error) {
  return "line " + std::to_string(error.line_index()) + ": " + error.message();
}

// As one pass, as map2script writes one file: its @end texts after an error too, since the next
// file would go on. The windows' pass writes the same but for those texts after an error.
Result WriteWhole(std::string_view map, const conversion::Format& format) {
  Result result;
  conversion::MapLineConverter converter(format);
  converter.Begin(result.text);
  const conversion::TextLines lines(map);
  std::size_t i = 0;
  try {
    for (; i < lines.LineCount(); ++i) {
      if (converter.Convert(lines.Line(i), result.text, &result.summary)) {
        result.text.push_back('\n');
      }
    }
  } catch (conversion::ConversionError& error) {
    error.set_line_index(i);
    result.error = Describe(error);
  }
  converter.End(result.text, false, &result.summary);

  conversion::round_trip::TextSink sink;
  conversion::ConversionSummary summary;
  bool failed = false;
  try {
    conversion::ConvertMapLinesByFormat(lines, sink, format, summary);
  } catch (const conversion::ConversionError&) {
    failed = true;
  }
  const std::string_view end =
      std::string_view(result.text).substr(std::min(sink.text.size(), result.text.size()));
  const auto end_lines = static_cast<std::size_t>(std::count(end.begin(), end.end(), '\n'));
  if (failed != !result.error.empty() || summary != result.summary ||
      !result.text.starts_with(sink.text) ||
      end_lines != (failed ? format.tables().end_texts.size() : 0)) {
    Fail("the windows' pass and map2script's write other lines");
  }
  return result;
}

Result ReadWhole(std::string_view script, const conversion::Format& format, bool byte_by_byte) {
  Result result;
  const conversion::detail::CallTable calls(format);
  std::optional<conversion::detail::ScriptReader> reader;
  if (byte_by_byte) {
    reader.emplace(conversion::detail::ScriptReader::ByteByByte{}, calls);
  } else {
    reader.emplace(calls);
  }
  try {
    const conversion::TextLines lines(script);
    for (std::size_t i = 0; i < lines.LineCount(); ++i)
      reader->ReadLine(lines.Line(i), result.text);
    reader->Finish();
  } catch (const conversion::ConversionError& error) {
    result.error = Describe(error);
  }
  return result;
}

constexpr std::size_t kPieceSizes[] = {1, 7, 64, 500};

// As the commands run: in pieces, read `read_size` bytes at a time; forward in the format's
// shape, as map2script writes it.
Result InPieces(std::string_view text, const conversion::Format& format, bool back,
                std::size_t threads, std::size_t piece_index, std::size_t read_size) {
  std::size_t at = 0;
  const auto read = [&](std::size_t, std::span<char> buffer) -> std::optional<std::size_t> {
    const std::size_t count = std::min({buffer.size(), read_size, text.size() - at});
    std::copy_n(text.data() + at, count, buffer.data());
    at += count;
    return count;
  };
  Result result;
  const auto write = [&result](std::string_view written) {
    result.text.append(written);
    return true;
  };
  conversion::StreamConverter& converter = fuzz::Converter<kPieceSizes>(threads, piece_index);
  const conversion::StreamConverter::Outcome outcome =
      back ? converter.ConvertScripts(1, read, write, &format)
           : converter.ConvertByFormat(1, read, write, format, &result.summary);
  if (outcome.write_failed || outcome.failures.size() > 1 ||
      (!outcome.failures.empty() &&
       outcome.failures[0].kind != conversion::StreamConverter::Failure::kConversionFailed)) {
    Fail("a run in pieces could not read or write");
  }
  if (!outcome.failures.empty()) result.error = Describe(*outcome.failures[0].error);
  return result;
}

// Whether the way from a map to calls and back must keep the calls: each element has one rule,
// read back by a call of its own, and each attribute stands once, in one form, and not as an id
// (which the way back writes from the entry's number), as the first colour wherever the second
// stands. With placeholders in comments, which the way back passes over, the calls are kept from
// the second time on.
enum class RoundTrip { kNone, kFromFirst, kFromSecond };

bool DefaultComesBack(const conversion::detail::TemplatePart& part) {
  const std::string& text = *part.fallback;
  if (part.kind == conversion::detail::TemplatePart::kPickupModel) {
    std::int64_t model = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), model);
    return error == std::errc() && end == text.data() + text.size() &&
           conversion::PickupTypeFor(model).has_value();
  }
  return (part.kind != conversion::detail::TemplatePart::kAttribute &&
          part.kind != conversion::detail::TemplatePart::kLodModel) ||
         conversion::round_trip::IsPlainNumber(text);
}

// How often the text of the rules holds `name` as a call: the name at a word's start, then '('.
std::size_t CallsNamed(const conversion::Format& format, std::string_view name) {
  std::size_t count = 0;
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@';
  };
  for (const conversion::detail::FormatElement& element : format.tables().elements) {
    for (const conversion::detail::FormatRule& rule : element.rules) {
      for (const conversion::detail::TemplatePart& part : rule.parts) {
        const std::string& text = part.text;
        if (part.IsPlaceholder()) continue;
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + 1)) {
          std::size_t after = at + name.size();
          while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
          if ((at == 0 || !word(text[at - 1])) && after < text.size() && text[after] == '(')
            ++count;
        }
      }
    }
  }
  return count;
}

RoundTrip RoundTripOf(const conversion::Format& format) {
  if (!conversion::round_trip::ReadsBackWhole(format)) return RoundTrip::kNone;
  // A call of a name that is read back, written besides the one of its rule, is read back too.
  for (const conversion::detail::ReadBackCall& call : format.tables().read_back_calls) {
    if (CallsNamed(format, call.name) != 1) return RoundTrip::kNone;
  }
  bool comments = false;
  for (const conversion::detail::FormatElement& element : format.tables().elements) {
    std::vector<std::string> seen;
    bool colour1 = false;
    bool colour2 = false;
    for (const conversion::detail::TemplatePart& part : element.rules.front().parts) {
      if (!part.IsPlaceholder()) continue;
      if (part.in_comment) {
        // The way back writes an id of its own, which is no number.
        const bool named_id =
            part.text == "id" ||
            std::any_of(part.also.begin(), part.also.end(),
                        [&](std::size_t other) { return element.attributes[other] == "id"; });
        if (part.number && named_id) return RoundTrip::kNone;
        comments = true;
        continue;
      }
      // A default stands where a value does and must come back as one.
      if (part.fallback && !DefaultComesBack(part)) return RoundTrip::kNone;
      std::string name = part.text;
      if (part.kind == conversion::detail::TemplatePart::kPickupModel) name = "type";
      if (part.kind == conversion::detail::TemplatePart::kLodModel) name = "lodModel";
      if (part.kind == conversion::detail::TemplatePart::kColour1) colour1 = true;
      if (part.kind == conversion::detail::TemplatePart::kColour2) colour2 = true;
      if (part.kind == conversion::detail::TemplatePart::kColour1 ||
          part.kind == conversion::detail::TemplatePart::kColour2) {
        continue;
      }
      if (part.kind == conversion::detail::TemplatePart::kNumber ||
          part.kind == conversion::detail::TemplatePart::kIndex) {
        continue;
      }
      // Each of a placeholder's names stands once.
      std::vector<std::string> names = {name};
      for (const std::size_t other : part.also) names.push_back(element.attributes[other]);
      for (const std::string& each : names) {
        if (each == "id" || std::find(seen.begin(), seen.end(), each) != seen.end()) {
          return RoundTrip::kNone;
        }
        seen.push_back(each);
      }
    }
    if ((colour2 && !colour1) ||
        ((colour1 || colour2) && std::find(seen.begin(), seen.end(), "color") != seen.end())) {
      return RoundTrip::kNone;
    }
  }
  return comments ? RoundTrip::kFromSecond : RoundTrip::kFromFirst;
}

// The lines that the entries of `map` write, each run of rules after the one before, without the
// format's texts, which may open what hides them; nothing where the conversion fails.
std::optional<std::string> EntryLines(std::string_view map, const conversion::Format& format) {
  conversion::detail::FormatWriter writer(format);
  std::vector<conversion::detail::RunLines> runs(format.tables().runs);
  const conversion::TextLines map_lines(map);
  try {
    for (std::size_t i = 0; i < map_lines.LineCount(); ++i) {
      writer.ConvertLine(map_lines.Line(i), runs, nullptr);
    }
  } catch (const conversion::ConversionError&) {
    return std::nullopt;
  }
  std::string lines;
  for (const conversion::detail::RunLines& run : runs) lines += run.text;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\n%%\n");
  if (split == std::string_view::npos) return 0;
  const std::string_view format_text = input.substr(0, split);
  std::string_view text = input.substr(split + 4);
  if (text.empty()) return 0;
  // The last bytes choose how the text is read in pieces.
  const auto choice = static_cast<unsigned char>(text.back());
  text.remove_suffix(1);

  std::optional<conversion::Format> format;
  try {
    format = conversion::Format::Compile(format_text);
  } catch (const conversion::FormatError& error) {
    if (error.line() == 0 || error.line() > conversion::TextLines(format_text).LineCount() + 1) {
      Fail("a fault of the format on a line it does not have");
    }
    return 0;
  }

  const std::size_t piece_index = choice % std::size(kPieceSizes);
  const std::size_t read_size = 1 + choice / 4;
  const Result written = WriteWhole(text, *format);
  for (const std::size_t threads : {1u, 3u}) {
    if (InPieces(text, *format, false, threads, piece_index, read_size) != written) {
      Fail("writing by the format in pieces and as one pass differ");
    }
  }
  if (format->tables().read_back_calls.empty()) return 0;

  Result read = ReadWhole(text, *format, false);
  if (ReadWhole(text, *format, true) != read) Fail("plain lines and byte by byte read differently");
  for (const std::size_t threads : {1u, 3u}) {
    if (InPieces(text, *format, true, threads, piece_index, read_size) != read) {
      Fail("reading back by the format in pieces and as one pass differ");
    }
  }

  const RoundTrip round_trip = RoundTripOf(*format);
  if (round_trip == RoundTrip::kNone) return 0;
  using conversion::round_trip::BackToMap;
  std::optional<std::string> calls =
      EntryLines(conversion::round_trip::PlainEntries(text, *format), *format);
  if (!calls) Fail("plain entries do not convert");
  for (int time = round_trip == RoundTrip::kFromFirst ? 1 : 0; time < 2; ++time) {
    const std::optional<std::string> back = BackToMap(*calls, *format);
    if (!back) Fail("the calls of plain entries do not convert back");
    const std::optional<std::string> again = EntryLines(*back, *format);
    if (!again) Fail("a map made from calls does not convert");
    if (time == 1 && again != calls)
      Fail("a map to calls and back by the format gives other calls");
    calls = again;
  }
  return 0;
}
