// The engine as the page's workers drive it: a text goes in slice by slice, its call lines or
// map entries come out in slices through vtc_emit, and an error is kept for the page to show.
// A long map is converted in pieces by several workers at once, each with an instance of this
// module, whose counts are then added up in one. Every rule is the engine's own; this file only
// moves bytes across.
#include <emscripten/emscripten.h>

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/conversion_summary.h"
#include "conversion/line_reader.h"
#include "conversion/map_conversion.h"
#include "conversion/script_conversion.h"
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
      : reverse_(reverse), options_(options) {
    if (reverse_) AppendLine(conversion::kMapStart);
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
          script_.Finish();
          AppendLine(conversion::kMapEnd);
        }
      } catch (const conversion::ConversionError& error) {
        Fail(error);
      }
    }
    Emit();
  }

  std::size_t output_lines() const { return output_lines_; }
  // The input lines a forward pass has converted.
  std::size_t lines_read() const { return line_index_; }
  // The counts of a forward pass, to be added to another's.
  const conversion::ConversionSummary& summary() const { return summary_; }
  void AddSummary(const conversion::ConversionSummary& other) { summary_ += other; }
  const std::string& error_text() const { return error_text_; }
  // The status line the windows show after a forward pass, also when it failed.
  std::string status() const { return window::SummaryStatus(summary_); }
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
        script_.ReadLine(line, call_);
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
      if (conversion::ConvertMapLine(line, call_, options_, summary_)) {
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
  conversion::ConversionSummary summary_;
  conversion::LineReader lines_;
  conversion::ScriptReader script_;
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

// A summary as bytes, one field a line: the written counts, the scale count, then each element
// not converted and its count. An element's name holds no white space.
std::string Serialized(const conversion::ConversionSummary& summary) {
  std::string bytes;
  const auto number = [&bytes](std::uint64_t value) { (bytes += std::to_string(value)) += '\n'; };
  for (const auto count : summary.written) number(count);
  number(summary.scale_not_carried);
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

// Starts a conversion: forward (map to calls) or, when `reverse`, calls back to a map.
EMSCRIPTEN_KEEPALIVE void vtc_start(int reverse, int removals, int world, int colours) {
  conversion::ConversionOptions options;
  options.removals = removals != 0;
  options.world = world != 0;
  options.colours = colours != 0;
  current.emplace(reverse != 0, options);
}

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
