// Text as the engine reads and writes it: lines from a source into a sink, and the one error a
// conversion has.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace conversion {

// The one failure of a conversion: a value it cannot convert, such as a pickup type that is no
// number; it knows the input line it stopped at.
class ConversionError : public std::runtime_error {
 public:
  // The line index of an error whose line is not known.
  static constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

  // An error about a pickup type: "'<type text>' is not a valid integer value".
  explicit ConversionError(std::string_view type_text);

  // An error whose message is `message` exactly.
  static ConversionError WithMessage(std::string message);

  // The whole message; what() stops at the first NUL byte, which a value from a map may hold.
  const std::string& message() const { return message_; }

  // Index from 0 of the input line that failed, or kNoLine.
  std::size_t line_index() const { return line_index_; }
  // Says which input line failed.
  void set_line_index(std::size_t index) { line_index_ = index; }

 private:
  struct WholeMessage {
    std::string text;
  };
  explicit ConversionError(WholeMessage message);

  std::string message_;
  std::size_t line_index_ = kNoLine;
};

// The read side of a text: its lines, without line-break characters.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Text that ends in a line break has as many lines as line breaks.
  virtual std::size_t LineCount() const = 0;
  // Line `index` from 0; the view stays valid while the source is unchanged.
  virtual std::string_view Line(std::size_t index) const = 0;
};

// The write side of a text: lines appended after its last line.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Appends one line, which holds no line break.
  virtual void AppendLine(std::string_view line) = 0;

  // Appends each line of `text`, where '\n' separates them.
  void AppendLines(std::string_view text);
  // Appends each line of `text`, where each ends in '\n': none for an empty text.
  void AppendText(std::string_view text);
};

// The lines of a whole text held by the caller, split at CR LF, LF and lone CR.
class TextLines final : public LineSource {
 public:
  // `text` must outlive this object.
  explicit TextLines(std::string_view text);

  std::size_t LineCount() const override { return lines_.size(); }
  std::string_view Line(std::size_t index) const override { return lines_.at(index); }

 private:
  std::vector<std::string_view> lines_;
};

// Splits a text that arrives in chunks into lines, at CR LF, LF and lone CR, wherever the chunks
// are cut; only a line that spans chunks is copied.
class LineSplitter {
 public:
  using OnLine = std::function<void(std::string_view line)>;

  LineSplitter();
  ~LineSplitter();
  LineSplitter(const LineSplitter&) = delete;
  LineSplitter& operator=(const LineSplitter&) = delete;

  // Calls `on_line` for each line that `chunk` completes.
  void Feed(std::string_view chunk, const OnLine& on_line);
  // Calls `on_line` for a last line without a line break, and starts afresh.
  void Finish(const OnLine& on_line);

 private:
  struct Lines;
  std::unique_ptr<Lines> lines_;
};

}  // namespace conversion
