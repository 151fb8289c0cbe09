// The modal dialogs the window shows; tests put a stub in their place so that nothing blocks.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The file-open dialog's settings, set anew before each use.
class TOpenDialog {
 public:
  std::wstring filter;   // description and pattern pairs, all separated by "|"
  int filter_index = 1;  // the filter shown first, counted from 1
  std::wstring title;

  // Shows the system's file-open dialog: one file at a time, no read-only check box, and a name
  // that does not exist let through. The chosen full name, or nothing when the user cancels.
  std::optional<std::wstring> Execute(HWND owner) const;
};

class TUserDialogs {
 public:
  virtual ~TUserDialogs() = default;

  // Shows the set-up file dialog; the chosen name, or nothing when the user cancels.
  virtual std::optional<std::wstring> ChooseFile(HWND owner, const TOpenDialog& dialog);

  // A box with `text`, the application title, one OK button and no icon.
  virtual void ShowMessage(HWND owner, const std::wstring& text);

  // The error box: `text`, the application title, the stop icon and one OK button.
  virtual void ShowError(HWND owner, const std::wstring& text);
};
