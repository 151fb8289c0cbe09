/*
 * Splits texts into lines, either whole and up front or chunk by chunk through a LineReader, hands
 * texts to sinks line by line, and builds conversion errors; after the last Feed, Finish gives a
 * final line that has no break.
 */
#include "conversion/lines.h"

#include <utility>

#include "conversion/text/line_reader.h"
#include "conversion/text/quoted.h"

namespace conversion {

ConversionError::ConversionError(std::string_view type_text)
    : ConversionError(
          WholeMessage{detail::QuotedMessage(type_text, "' is not a valid integer value")}) {}

ConversionError ConversionError::WithMessage(std::string message) {
  return ConversionError(WholeMessage{std::move(message)});
}

// Bases are initialised before members, so the base copies the text before message_ takes it.
ConversionError::ConversionError(WholeMessage message)
    : std::runtime_error(message.text), message_(std::move(message.text)) {}

void LineSink::AppendLines(std::string_view text) {
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    AppendLine(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  AppendLine(text);
}

// Drops one final '\n', so "a\n" adds one line where AppendLines would add "a" and an empty one.
void LineSink::AppendText(std::string_view text) {
  if (text.empty()) return;
  text.remove_suffix(text.back() == '\n' ? 1 : 0);
  AppendLines(text);
}

TextLines::TextLines(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines_.push_back(text.substr(start));
      break;
    }
    lines_.push_back(text.substr(start, end - start));
    // At a final CR, compare sees one byte and the step is 1.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

struct LineSplitter::Lines {
  detail::LineReader reader;
};

LineSplitter::LineSplitter() : lines_(std::make_unique<Lines>()) {}
LineSplitter::~LineSplitter() = default;

void LineSplitter::Feed(std::string_view chunk, const OnLine& on_line) {
  lines_->reader.Feed(chunk, on_line);
}

void LineSplitter::Finish(const OnLine& on_line) { lines_->reader.Finish(on_line); }

}  // namespace conversion
