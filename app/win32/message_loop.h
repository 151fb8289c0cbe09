// The program's message loop.
#pragma once

#include <windows.h>

// Hands one message to `window`'s controls as a dialog would, so that Tab and Shift+Tab move
// between them, or else to the window procedure it is for.
void ProcessMessage(HWND window, MSG& message);

// Runs the loop until the program is told to quit; its exit status.
int RunMessageLoop(HWND window);
