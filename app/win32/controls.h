// Making, placing and measuring the window's controls.
#pragma once

#include <windows.h>

#include <string_view>

#include "win_handles.h"
#include "window_layout.h"

// Throws std::runtime_error with the system's text for its last error.
[[noreturn]] void ThrowLastError();

// A visible child of `parent` of `control_class`, with UTF-8 `caption`; placed later.
HWND CreateControl(HWND parent, const wchar_t* control_class, DWORD style, DWORD ex_style, int id,
                   std::string_view caption);

// The window's font of `weight` at `dpi`.
UniqueFont WindowFont(UINT dpi, int weight);

// The width of UTF-16 `text` in the font of `control`, in pixels.
int TextWidth(HWND control, std::wstring_view text);

// Places `control` at the design's `rect` scaled to `dpi`.
void Place(HWND control, const window::Rect& rect, UINT dpi);
