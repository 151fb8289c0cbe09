#include "dpi.h"

#include "window_layout.h"

namespace {

// The system's function `name` of user32.dll, or nullptr where this system lacks it.
template <class Function>
Function* User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  // Through void*: a function pointer of one type cannot be cast straight to another.
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

UINT DpiOf(HWND window) {
  static auto* const get_dpi_for_window = User32Function<UINT WINAPI(HWND)>("GetDpiForWindow");
  if (get_dpi_for_window != nullptr) return get_dpi_for_window(window);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : window::kDesignDpi;
}

int Scale(int pixels, UINT dpi) {
  return MulDiv(pixels, static_cast<int>(dpi), window::kDesignDpi);
}

RECT OuterRect(RECT client, DWORD style, DWORD ex_style, UINT dpi) {
  static auto* const adjust_for_dpi =
      User32Function<BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&client, style, FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&client, style, FALSE, ex_style);
  }
  return client;
}
