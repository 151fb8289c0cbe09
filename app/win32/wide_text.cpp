/*
 * Converts text between UTF-16 and byte encodings in two system calls, one that measures and one
 * that fills a string of that size. A failed measurement throws with the text from
 * SystemErrorText, which itself goes through Utf8. WindowText sizes its string first in the same
 * way.
 */
#include "wide_text.h"

#include <climits>
#include <stdexcept>

#include "win_handles.h"

namespace {

// The system's conversions count in int.
int SystemCount(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long");
  return static_cast<int>(size);
}

}  // namespace

std::wstring Wide(std::string_view bytes, UINT code_page) {
  // The system call treats a size of zero as an error, so empty text returns before it.
  if (bytes.empty()) return {};
  const int size = SystemCount(bytes.size());
  // With the size given, NULs inside the text are converted too and the length counts no
  // terminator.
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (length == 0) throw std::runtime_error(SystemErrorText(GetLastError()));
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), length);
  return text;
}

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = SystemCount(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length == 0) throw std::runtime_error(SystemErrorText(GetLastError()));
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::wstring WindowText(HWND window) {
  // For a text of 3 characters the count passed below is 4: the terminator lands in the string's
  // own slot past its end.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)), L'\0');
  // The length may be an upper bound; the copy says how much there was.
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), SystemCount(text.size() + 1))));
  return text;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // On failure the buffer stays null, and the owner then frees nothing.
  const UniqueLocal<wchar_t> owned(buffer);
  if (length == 0) return "Error " + std::to_string(code);
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return Utf8(text);
}
