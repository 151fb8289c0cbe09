// The panes: multi-line edit controls, and the text that conversions read from and put in them.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "conversion/conversion.h"

// A pane, a child of `parent`, with no limit to its text, that takes Tab as a move to the next
// control.
HWND CreatePane(HWND parent, int id);

// Collects the lines a conversion writes, each after a CR LF, for one edit of a pane: an edit
// control takes one large insertion far faster than many small ones.
class TLineCollector final : public conversion::LineSink {
 public:
  void AppendLine(std::string_view line) override {
    text_ += "\r\n";
    text_ += line;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Puts `lines`, each after a CR LF, below the text of `pane`, with the caret after them; the
// pane shows the first of them from its start, on its top line as far as the lines after it
// fill the pane.
void AppendLines(HWND pane, std::string_view lines);

// Puts `lines`, each after a CR LF, in place of the text of `pane`, as one edit that can be
// undone.
void ReplaceText(HWND pane, std::string_view lines);

// Selects `line`, a view into `text`, the UTF-8 text of `pane`, with the caret at its start so
// that a long line shows its beginning, and scrolls it into view.
void SelectLine(HWND pane, std::string_view text, std::string_view line);
