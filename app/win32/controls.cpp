/*
 * Wraps the system calls that make, measure and place child controls. Positions, sizes and the
 * font height come in the design's units and are scaled to the dpi given, while TextWidth answers
 * in pixels of the screen. A control or font that cannot be made ends in ThrowLastError.
 */
#include "controls.h"

#include <stdexcept>

#include "dpi.h"
#include "wide_text.h"

// Call it straight after the failed call, as another system call may overwrite the last error.
void ThrowLastError() { throw std::runtime_error(SystemErrorText(GetLastError())); }

HWND CreateControl(HWND parent, const wchar_t* control_class, DWORD style, DWORD ex_style, int id,
                   std::string_view caption) {
  // For a child window the menu argument carries its id, which WM_COMMAND later brings back. The
  // size stays zero until Place is called.
  const HWND control =
      CreateWindowExW(ex_style, control_class, Wide(caption).c_str(), WS_CHILD | WS_VISIBLE | style,
                      0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) ThrowLastError();
  return control;
}

UniqueFont WindowFont(UINT dpi, int weight) {
  // Cyrillic asked for by name, so the captions show on a system of any language.
  const HFONT font =
      CreateFontW(Scale(window::kFontHeight, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                  RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_SWISS, Wide(window::kFontFace).c_str());
  if (font == nullptr) ThrowLastError();
  return UniqueFont(font);
}

int TextWidth(HWND control, std::wstring_view text) {
  const HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

void Place(HWND control, const window::Rect& rect, UINT dpi) {
  MoveWindow(control, Scale(rect.left, dpi), Scale(rect.top, dpi), Scale(rect.width, dpi),
             Scale(rect.height, dpi), TRUE);
}
