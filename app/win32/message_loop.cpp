/*
 * Pumps the thread's messages until WM_QUIT, whose wParam becomes the exit status, offering each
 * one to the dialog keyboard handling first.
 */
#include "message_loop.h"

void ProcessMessage(HWND window, MSG& message) {
  if (IsWindow(window) && IsDialogMessageW(window, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

int RunMessageLoop(HWND window) {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    // GetMessageW returns -1 on failure, leaving no message to dispatch.
    if (got == -1) return 1;
    ProcessMessage(window, message);
  }
}
