// The window's scaling: its design is in pixels at 96 dots per inch.
#pragma once

#include <windows.h>

// The dots per inch `window` is shown at. Systems before Windows 10 give the system's setting.
UINT DpiOf(HWND window);

// `pixels` at 96 dots per inch, scaled to `dpi`.
int Scale(int pixels, UINT dpi);

// The rectangle of a window of `style` and `ex_style`, without a menu, whose client area is
// `client`, with the frame of `dpi`.
RECT OuterRect(RECT client, DWORD style, DWORD ex_style, UINT dpi);
