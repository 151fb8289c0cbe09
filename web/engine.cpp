// The engine as the page's workers drive it: a text goes in slice by slice, its call lines or
// map entries come out in slices through vtc_emit, and an error is kept for the page to show.
// A long map is converted in pieces by several workers at once, each with an instance of this
// module, whose counts are then added up in one. Every rule is the engine's own; this file only
// moves bytes across.
#include <emscripten/emscripten.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/conversion.h"
#include "pane_conversion.h"
#include "window_texts.h"

// Hands `size` bytes of output at `data` to the worker, which copies them out at once.
EM_JS(void, vtc_emit, (const char* data, std::size_t size),
      { Module.onOutput(HEAPU8.subarray(data, data + size)); });

namespace {

// Output is handed over in slices of about this size, so memory stays flat however long it is.
constexpr std::size_t kEmitSize = 1 << 20;

// The lines a conversion writes, counted and handed to the worker in slices.
class EmittedLines final : public conversion::LineSink {
 public:
  void AppendLine(std::string_view line) override {
    out_ += line;
    out_ += '\n';
    ++lines_;
    if (out_.size() >= kEmitSize) Emit();
  }
  void Emit() {
    if (out_.empty()) return;
    vtc_emit(out_.data(), out_.size());
    out_.clear();
  }
  std::size_t lines() const { return lines_; }

 private:
  std::string out_;
  std::size_t lines_ = 0;
};

// A conversion as the worker drives it, and what it wrote.
struct Conversion {
  Conversion(window::Direction direction, const window::ConversionChoice& choice)
      : pass(direction, choice) {}
  window::PaneConversion pass;
  EmittedLines output;
};

std::optional<Conversion> current;
std::string buffer;
std::string text;  // the last text asked for by vtc_error_text, vtc_status, vtc_status_tip,
                   // vtc_warnings, vtc_summary or vtc_cannot_open

// A summary as bytes, one field a line: the number of calls written and each call's name and
// count; the scale count, the repeats left out, the entries in a world not carried and the tilted
// vehicles; the size and the counts of the entries by a format's element, of the lines of each
// limited call a format wrote and of those it refuses; then each element not converted and its
// count. A name holds no white space.
std::string Serialized(const conversion::ConversionSummary& summary) {
  std::string bytes;
  const auto number = [&bytes](std::uint64_t value) { (bytes += std::to_string(value)) += '\n'; };
  const auto calls = summary.WrittenCalls();
  number(calls.size());
  for (const auto& [name, count] : calls) {
    (bytes += name) += '\n';
    number(count);
  }
  number(summary.scale_not_carried);
  number(summary.repeats_left_out);
  number(summary.world_not_carried);
  number(summary.tilted_vehicles);
  for (const std::vector<std::uint64_t>* counts :
       {&summary.entries, &summary.format_lines, &summary.refused_lines}) {
    number(counts->size());
    for (const auto count : *counts) number(count);
  }
  for (const auto& [name, count] : summary.not_converted()) {
    (bytes += name) += '\n';
    number(count);
  }
  return bytes;
}

conversion::ConversionSummary Deserialized(std::string_view bytes) {
  const auto field = [&bytes] {
    const auto end = bytes.find('\n');
    const auto value = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    return value;
  };
  const auto number = [&field] {
    const auto digits = field();
    std::uint64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
  };
  conversion::ConversionSummary summary;
  for (auto calls = number(); calls != 0; --calls) {
    const auto name = field();
    summary.CountCall(name, number());
  }
  summary.scale_not_carried = number();
  summary.repeats_left_out = number();
  summary.world_not_carried = number();
  summary.tilted_vehicles = number();
  for (std::vector<std::uint64_t>* counts :
       {&summary.entries, &summary.format_lines, &summary.refused_lines}) {
    counts->resize(static_cast<std::size_t>(number()));
    for (auto& count : *counts) count = number();
  }
  while (!bytes.empty()) {
    const auto name = field();
    summary.CountElement(name, number());
  }
  return summary;
}

}  // namespace

extern "C" {

// A buffer of at least `size` bytes for the next slice of input.
EMSCRIPTEN_KEEPALIVE char* vtc_buffer(std::size_t size) {
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// Starts a conversion: forward (map to calls) or, when `reverse`, calls back to a map, with the
// options of `option_bits` (bit i for conversion::kOptions[i]). With `by_format`, by the format
// whose name and text the buffer holds, `name_size` and `text_size` bytes one after the other;
// its @begin texts are written unless `later_piece`. Returns 1, having converted nothing, when
// that format is wrong.
EMSCRIPTEN_KEEPALIVE int vtc_start(int reverse, std::uint32_t option_bits, int by_format,
                                   std::size_t name_size, std::size_t text_size, int later_piece) {
  window::ConversionChoice choice;
  choice.options = conversion::OptionsOfBits(option_bits);
  if (by_format != 0) {
    window::FormatSource format{std::string(buffer.data(), name_size),
                                std::string(buffer.data() + name_size, text_size)};
    choice.format = [format] { return std::optional<window::FormatSource>(format); };
  }
  current.emplace(reverse != 0 ? window::Direction::kToMap : window::Direction::kToScript, choice);
  if (current->pass.failed()) return 1;
  current->pass.Begin(current->output, later_piece == 0);
  return 0;
}

// Whether the map may go in pieces, converted side by side.
EMSCRIPTEN_KEEPALIVE int vtc_may_split() { return current->pass.may_split() ? 1 : 0; }

// Whether a comment of the map is open at the end of this piece, so that the next piece, read as
// starting outside one, went wrong.
EMSCRIPTEN_KEEPALIVE int vtc_in_comment() { return current->pass.in_comment() ? 1 : 0; }

// Converts the first `size` bytes of the buffer; returns 1 once the conversion has failed.
EMSCRIPTEN_KEEPALIVE int vtc_feed(std::size_t size) {
  current->pass.Feed(std::string_view(buffer.data(), size), current->output);
  return current->pass.failed() ? 1 : 0;
}

// Ends the input; returns 1 when the conversion failed.
EMSCRIPTEN_KEEPALIVE int vtc_finish() {
  current->pass.Finish(current->output);
  current->output.Emit();
  buffer = std::string();
  return current->pass.failed() ? 1 : 0;
}

// Writes a format's @end texts once the last piece has converted.
EMSCRIPTEN_KEEPALIVE void vtc_end() {
  current->pass.End(current->output);
  current->output.Emit();
}

EMSCRIPTEN_KEEPALIVE double vtc_output_lines() {
  return static_cast<double>(current->output.lines());
}
EMSCRIPTEN_KEEPALIVE double vtc_lines_read() {
  return static_cast<double>(current->pass.lines_read());
}

// The error box's text and the failing line's index from 0 (-1 when unknown).
EMSCRIPTEN_KEEPALIVE const char* vtc_error_text() {
  text = current->pass.Ended().error_text;
  return text.c_str();
}
EMSCRIPTEN_KEEPALIVE std::size_t vtc_error_size() {
  return current->pass.Ended().error_text.size();
}
EMSCRIPTEN_KEEPALIVE double vtc_error_line() {
  const window::ConversionEnd end = current->pass.Ended();
  return end.select == window::ConversionEnd::Select::kNothing ? -1 : static_cast<double>(end.line);
}

// The status line after a forward pass; its size in *size.
EMSCRIPTEN_KEEPALIVE const char* vtc_status(std::size_t* size) {
  text = current->pass.Ended().status;
  *size = text.size();
  return text.c_str();
}

// The status line's tool tip after a forward pass, the line's whole text and the warnings after
// it; its size in *size.
EMSCRIPTEN_KEEPALIVE const char* vtc_status_tip(std::size_t* size) {
  const window::ConversionEnd end = current->pass.Ended();
  text = window::StatusTip(end.status, true, end.warnings);
  *size = text.size();
  return text.c_str();
}

// The warnings after a forward pass, each a line; their size in *size.
EMSCRIPTEN_KEEPALIVE const char* vtc_warnings(std::size_t* size) {
  text = current->pass.Ended().warnings;
  *size = text.size();
  return text.c_str();
}

// The counts of a forward pass as bytes; their size in *size.
EMSCRIPTEN_KEEPALIVE const char* vtc_summary(std::size_t* size) {
  text = Serialized(current->pass.summary());
  *size = text.size();
  return text.c_str();
}

// Adds the counts of another piece's pass, the first `size` bytes of the buffer as vtc_summary
// gave them.
EMSCRIPTEN_KEEPALIVE void vtc_add_summary(std::size_t size) {
  current->pass.AddSummary(Deserialized(std::string_view(buffer.data(), size)));
}

// The error box's text for a file that cannot be read; its size in *size.
EMSCRIPTEN_KEEPALIVE const char* vtc_cannot_open(const char* name, const char* cause,
                                                 std::size_t* size) {
  text = window::ErrorBoxText(window::CannotOpenMessage(name, cause));
  *size = text.size();
  return text.c_str();
}

}  // extern "C"
