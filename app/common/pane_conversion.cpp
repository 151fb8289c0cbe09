/*
 * Runs one conversion as a sequence: the constructor compiles the format and sets up either
 * writer_ or reader_, then come Begin, ConvertLine or Feed for the text, Finish, End and Ended.
 * Once failed_ is set, the steps from Begin to End return at once, so a caller may run the rest of
 * the sequence without checking. The steps share written_ as a buffer, cleared before each use,
 * and summary_ gathers the counts going forward.
 */
#include "pane_conversion.h"

#include <exception>
#include <utility>

#include "format_list.h"
#include "window_texts.h"

namespace window {

PaneConversion::PaneConversion(Direction direction, const ConversionChoice& choice)
    : direction_(direction) {
  try {
    // An empty std::function would throw when called, so it is tested first and counts as no
    // format.
    if (const std::optional<FormatSource> source = choice.format ? choice.format() : std::nullopt) {
      format_.emplace(FormatFor(source->name, source->text, direction == Direction::kToMap));
    }
  } catch (const FormatFailure& failure) {
    FailAt(ErrorBoxText(failure.what()), failure.line() - 1);
    select_ = ConversionEnd::Select::kFormat;
    format_failed_ = true;
    return;
  } catch (const std::exception& error) {
    FailAt(ErrorBoxText(ErrorMessage(error)), 0);
    select_ = ConversionEnd::Select::kNothing;
    format_failed_ = true;
    return;
  }
  if (direction == Direction::kToMap) {
    if (format_) {
      reader_.emplace(*format_);
    } else {
      reader_.emplace();
    }
  } else if (format_) {
    writer_.emplace(*format_);
  } else {
    writer_.emplace(choice.options);
  }
}

PaneConversion::~PaneConversion() = default;

bool PaneConversion::may_split() const {
  return !(format_ && (format_->numbers_entries() || format_->holds_lines())) &&
         !(writer_ && writer_->LeavesOutRepeats());
}

void PaneConversion::Begin(conversion::LineSink& output, bool first_piece) {
  if (failed_) return;
  // Going back, first_piece is not looked at: the map's first line is written on every call.
  if (direction_ == Direction::kToMap) {
    output.AppendLine(conversion::kMapStart);
  } else if (format_ && first_piece) {
    written_.clear();
    writer_->Begin(written_);
    output.AppendText(written_);
  }
}

void PaneConversion::ConvertLine(std::string_view line, conversion::LineSink& output) {
  if (failed_) return;
  written_.clear();
  try {
    if (reader_) {
      reader_->Read(line, written_);
    } else if (writer_->Convert(line, written_, &summary_)) {
      // WriteLines takes off one final line break, so the break is added here to whatever Convert
      // reports as written.
      written_ += '\n';
    }
  } catch (conversion::ConversionError& error) {
    // Back, the error knows the line where its call starts, and the entries of the calls before
    // it on this line are written first; forward, the line is this one, and writes nothing.
    if (reader_) {
      WriteLines(output);
    } else {
      // line_index_ is still the number of lines converted before this one, which is this line's
      // index from 0: after two good lines, the third fails at 2.
      error.set_line_index(line_index_);
    }
    Fail(error);
    // A format's lines held so far, in its shape, stay written as the lines before would.
    if (format_ && writer_) WriteEnd(output, true);
    // Leaves line_index_ as it was, so lines_read() does not count the failed line.
    return;
  }
  WriteLines(output);
  ++line_index_;
}

void PaneConversion::WriteLines(conversion::LineSink& output) {
  // Each line written ends in a line break.
  if (written_.empty()) return;
  // The break after the last line is dropped, so "a\nb\n" is handed over as "a\nb". The check for
  // empty text must come first, as pop_back needs a character to remove.
  written_.pop_back();
  output.AppendLines(written_);
}

void PaneConversion::Feed(std::string_view chunk, conversion::LineSink& output) {
  if (failed_) return;
  lines_.Feed(chunk, [this, &output](std::string_view line) { ConvertLine(line, output); });
}

void PaneConversion::Finish(conversion::LineSink& output) {
  if (failed_) return;
  lines_.Finish([this, &output](std::string_view line) { ConvertLine(line, output); });
  // The last line, converted just above, may itself have failed, so failed_ is tested again before
  // the map is closed.
  if (failed_ || !reader_) return;
  try {
    // Can still fail after every line was read; the map's last line is then not written.
    reader_->Finish();
  } catch (const conversion::ConversionError& error) {
    Fail(error);
    return;
  }
  output.AppendLine(conversion::kMapEnd);
}

void PaneConversion::End(conversion::LineSink& output) {
  if (failed_ || !format_ || reader_) return;
  WriteEnd(output, false);
}

void PaneConversion::WriteEnd(conversion::LineSink& output, bool failed) {
  written_.clear();
  writer_->End(written_, failed, &summary_);
  output.AppendText(written_);
}

void PaneConversion::FailAt(std::string error_text, std::size_t line) {
  failed_ = true;
  error_text_ = std::move(error_text);
  select_ = ConversionEnd::Select::kInput;
  error_line_ = line;
}

void PaneConversion::Fail(const conversion::ConversionError& error) {
  FailAt(ErrorBoxText(ErrorMessage(error)), error.line_index());
  // FailAt has just chosen the input pane, so this must follow it. error_line_ then holds kNoLine,
  // which is no place in the text, and select_ keeps the shell from using it.
  if (error.line_index() == conversion::ConversionError::kNoLine) {
    select_ = ConversionEnd::Select::kNothing;
  }
}

ConversionEnd PaneConversion::Ended() const {
  ConversionEnd end;
  end.failed = failed_;
  end.error_text = error_text_;
  end.select = failed_ ? select_ : ConversionEnd::Select::kNothing;
  end.line = error_line_;
  // False only when the constructor failed on the format; an error in a line leaves it true,
  // because output may already have been written.
  end.began = !format_failed_;
  // What was written forward, nothing back, and what went wrong either way.
  if (failed_) {
    end.status = ErrorStatus(error_text_);
  } else if (direction_ == Direction::kToScript) {
    end.status = SummaryStatus(summary_, format_ ? &*format_ : nullptr);
    end.warnings = WarningLines(summary_);
  }
  return end;
}

ConversionEnd ConvertPane(Direction direction, const ConversionChoice& choice,
                          const conversion::LineSource& input, conversion::LineSink& output) {
  PaneConversion conversion(direction, choice);
  conversion.Begin(output);
  // The count is read afresh each time round, as the source may be the sink's own text.
  for (std::size_t i = 0; i < input.LineCount() && !conversion.failed(); ++i) {
    conversion.ConvertLine(input.Line(i), output);
  }
  conversion.Finish(output);
  conversion.End(output);
  return conversion.Ended();
}

}  // namespace window
