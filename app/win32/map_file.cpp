#include "map_file.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "wide_text.h"
#include "win_handles.h"
#include "window_texts.h"

namespace {

constexpr UINT kWindows1251 = 1251;

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  return full;
}

[[noreturn]] void ThrowCannotOpen(const std::wstring& path, DWORD cause) {
  throw std::runtime_error(window::CannotOpenMessage(Utf8(FullPath(path)), SystemErrorText(cause)));
}

std::string ReadBytes(const std::wstring& path) {
  // Others may go on writing or even deleting the file; we only take a copy.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowCannotOpen(path, GetLastError());
  const UniqueFile file(handle);
  // A device's name, such as NUL or COM1 in any folder, is no map: reading it could wait for ever.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) ThrowCannotOpen(path, ERROR_FILE_NOT_FOUND);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) ThrowCannotOpen(path, GetLastError());
  // A pane counts its characters in int.
  if (size.QuadPart >= INT_MAX) ThrowCannotOpen(path, ERROR_FILE_TOO_LARGE);
  // One byte more than the size, so that the read which finds the end needs no more room.
  std::string bytes(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
  std::size_t done = 0;
  // The file may have grown or shrunk since its size was taken: read to its end.
  for (;;) {
    if (done == bytes.size()) bytes.resize(2 * done);
    DWORD read = 0;
    const auto room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, INT_MAX));
    if (!ReadFile(file.get(), bytes.data() + done, room, &read, nullptr)) {
      ThrowCannotOpen(path, GetLastError());
    }
    if (read == 0) break;
    done += read;
    if (done >= INT_MAX) ThrowCannotOpen(path, ERROR_FILE_TOO_LARGE);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::wstring MapText(std::string_view bytes) {
  const window::MapBytes map = window::ReadAs(bytes);
  const UINT code_page = map.encoding == window::MapBytes::Encoding::kUtf8 ? CP_UTF8 : kWindows1251;
  return Wide(window::WithLineBreaks(map.text, "\r\n"), code_page);
}

std::wstring ReadMapFile(const std::wstring& path) {
  std::wstring text = MapText(ReadBytes(path));
  if (text.find(L'\0') != std::wstring::npos) {
    throw std::runtime_error("The file \"" + Utf8(FullPath(path)) +
                             "\" holds a NUL character, which a pane cannot hold.");
  }
  return text;
}

std::string ReadFormatFile(const std::wstring& path) {
  const std::string bytes = ReadBytes(path);
  const window::MapBytes text = window::ReadAs(bytes);
  if (text.encoding == window::MapBytes::Encoding::kUtf8) return std::string(text.text);
  return Utf8(Wide(text.text, kWindows1251));
}
