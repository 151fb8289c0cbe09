#include "pane_lines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "window_texts.h"

namespace {

QByteArray PaneUtf8(const QPlainTextEdit& pane) {
  // The raw text keeps no-break spaces, which plain text would turn into spaces.
  QString text = pane.document()->toRawText();
  for (QChar& c : text) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  }
  return text.toUtf8();
}

}  // namespace

TPaneSource::TPaneSource(const QPlainTextEdit& pane)
    : text_(PaneUtf8(pane)),
      lines_(std::string_view(text_.constData(), static_cast<std::size_t>(text_.size()))) {}

std::pair<int, int> TPaneSource::LinePositions(std::size_t index) const {
  const std::string_view line = lines_.Line(index);
  const auto offset = static_cast<std::size_t>(line.data() - text_.constData());
  const int start = window::Utf16Length(std::string_view(text_.constData(), offset));
  return {start, start + window::Utf16Length(line)};
}

void TPaneSink::AppendLine(std::string_view line) {
  pending_ += '\n';
  pending_ += line;
}

void TPaneSink::Flush() {
  if (pending_.empty()) return;
  QTextCursor cursor(pane_.document());
  cursor.movePosition(QTextCursor::End);
  // Text that ends in a line break has its last line closed already; otherwise the first new
  // line needs a break of its own.
  const bool closed = cursor.block().length() == 1;
  const int first_line = cursor.blockNumber() + (closed ? 0 : 1);
  const std::string_view lines = std::string_view(pending_).substr(closed ? 1 : 0);
  cursor.insertText(QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())));
  pending_.clear();
  // Without wrapping, the vertical scroll bar counts lines.
  pane_.verticalScrollBar()->setValue(first_line);
  pane_.horizontalScrollBar()->setValue(0);
}

void TPaneSink::Replace() {
  QTextCursor cursor(pane_.document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  const std::string_view lines = std::string_view(pending_).substr(pending_.empty() ? 0 : 1);
  cursor.insertText(QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())));
  cursor.endEditBlock();
  pending_.clear();
}
