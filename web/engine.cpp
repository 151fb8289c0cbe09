// The engine as the page's workers drive it: a text goes in slice by slice, its call lines or
// map entries come out in slices through vtc_emit, and an error is kept for the page to show.
// A long map is converted in pieces by several workers at once, each with an instance of this
// module, whose counts are then added up in one. Every rule is the engine's own; this file only
// moves bytes across.
#include <emscripten/emscripten.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "conversion/call_table.h"
#include "conversion/conversion_summary.h"
#include "conversion/format.h"
#include "conversion/format_writer.h"
#include "conversion/line_reader.h"
#include "conversion/map_conversion.h"
#include "conversion/script_conversion.h"
#include "format_list.h"
#include "window_texts.h"

// Hands `size` bytes of output at `data` to the worker, which copies them out at once.
EM_JS(void, vtc_emit, (const char* data, std::size_t size),
      { Module.onOutput(HEAPU8.subarray(data, data + size)); });

namespace {

// Output is handed over in slices of about this size, so memory stays flat however long it is.
constexpr std::size_t kEmitSize = 1 << 20;

class Conversion {
 public:
  Conversion(bool reverse, conversion::ConversionOptions options)
      : reverse_(reverse), options_(options) {}

  // Takes the format named `name` of `text` to convert by, compiled for this direction; false
  // when it is wrong, the error then kept as a conversion's, its line that of the format.
  bool UseFormat(std::string_view name, std::string_view text) {
    try {
      format_.emplace(window::FormatFor(name, text, reverse_));
    } catch (const window::FormatFailure& failure) {
      error_ = true;
      error_text_ = window::ErrorBoxText(window::ErrorMessage(failure));
      error_line_ = failure.line() - 1;
      return false;
    }
    if (reverse_) {
      calls_.emplace(*format_);
    } else {
      writer_.emplace(*format_);
    }
    return true;
  }

  // Writes what comes before the first entry: the map's start back, or forward by a format its
  // @begin texts, which only the first piece of a map writes.
  void Begin(bool first_piece) {
    if (reverse_) {
      reader_.emplace(calls_ ? *calls_ : conversion::CallTable::BuiltIn());
      AppendLine(conversion::kMapStart);
    } else if (format_ && first_piece) {
      for (const std::string& line : format_->begin_texts()) AppendLine(line);
    }
  }

  void Feed(std::string_view bytes) {
    if (error_) return;
    try {
      lines_.Feed(bytes, [this](std::string_view line) { ConvertLine(line); });
    } catch (const conversion::ConversionError& error) {
      Fail(error);
    }
  }

  void Finish() {
    if (!error_) {
      try {
        lines_.Finish([this](std::string_view line) { ConvertLine(line); });
        if (reverse_) {
          reader_->Finish();
          AppendLine(conversion::kMapEnd);
        }
      } catch (const conversion::ConversionError& error) {
        Fail(error);
      }
    }
    Emit();
  }

  // Writes the format's @end texts after the last piece of a map that converted.
  void End() {
    if (reverse_ || !format_ || error_) return;
    for (const std::string& line : format_->end_texts()) AppendLine(line);
    Emit();
  }

  // Whether the entries are numbered over the whole map, so that it cannot go in pieces.
  bool numbers_entries() const { return format_ && format_->numbers_entries(); }
  std::size_t output_lines() const { return output_lines_; }
  // The input lines a forward pass has converted.
  std::size_t lines_read() const { return line_index_; }
  // The counts of a forward pass, to be added to another's.
  const conversion::ConversionSummary& summary() const { return summary_; }
  void AddSummary(const conversion::ConversionSummary& other) { summary_ += other; }
  const std::string& error_text() const { return error_text_; }
  // The status line the windows show after a forward pass, also when it failed.
  std::string status() const {
    return window::SummaryStatus(summary_, format_ ? &*format_ : nullptr);
  }
  double error_line() const {
    return error_line_ == conversion::ConversionError::kNoLine ? -1
                                                               : static_cast<double>(error_line_);
  }
  bool failed() const { return error_; }

 private:
  void AppendLine(std::string_view line) {
    out_ += line;
    out_ += '\n';
    Counted();
  }

  // Appends `lines`, each ending in a line break.
  void AppendLines(std::string_view lines) {
    for (std::size_t end = lines.find('\n'); end != std::string_view::npos;
         end = lines.find('\n')) {
      AppendLine(lines.substr(0, end));
      lines.remove_prefix(end + 1);
    }
  }

  void ConvertLine(std::string_view line) {
    // The line index is that of the failing line, or for a call the line where it starts.
    if (reverse_) {
      try {
        reader_->ReadLine(line, call_);
      } catch (const conversion::ConversionError&) {
        AppendLines(call_);  // the entries of the calls before the failing one
        throw;
      }
      AppendLines(call_);
      call_.clear();
      return;
    }
    call_.clear();
    try {
      if (writer_ ? writer_->ConvertLine(line, call_, &summary_)
                  : conversion::ConvertMapLine(line, call_, options_, summary_)) {
        call_ += '\n';  // one entry may give several call lines
        AppendLines(call_);
      }
    } catch (conversion::ConversionError& error) {
      error.set_line_index(line_index_);
      throw;
    }
    ++line_index_;
  }

  void Counted() {
    ++output_lines_;
    if (out_.size() >= kEmitSize) Emit();
  }

  void Emit() {
    if (out_.empty()) return;
    vtc_emit(out_.data(), out_.size());
    out_.clear();
  }

  void Fail(const conversion::ConversionError& error) {
    error_ = true;
    error_line_ = error.line_index();
    error_text_ = window::ErrorBoxText(window::ErrorMessage(error));
  }

  bool reverse_;
  conversion::ConversionOptions options_;
  std::optional<conversion::Format> format_;
  std::optional<conversion::FormatWriter> writer_;  // forward by format_
  std::optional<conversion::CallTable> calls_;      // back by format_
  std::optional<conversion::ScriptReader> reader_;  // back, once begun
  conversion::ConversionSummary summary_;
  conversion::LineReader lines_;
  std::string call_;  // the lines one input line gives
  std::string out_;
  std::size_t line_index_ = 0;
  std::size_t output_lines_ = 0;
  bool error_ = false;
  std::size_t error_line_ = conversion::ConversionError::kNoLine;
  std::string error_text_;
};

std::optional<Conversion> current;
std::string buffer;
std::string text;  // the last text asked for by vtc_status, vtc_summary or vtc_cannot_open

// A summary as bytes, one field a line: the written counts, the scale count, the number of a
// format's elements and the entries of each, then each element not converted and its count. An
// element's name holds no white space.
std::string Serialized(const conversion::ConversionSummary& summary) {
  std::string bytes;
  const auto number = [&bytes](std::uint64_t value) { (bytes += std::to_string(value)) += '\n'; };
  for (const auto count : summary.written) number(count);
  number(summary.scale_not_carried);
  number(summary.entries.size());
  for (const auto count : summary.entries) number(count);
  for (const auto& [name, count] : summary.not_converted) {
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
  for (auto& count : summary.written) count = number();
  summary.scale_not_carried = number();
  summary.entries.resize(static_cast<std::size_t>(number()));
  for (auto& count : summary.entries) count = number();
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

// Starts a conversion: forward (map to calls) or, when `reverse`, calls back to a map. With
// `by_format`, by the format whose name and text the buffer holds, `name_size` and `text_size`
// bytes one after the other; its @begin texts are written unless `later_piece`. Returns 1, having
// converted nothing, when that format is wrong.
EMSCRIPTEN_KEEPALIVE int vtc_start(int reverse, int removals, int world, int colours, int by_format,
                                   std::size_t name_size, std::size_t text_size, int later_piece) {
  conversion::ConversionOptions options;
  options.removals = removals != 0;
  options.world = world != 0;
  options.colours = colours != 0;
  current.emplace(reverse != 0, options);
  if (by_format != 0 &&
      !current->UseFormat(std::string_view(buffer.data(), name_size),
                          std::string_view(buffer.data() + name_size, text_size))) {
    return 1;
  }
  current->Begin(later_piece == 0);
  return 0;
}

// Whether the conversion's format numbers entries over the whole map, which then goes whole.
EMSCRIPTEN_KEEPALIVE int vtc_numbers_entries() { return current->numbers_entries() ? 1 : 0; }

// Converts the first `size` bytes of the buffer; returns 1 once the conversion has failed.
EMSCRIPTEN_KEEPALIVE int vtc_feed(std::size_t size) {
  current->Feed(std::string_view(buffer.data(), size));
  return current->failed() ? 1 : 0;
}

// Ends the input; returns 1 when the conversion failed.
EMSCRIPTEN_KEEPALIVE int vtc_finish() {
  current->Finish();
  buffer = std::string();
  return current->failed() ? 1 : 0;
}

// Writes a format's @end texts once the last piece has converted.
EMSCRIPTEN_KEEPALIVE void vtc_end() { current->End(); }

EMSCRIPTEN_KEEPALIVE double vtc_output_lines() {
  return static_cast<double>(current->output_lines());
}
EMSCRIPTEN_KEEPALIVE double vtc_lines_read() { return static_cast<double>(current->lines_read()); }

// The error box's text and the failing line's index from 0 (-1 when unknown).
EMSCRIPTEN_KEEPALIVE const char* vtc_error_text() { return current->error_text().c_str(); }
EMSCRIPTEN_KEEPALIVE std::size_t vtc_error_size() { return current->error_text().size(); }
EMSCRIPTEN_KEEPALIVE double vtc_error_line() { return current->error_line(); }

// The status line after a forward pass; its size in *size.
EMSCRIPTEN_KEEPALIVE const char* vtc_status(std::size_t* size) {
  text = current->status();
  *size = text.size();
  return text.c_str();
}

// The counts of a forward pass as bytes; their size in *size.
EMSCRIPTEN_KEEPALIVE const char* vtc_summary(std::size_t* size) {
  text = Serialized(current->summary());
  *size = text.size();
  return text.c_str();
}

// Adds the counts of another piece's pass, the first `size` bytes of the buffer as vtc_summary
// gave them.
EMSCRIPTEN_KEEPALIVE void vtc_add_summary(std::size_t size) {
  current->AddSummary(Deserialized(std::string_view(buffer.data(), size)));
}

// The error box's text for a file that cannot be read; its size in *size.
EMSCRIPTEN_KEEPALIVE const char* vtc_cannot_open(const char* name, const char* cause,
                                                 std::size_t* size) {
  text = window::ErrorBoxText(window::CannotOpenMessage(name, cause));
  *size = text.size();
  return text.c_str();
}

}  // extern "C"
