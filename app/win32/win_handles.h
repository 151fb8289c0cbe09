// Owners of system handles, so that every return and every error path releases them.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

struct FileCloser {
  void operator()(HANDLE file) const { CloseHandle(file); }
};
// A file opened with CreateFileW; empty rather than INVALID_HANDLE_VALUE.
using UniqueFile = std::unique_ptr<void, FileCloser>;

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
// Memory the system allocated with LocalAlloc for the caller, such as FormatMessageW's text.
template <class T>
using UniqueLocal = std::unique_ptr<T, LocalFreer>;
