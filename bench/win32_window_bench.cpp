// Times the Windows window's import and convert on a generated map, each beside the time a bare
// edit control of the panes' kind takes to take the same text in one call: the floor that no
// reading or writing of the panes can beat. Meant for Wine, where that floor is itself slow.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conv.h"
#include "map_file.h"
#include "map_generator.h"
#include "median.h"
#include "message_loop.h"
#include "wide_text.h"

namespace {

constexpr int kRuns = 5;

// Handles whatever is queued, such as the paint an action causes.
void Pump(HWND window) {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message != WM_QUIT) ProcessMessage(window, message);
  }
}

double SecondsFor(HWND window, const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  Pump(window);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time a fresh, shown edit control of the panes' kind, size and font takes to take `text`:
// the least any step that ends in a pane holding `text` can take.
double BareEditSeconds(HWND pane, const std::wstring& text) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(pane, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(pane, GWL_EXSTYLE));
  RECT rect{};
  GetWindowRect(pane, &rect);
  const HWND edit =
      CreateWindowExW(ex_style, L"EDIT", L"", (style & ~static_cast<DWORD>(WS_CHILD)) | WS_VISIBLE,
                      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(edit, WM_SETFONT, static_cast<WPARAM>(SendMessageW(pane, WM_GETFONT, 0, 0)), FALSE);
  SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
  Pump(edit);
  const double seconds = SecondsFor(edit, [&] { SetWindowTextW(edit, text.c_str()); });
  DestroyWindow(edit);
  return seconds;
}

void PrintRow(const char* what, double seconds, double floor) {
  std::printf("  %-8s %7.3f s   bare edit control %7.3f s   ratio %5.2f\n", what, seconds, floor,
              seconds / floor);
}

std::wstring WriteMap(const std::filesystem::path& dir, std::size_t entries) {
  const std::string map = bench::GenerateMap(entries);
  const std::wstring path = (dir / L"bench.map").wstring();
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, map.data(), static_cast<DWORD>(map.size()), &written, nullptr);
  CloseHandle(file);
  std::printf("%zu entries, %.1f MB\n", entries, static_cast<double>(map.size()) / 1e6);
  return path;
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("vtc-window-bench-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  {
    const std::wstring path = WriteMap(dir, 100'000);
    TForm1 form;
    ShowWindow(form.Handle(), SW_SHOW);
    Pump(form.Handle());
    const HWND input = GetDlgItem(form.Handle(), kMemo1Id);
    const HWND output = GetDlgItem(form.Handle(), kMemo2Id);
    const HWND convert = GetDlgItem(form.Handle(), kButton1Id);

    // Each round imports afresh and times the first conversion after the import, as a user
    // meets them; each figure is the median of the rounds.
    std::vector<double> imports, import_floors, conversions, conversion_floors;
    for (int run = 0; run < kRuns; ++run) {
      imports.push_back(SecondsFor(form.Handle(), [&] { form.ImportMapFile(path, input); }));
      import_floors.push_back(BareEditSeconds(input, ReadMapFile(path)));
      SetWindowTextW(output, L"");
      conversions.push_back(
          SecondsFor(form.Handle(), [&] { SendMessageW(convert, BM_CLICK, 0, 0); }));
      conversion_floors.push_back(BareEditSeconds(output, WindowText(output)));
    }
    PrintRow("import", bench::Median(imports), bench::Median(import_floors));
    PrintRow("convert", bench::Median(conversions), bench::Median(conversion_floors));
    std::printf("  %d output lines (medians of %d rounds)\n",
                static_cast<int>(SendMessageW(output, EM_GETLINECOUNT, 0, 0)), kRuns);
  }
  PROCESS_MEMORY_COUNTERS memory{};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  std::printf("peak memory %zu MB\n", memory.PeakWorkingSetSize >> 20);
  std::filesystem::remove_all(dir);
  return 0;
}
