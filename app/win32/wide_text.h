// Text at the Win32 boundary: UTF-16 there, UTF-8 in the engine and the common code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// `bytes` in `code_page` as UTF-16, through the system's conversion.
std::wstring Wide(std::string_view bytes, UINT code_page = CP_UTF8);

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view text);

// The whole text of a window, such as an edit control.
std::wstring WindowText(HWND window);

// The system's text for an error code, without the line break it ends in.
std::string SystemErrorText(DWORD code);
