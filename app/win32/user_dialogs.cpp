#include "user_dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "wide_text.h"
#include "window_texts.h"

namespace {

// Long paths too.
constexpr std::size_t kMaxPath = 32768;

// A box's text is a C string: a NUL shows as the symbol for it, so nothing after it is lost.
std::wstring BoxText(std::wstring text) {
  std::replace(text.begin(), text.end(), L'\0', L'\u2400');
  return text;
}

void ShowBox(HWND owner, const std::wstring& text, UINT type) {
  MessageBoxW(owner, BoxText(text).c_str(), Wide(window::kApplicationTitle).c_str(), type);
}

}  // namespace

std::optional<std::wstring> TOpenDialog::Execute(HWND owner) const {
  // The system takes the pairs separated by NULs, the list ended by two.
  std::wstring filters = filter;
  std::replace(filters.begin(), filters.end(), L'|', L'\0');
  filters += L'\0';
  std::wstring name(kMaxPath, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(filter_index);
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrTitle = title.c_str();
  // No OFN_FILEMUSTEXIST: the import itself says when a name is no file.
  dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) {
    if (const DWORD error = CommDlgExtendedError(); error != 0) {
      throw std::runtime_error("The file dialog failed with error " + std::to_string(error));
    }
    return std::nullopt;
  }
  name.resize(name.find(L'\0'));
  return name;
}

std::optional<std::wstring> TUserDialogs::ChooseFile(HWND owner, const TOpenDialog& dialog) {
  return dialog.Execute(owner);
}

void TUserDialogs::ShowMessage(HWND owner, const std::wstring& text) {
  ShowBox(owner, text, MB_OK);
}

void TUserDialogs::ShowError(HWND owner, const std::wstring& text) {
  ShowBox(owner, text, MB_OK | MB_ICONSTOP);
}
