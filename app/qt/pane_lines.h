// The panes seen as the conversion's line source and line sink.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <QByteArray>

#include "conversion/conversion.h"

class QPlainTextEdit;

// The lines of a pane's text, read once as UTF-8 so that the pass never goes back to the pane.
class TPaneSource final : public conversion::LineSource {
 public:
  explicit TPaneSource(const QPlainTextEdit& pane);
  TPaneSource(const TPaneSource&) = delete;
  TPaneSource& operator=(const TPaneSource&) = delete;

  std::size_t LineCount() const override { return lines_.LineCount(); }
  std::string_view Line(std::size_t index) const override { return lines_.Line(index); }

  // The pane's cursor positions of the start and the end of line `index`.
  std::pair<int, int> LinePositions(std::size_t index) const;

 private:
  QByteArray text_;
  conversion::TextLines lines_;
};

// Collects the appended lines and hands them to the pane in one edit: a pane takes one large
// insertion far faster than many small ones.
class TPaneSink final : public conversion::LineSink {
 public:
  explicit TPaneSink(QPlainTextEdit& pane) : pane_(pane) {}

  void AppendLine(std::string_view line) override;

  // Puts the lines collected so far below the pane's text, the pane showing the first of them
  // from its start, on its top line as far as the lines after it fill the pane.
  void Flush();
  // Puts the lines collected so far in place of the pane's text, as one edit that can be undone.
  void Replace();

 private:
  QPlainTextEdit& pane_;
  std::string pending_;  // the lines, each after an LF
};
