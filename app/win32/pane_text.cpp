#include "pane_text.h"

#include <commctrl.h>

#include "controls.h"
#include "wide_text.h"
#include "window_texts.h"

namespace {

// The panes take Tab as a move to the next control, as the buttons do, rather than as text.
LRESULT CALLBACK PaneProc(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                          DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    LRESULT code = DefSubclassProc(pane, message, wparam, lparam);
    const auto* key = reinterpret_cast<const MSG*>(lparam);
    if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_TAB) {
      code &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
    }
    return code;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(pane, PaneProc, 0);
  return DefSubclassProc(pane, message, wparam, lparam);
}

}  // namespace

HWND CreatePane(HWND parent, int id) {
  const HWND pane =
      CreateControl(parent, WC_EDITW,
                    WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL |
                        ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                    WS_EX_CLIENTEDGE, id, {});
  // No limit: the default one would cut typing, pasting and appending at 30,000 characters.
  SendMessageW(pane, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(pane, PaneProc, 0, 0);
  return pane;
}

void AppendLines(HWND pane, std::string_view lines) {
  if (lines.empty()) return;
  // A pane whose last line is empty ends in a line break, or is empty: the first new line needs
  // no break of its own.
  const LRESULT last_line = SendMessageW(pane, EM_GETLINECOUNT, 0, 0) - 1;
  const LRESULT last_start = SendMessageW(pane, EM_LINEINDEX, static_cast<WPARAM>(last_line), 0);
  LRESULT first_line = last_line + 1;
  if (SendMessageW(pane, EM_LINELENGTH, static_cast<WPARAM>(last_start), 0) == 0) {
    lines.remove_prefix(2);
    first_line = last_line;
  }
  const std::wstring text = Wide(lines);
  const int end = GetWindowTextLengthW(pane);
  SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(pane, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  // The insertion scrolled to the caret, after the last new line.
  SendMessageW(pane, WM_HSCROLL, SB_LEFT, 0);
  SendMessageW(pane, EM_LINESCROLL, 0,
               first_line - SendMessageW(pane, EM_GETFIRSTVISIBLELINE, 0, 0));
}

void ReplaceText(HWND pane, std::string_view lines) {
  if (!lines.empty()) lines.remove_prefix(2);
  const std::wstring text = Wide(lines);
  SendMessageW(pane, EM_SETSEL, 0, -1);
  SendMessageW(pane, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void SelectLine(HWND pane, std::string_view text, std::string_view line) {
  const auto offset = static_cast<std::size_t>(line.data() - text.data());
  const int start = window::Utf16Length(text.substr(0, offset));
  const int end = start + window::Utf16Length(line);
  SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(end), start);
  SendMessageW(pane, EM_SCROLLCARET, 0, 0);
}
