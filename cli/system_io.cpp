#include "cli/system_io.h"

#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace system_io {

#ifdef _WIN32

namespace {

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

// The system's message for a Windows error code, without its closing line break; empty when the
// system has none.
std::string WindowsText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> owner(text, &LocalFree);
  std::wstring_view message(text, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.remove_suffix(1);
  }
  return Utf8(message);
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  // argv holds the command line in the ANSI code page, which loses letters outside it.
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide.get()[i]));
  return arguments;
}

std::vector<std::string> FilesMatching(const std::string& argument) {
  const std::size_t name_start = argument.find_last_of("\\/:") + 1;  // 0 when there is none
  if (argument.find_first_of("*?", name_start) == std::string::npos) return {argument};
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(Wide(argument).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {argument};
  std::vector<std::wstring> names;
  // Folders, "." and ".." among them, are no input; hidden and system files are left out as
  // the command prompt's own commands leave them out.
  constexpr DWORD kLeftOut =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    if ((found.dwFileAttributes & kLeftOut) == 0) names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  if (names.empty()) return {argument};
  // In the order in which NTFS lists them, whatever the file system.
  std::stable_sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::vector<std::string> files;
  for (const std::wstring& name : names)
    files.push_back(argument.substr(0, name_start) + Utf8(name));
  return files;
}

std::FILE* OpenForReading(const std::string& path) {
  // The C library keeps the Windows error code beside errno; cleared so that SystemText reads
  // this call's.
  _doserrno = 0;
  return _wfopen(Wide(path).c_str(), L"rb");
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Without a buffer of its own, standard output writes what a large write leaves beyond a
  // whole number of blocks one byte at a time, a system call each.
  std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
}

std::string SystemText(int error) {
  // The C library's own texts are not the system's: prefer the Windows error behind errno.
  if (_doserrno != 0) {
    std::string text = WindowsText(static_cast<DWORD>(_doserrno));
    if (!text.empty()) return text;
  }
  return std::strerror(error);
}

void WriteError(std::string_view text) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Wide(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

#else

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::vector<std::string> FilesMatching(const std::string& argument) { return {argument}; }

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

void UseBinaryStandardStreams() {
#ifdef F_SETPIPE_SZ
  // A pipe holds 64 KiB unless asked for more: a piece of input, or of call lines, would pass in
  // many system calls, each waiting for the program at the other end to catch up.
  constexpr int kPipeSize = 1024 * 1024;
  for (const int fd : {0, 1}) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) &&
        fcntl(fd, F_GETPIPE_SZ) < kPipeSize) {
      fcntl(fd, F_SETPIPE_SZ, kPipeSize);  // where the system refuses, the pipe works as it is
    }
  }
#endif
}

std::string SystemText(int error) { return std::strerror(error); }

void WriteError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

#endif

}  // namespace system_io
