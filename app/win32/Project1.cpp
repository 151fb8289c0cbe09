// Start-up: the application, its one window, and the message loop until that window closes.
#include <windows.h>

#include <commctrl.h>

#include <exception>

#include "conv.h"
#include "message_loop.h"
#include "wide_text.h"
#include "window_texts.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
  const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  try {
    TForm1 Form1;
    ShowWindow(Form1.Handle(), show_command);
    return RunMessageLoop(Form1.Handle());
  } catch (const std::exception& error) {
    // The window could not be made: nothing else to show it in. A window half made posted a
    // quit on its way out, which would close the box at once.
    MSG quit{};
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    MessageBoxW(nullptr, Wide(window::ErrorBoxText(window::ErrorMessage(error))).c_str(),
                Wide(window::kApplicationTitle).c_str(), MB_OK | MB_ICONSTOP);
    return 1;
  }
}
