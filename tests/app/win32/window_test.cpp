// The window driven as a user would, under Wine: key presses through the program's message
// loop, clicks on its buttons, files chosen in a stubbed dialog or dropped on the window, and the
// real boxes and file dialog, looked at and closed as they show.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conv.h"
#include "conversion/map_conversion.h"
#include "dpi.h"
#include "message_loop.h"
#include "user_dialogs.h"
#include "wide_text.h"
#include "window_layout.h"
#include "window_texts.h"

// This and PrintTo stand in the global namespace because RECT does: gtest's templates look them up
// by the namespace of their argument, so inside the unnamed namespace below EXPECT_EQ on two RECTs
// would not compile.
bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

// gtest calls this to describe a RECT when a check fails; without it the failure would show the
// raw bytes of the struct.
void PrintTo(const RECT& rect, std::ostream* os) {
  *os << "(" << rect.left << ", " << rect.top << ") - (" << rect.right << ", " << rect.bottom
      << ")";
}

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Arguments run model, position, rotation, and a whole number gains a decimal on the way: posY
// "-3" becomes -3.0 and rotZ "90" becomes 90.0, while 10.5 stays as it is.
constexpr wchar_t kObjectLine[] =
    LR"(<object id="o1" model="1337" interior="0" posX="10.5" posY="-3" posZ="4" rotX="0" )"
    LR"(rotY="0" rotZ="90" />)";
constexpr wchar_t kObjectCall[] = L"CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);";
// Of the three rotations the call takes rotZ alone, here 180.0. The plate and the upgrades have no
// place in the call, and both colours are -1 since the line names none.
constexpr wchar_t kVehicleLine[] =
    LR"(<vehicle id="veh1" model="411" plate="ABC" posX="1" posY="2" posZ="3" rotX="0" )"
    LR"(rotY="0" rotZ="180" upgrades="1010" />)";
constexpr wchar_t kVehicleCall[] = L"CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);";
// The word "health" comes out as the number 1240. The bad line below has a word with no such
// number, "weapon", which is then read as an integer and fails.
constexpr wchar_t kPickupLine[] =
    LR"(<pickup id="p1" type="health" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
constexpr wchar_t kPickupCall[] = L"CreatePickup(1240,22,1.0,2.0,3.0);";
constexpr wchar_t kBadPickupLine[] =
    LR"(<pickup id="p2" type="weapon" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
// A value that would end its call and plant code in the script.
constexpr wchar_t kPlantedLine[] =
    LR"(<object id="o" model="1337" posX='1);ShutDownServer();//' posY="2" posZ="3" />)";

// Lines that an option changes (the object line too), and their calls with it off and on.
constexpr wchar_t kObjectWorldCall[] = L"CreateDynamicObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0,0,0);";
// Of the four numbers in the colour attribute the first two reach the call, 37 and 1, in place of
// -1,-1, and they do so just when the colour option is on.
constexpr wchar_t kColouredVehicleLine[] =
    LR"(<vehicle posX="1" posY="2" posZ="3" model="446" color="37 1 0 0" />)";
constexpr wchar_t kColouredVehicleCall[] = L"CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);";
constexpr wchar_t kColouredVehicleColoursCall[] = L"CreateVehicle(446,1.0,2.0,3.0,0.0,37,1,60000);";
// One element gives two calls when its option is on, the first for model 4019 and the second for
// lodModel 4025, with the same position and radius. With the option off it gives none.
constexpr wchar_t kRemovalLine[] =
    LR"(<removeWorldObject id="r" radius="76.971939" interior="0" model="4019" lodModel="4025" )"
    LR"(posX="1777.8359" posY="-1773.9062" posZ="12.52344" rotX="0" rotY="0" rotZ="0">)"
    LR"(</removeWorldObject>)";
constexpr wchar_t kRemovalCall[] =
    L"RemoveBuildingForPlayer(playerid,4019,1777.8359,-1773.9062,12.52344,76.971939);";
constexpr wchar_t kLodRemovalCall[] =
    L"RemoveBuildingForPlayer(playerid,4025,1777.8359,-1773.9062,12.52344,76.971939);";

// Call lines and the map entries they give back.
constexpr wchar_t kScriptObjectCall[] =
    L"tmpobjid = CreateDynamicObject(19376, 1762.23, -2507.65, 12.65, 0.000000, 90.000000, 0.0, "
    L"-1, 32, -1, 50.00, 50.00);";
// The raw strings need the delimiter x because the id ends in (1) and a quote, which would close a
// plain raw string too early. The arguments after the rotation go to dimension (-1) and interior
// (32), the rest of the call is dropped, and numbers keep their spelling, as in 90.000000.
constexpr wchar_t kScriptObjectEntry[] =
    LR"x(    <object id="object (1)" model="19376" interior="32" dimension="-1" posX="1762.23" )x"
    LR"x(posY="-2507.65" posZ="12.65" rotX="0.000000" rotY="90.000000" rotZ="0.0" />)x";
// The first colour, 037, loses its leading zero; the second, -1, is left out, so the entry says
// color="37". The angle 180 becomes rotZ, and rotX and rotY are filled in as 0.
constexpr wchar_t kScriptVehicleCall[] = L"AddStaticVehicleEx(411, 1, 2, 3, 180, 037, -1, 60);";
constexpr wchar_t kScriptVehicleEntry[] =
    LR"x(    <vehicle id="vehicle (1)" model="411" color="37" posX="1" posY="2" posZ="3" rotX="0" )x"
    LR"x(rotY="0" rotZ="180" />)x";

// The order matters: the settings test pairs these ids with its captions by index.
constexpr int kCheckBoxIds[] = {kCheckBox1Id, kCheckBox2Id, kCheckBox3Id};

// A map whose summary is longer than the status line is wide: elements of many names.
std::wstring ManyElementsMap() {
  std::wstring map = kObjectLine;
  // Forty different names, _0 to _39, each met once. The equal counts also let the status test pin
  // how ties are ordered.
  for (int i = 0; i < 40; ++i)
    map += L"\r\n<checkpoint_kind_" + std::to_wstring(i) + L" id=\"c\" />";
  return map;
}

// Joins with CR LF and puts no break after the last line. An empty last item therefore gives a
// final break, but an empty first item disappears, since the break is added only once there is
// some text.
std::wstring Lines(std::initializer_list<std::wstring_view> lines) {
  std::wstring text;
  for (const std::wstring_view line : lines) {
    if (!text.empty()) text += L"\r\n";
    text += line;
  }
  return text;
}

// `count` lines of `line`.
std::wstring Repeated(std::wstring_view line, int count) {
  // The first copy is laid down before the loop, so the result has count - 1 breaks and holds one
  // line even for a count of 0.
  std::wstring text(line);
  for (int i = 1; i < count; ++i) (text += L"\r\n") += line;
  return text;
}

// `text` with its model 1337 replaced by `model`.
std::wstring WithModel(std::wstring text, std::wstring_view model) {
  // The text must contain 1337: find would otherwise give npos, and replace would throw
  // std::out_of_range.
  return text.replace(text.find(L"1337"), 4, model);
}

// Lets the program's own loop step handle whatever is queued, input included, until nothing more
// arrives. A quit posted by a window of an earlier test is dropped.
void Pump(HWND window) {
  // Returns after five empty looks in a row, 10 ms apart, and any message starts the count again.
  // So about 50 ms of quiet end it, while a timer that keeps firing faster than that would hold it
  // here for good.
  for (int idle = 0; idle < 5;) {
    MSG message{};
    // The null window filter takes messages for every window of this thread, and thread messages
    // that belong to none.
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ++idle;
      Sleep(10);
      continue;
    }
    idle = 0;
    if (message.message != WM_QUIT) ProcessMessage(window, message);
  }
}

// Real key presses, as the keyboard gives them: `keys` pressed in order, released in reverse.
void PressKeys(std::initializer_list<WORD> keys) {
  // For Shift+Tab the batch is Shift down, Tab down, Tab up, Shift up. It goes out in one
  // SendInput call so that no other input can come between. The keys go to the foreground window,
  // which SetUp makes the form, and are handled once the caller pumps.
  std::vector<INPUT> inputs;
  for (const WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  // A failed ASSERT here leaves this helper but not the test that called it.
  ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
            inputs.size());
}

// The mouse's input at `at` in the client area of `control`, with no button or move yet.
INPUT MouseAt(HWND control, POINT at) {
  // With a null control there is nothing to convert and the point stays as given, which is how
  // MoveMouse(nullptr, {0, 0}) reaches the corner of the screen.
  ClientToScreen(control, &at);
  // Absolute places run from 0 to 65535 across the screen; rounded up, so that they map back to
  // the same pixel.
  const auto absolute = [](LONG pixel, int metric) {
    const LONG size = GetSystemMetrics(metric);
    // On a screen 1920 wide, pixel 100 gives 3414, which maps back to 3414 * 1920 / 65536 = 100.
    // Rounded down it would be 3413, which maps back to 99. The product fits a 32-bit LONG for
    // pixels below 32768.
    return (pixel * 65536 + size - 1) / size;
  };
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = absolute(at.x, SM_CXSCREEN);
  input.mi.dy = absolute(at.y, SM_CYSCREEN);
  input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
  return input;
}

// The pointer moved by the mouse to `at` in the client area of `control`.
void MoveMouse(HWND control, POINT at) {
  INPUT input = MouseAt(control, at);
  input.mi.dwFlags |= MOUSEEVENTF_MOVE;
  ASSERT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u);
}

// A real click of the left button, as the mouse gives it, at `at` in the client area of
// `control`. The pointer then leaves the window for the screen's corner: a control under it would
// watch it with a timer, so that the program's loop would never be idle.
void ClickWithMouse(HWND control, POINT at) {
  INPUT inputs[4] = {};
  // All four start at the target, and the last is then sent to 0, 0 instead. The first must be a
  // move, because the press and the release take place wherever the pointer already stands.
  for (INPUT& input : inputs) input = MouseAt(control, at);
  inputs[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
  inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  inputs[3].mi.dwFlags |= MOUSEEVENTF_MOVE;
  inputs[3].mi.dx = 0;
  inputs[3].mi.dy = 0;
  // The click is only queued at this point; the caller has to pump messages before it looks at the
  // result.
  ASSERT_EQ(SendInput(static_cast<UINT>(std::size(inputs)), inputs, sizeof(INPUT)),
            std::size(inputs));
}

std::pair<DWORD, DWORD> Selection(HWND pane) {
  DWORD start = 0;
  DWORD end = 0;
  // The ends come back through pointers because the packed return value has just 16 bits for each.
  // They count UTF-16 units, a line break being two, and the end is one past the last selected
  // unit.
  SendMessageW(pane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The system's cursors are shared, so repeated loads give the same handle. That lets tests compare
// it with GetCursor(), and it must not be destroyed.
HCURSOR WaitCursor() { return LoadCursorW(nullptr, IDC_WAIT); }

// The width of `text` in the font of `control`.
int TextWidthIn(HWND control, const std::wstring& text) {
  // A fresh device context has the system font selected, so the control's own font has to go in
  // before measuring, and the old one goes back before the context is released.
  const HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

// The tooltip window that `window` shows over its controls.
HWND TipOf(HWND window) {
  struct Search {
    HWND owner;
    HWND found;
  } search{window, nullptr};
  // A tooltip is a top-level window owned by the form, not a child of it, so it is sought among
  // the windows of the thread. The lambda captures nothing, as a Win32 callback must, and gets its
  // state through the LPARAM. FALSE stops at the first match; with no match the result is null.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND candidate, LPARAM data) {
        auto* s = reinterpret_cast<Search*>(data);
        if (GetWindow(candidate, GW_OWNER) == s->owner && ClassOf(candidate) == TOOLTIPS_CLASSW) {
          s->found = candidate;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The text of the tooltip that `window` shows over its control `tool`.
std::wstring TipText(HWND window, HWND tool) {
  const HWND tip = TipOf(window);
  // A marker rather than an empty string, so that a missing tooltip window is not mistaken for a
  // tooltip without text.
  if (tip == nullptr) return L"<no tooltip>";
  std::wstring text(4096, L'\0');
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  // The tooltip control finds a tool by owner window and id together; here the id is the handle of
  // the control itself.
  info.hwnd = window;
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = text.data();
  SendMessageW(tip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&info));
  // Cuts the 4096-character buffer down to the text that was written, up to its first NUL.
  text.resize(std::wcslen(text.c_str()));
  return text;
}

// What a box or dialog showed before the test closed it.
struct BoxSeen {
  // Stays false when no box came, so tests assert it before they trust the other fields, and some
  // check that it is still false.
  bool shown = false;
  std::wstring title;
  std::wstring text;
  bool icon = false;
  int buttons = 0;
  RECT rect{};
  HCURSOR cursor = nullptr;
};

// Watches for the next box or dialog of this thread. Once it shows and waits for the user, notes
// what it shows and hands it to `on_show`, which by default presses its OK button.
class BoxWatcher {
 public:
  // Create the watcher before the action that opens the box, for that action does not return until
  // the box is closed. Have just one at a time: a second would take over current_, and the end of
  // either would clear it.
  explicit BoxWatcher(std::function<void(HWND)> on_show = PressOk)
      : on_show_(std::move(on_show)),
        hook_(SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId())) {
    current_ = this;
  }
  // Hook and timer both go before the object does, and current_ is cleared, so that a late
  // callback finds no watcher rather than a dead one.
  ~BoxWatcher() {
    UnhookWindowsHookEx(hook_);
    if (timer_ != 0) KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  // Posted, not sent, so that Note finishes and the timer callback returns before the box begins
  // to close.
  static void PressOk(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

  BoxSeen seen;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    const auto box = reinterpret_cast<HWND>(wparam);
    // Takes the first window of the dialog class to be activated. box_ is not reset afterwards, so
    // one watcher handles one box and later ones pass unnoticed.
    if (code == HCBT_ACTIVATE && current_ != nullptr && current_->box_ == nullptr &&
        ClassOf(box) == L"#32770") {
      current_->box_ = box;
      // The box's own message loop runs the timer.
      current_->timer_ = SetTimer(nullptr, 0, 100, Look);
    }
    // The result of the next hook is passed on, since a nonzero value from this hook would forbid
    // the activation.
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static void CALLBACK Look(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer would go on repeating, and on_show may take a while, so it is stopped before
    // anything else.
    KillTimer(nullptr, timer);
    // A timer message already in the queue can outlive its watcher, or arrive under a later one.
    // The id tells whether it belongs to the present watcher.
    if (current_ == nullptr || current_->timer_ != timer) return;
    current_->timer_ = 0;
    current_->Note(current_->box_);
  }

  void Note(HWND box) {
    seen.shown = true;
    seen.title = WindowText(box);
    seen.text = WindowText(GetDlgItem(box, 0xFFFF));  // a message box's text
    GetWindowRect(box, &seen.rect);
    seen.cursor = GetCursor();
    // Walks the direct children and skips hidden ones, so the button count is of what the user
    // sees. A static control counts as an icon only if it has the icon style and really holds an
    // image.
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      if (ClassOf(child) == L"Button") ++seen.buttons;
      const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
      if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON &&
          SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        seen.icon = true;
      }
    }
    on_show_(box);
  }

  // Static because neither hook nor timer callbacks carry a pointer of the caller's; this is how
  // they reach the object.
  static inline BoxWatcher* current_ = nullptr;
  std::function<void(HWND)> on_show_;
  HHOOK hook_;
  HWND box_ = nullptr;
  UINT_PTR timer_ = 0;
};

// Answers at once in place of the two boxes it overrides, so tests need no watcher for them. For
// the file dialog it keeps the settings of the last call and a count of calls, while messages pile
// up until a test clears them.
class StubDialogs final : public TUserDialogs {
 public:
  std::optional<std::wstring> ChooseFile(HWND shown_over, const TOpenDialog& dialog) override {
    ++shows;
    owner = shown_over;
    filter = dialog.filter;
    filter_index = dialog.filter_index;
    title = dialog.title;
    return answer;
  }
  void ShowMessage(HWND, const std::wstring& text) override {
    messages.push_back(text);
    // The pointer at the moment of the call, to show whether the handler had already dropped its
    // busy pointer.
    message_cursor = GetCursor();
  }
  // The error box stays the real one.

  std::optional<std::wstring> answer;  // the user's choice; nothing is a cancel
  int shows = 0;
  HWND owner = nullptr;
  std::wstring filter;
  int filter_index = 0;
  std::wstring title;
  std::vector<std::wstring> messages;
  HCURSOR message_cursor = nullptr;
};

// Notes the pointer each time a pane is given text, which happens only inside the handlers.
LRESULT CALLBACK CursorNoting(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                              DWORD_PTR seen) {
  // These two messages are the ways a pane's text is set here. A test's own SetText is noted as
  // well, so tests clear the list after it. The list must outlive the subclass, which holds a bare
  // pointer to it.
  if (message == WM_SETTEXT || message == EM_REPLACESEL) {
    reinterpret_cast<std::vector<HCURSOR>*>(seen)->push_back(GetCursor());
  }
  return DefSubclassProc(pane, message, wparam, lparam);
}

// Each test gets a folder of its own and a freshly built, visible window whose file dialog and
// plain message box are stubs. The error box stays real, so a test that provokes one needs a
// BoxWatcher.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs that run side by side apart, and the serial does so for
    // the tests within one run.
    dir_ = fs::path(temp) / (L"vtc-window-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++serial));
    fs::create_directories(dir_);

    auto dialogs = std::make_unique<StubDialogs>();
    // The bare pointer is taken before ownership moves to the form, and it is good only as long as
    // that form lives.
    dialogs_ = dialogs.get();
    form_.emplace(std::move(dialogs));
    ShowWindow(Handle(), SW_SHOW);
    // Simulated keys go to the foreground window, so without this the key tests would type
    // elsewhere.
    SetForegroundWindow(Handle());
    Pump(Handle());
  }

  void TearDown() override {
    form_.reset();
    // Clears what the destroyed window left in the queue of the thread, a quit included, before
    // the next test opens its own.
    Pump(nullptr);
    // With an error code remove_all does not throw, so a file that cannot be deleted does not fail
    // the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  HWND Handle() const { return form_->Handle(); }
  HWND Control(int id) const { return GetDlgItem(Handle(), id); }
  std::wstring Text(int id) const { return WindowText(Control(id)); }
  void SetText(int id, const std::wstring& text) { SetWindowTextW(Control(id), text.c_str()); }
  void Click(int id) {
    // Sent, so the handler has run to its end when this returns, including any box it shows. A
    // watcher for that box must exist by then.
    SendMessageW(Control(id), BM_CLICK, 0, 0);
    Pump(Handle());
  }
  // Clicks the mark of check box `id` with the mouse, through the program's message loop.
  void ClickBox(int id) {
    RECT box{};
    GetClientRect(Control(id), &box);
    // The mark sits at the left end of the box, centred in its height. Half the height is used
    // both across and down: in a box 20 high the click lands at 10, 10.
    ClickWithMouse(Control(id), {box.bottom / 2, box.bottom / 2});
    Pump(Handle());
  }
  bool Ticked(int id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

  std::wstring WriteMap(const std::wstring& name, std::string_view bytes) {
    const std::wstring path = (dir_ / name).wstring();
    // The bytes are written as given, line breaks and NULs untouched, and a file of the same name
    // is replaced. The handle is closed before the path is returned, so the form can open the
    // file.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    EXPECT_EQ(written, bytes.size());
    return path;
  }

  // Clicks button `id` with the mouse, through the program's message loop.
  void ClickWithMouseOn(int id) {
    // The point is in pixels and does not scale with the display, so the button has to be larger
    // than 20 each way at any setting used.
    ClickWithMouse(Control(id), {20, 20});
    Pump(Handle());
  }

  fs::path dir_;
  std::optional<TForm1> form_;
  StubDialogs* dialogs_ = nullptr;  // owned by the form
};

// The dots per inch the display is set to for this run.
UINT ExpectedDpi() {
  const char* dpi = std::getenv("VTC_EXPECT_DPI");
  // Without the variable the run is taken to be at 96. Text that is not a number would give 0.
  return dpi != nullptr ? static_cast<UINT>(std::atoi(dpi)) : 96;
}

// `pixels` at 96 dots per inch, at `dpi`.
int Scaled(int pixels, UINT dpi = ExpectedDpi()) {
  // Halves round away from zero: at 144, 11 becomes 16.5 and then 17, and a font height of -11
  // becomes -17.
  return static_cast<int>(std::lround(pixels * static_cast<double>(dpi) / 96.0));
}

RECT PlaceInClient(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // A RECT is laid out as two points, so both corners are converted in one call. The null source
  // window stands for the screen.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font;
}

// Everything the design places and sizes, scaled to the display's dots per inch.
void ExpectLaidOutFor(HWND window, UINT dpi) {
  SCOPED_TRACE(dpi);
  EXPECT_EQ(DpiOf(window), dpi);
  const auto scaled = [dpi](int pixels) { return Scaled(pixels, dpi); };
  // The client area is the design's, whose frame is that of 96 dots per inch, scaled.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // The outer rectangle of an empty one is the frame alone. It is taken off the design's size
  // first and the rest is scaled, because the frame of a window does not grow in step with its
  // client area.
  const RECT frame_96 = OuterRect({}, style, ex_style, 96);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, scaled(window::kWindowRect.width - (frame_96.right - frame_96.left)));
  EXPECT_EQ(client.bottom, scaled(window::kWindowRect.height - (frame_96.bottom - frame_96.top)));

  const struct {
    int id;
    window::Rect rect;
    LONG weight;
  } controls[] = {{kMemo1Id, window::kMemo1Rect, FW_NORMAL},
                  {kMemo2Id, window::kMemo2Rect, FW_NORMAL},
                  {kButton1Id, window::kButton1Rect, FW_BOLD},
                  {kButton3Id, window::kButton3Rect, FW_BOLD},
                  {kButton2Id, window::kButton2Rect, FW_BOLD},
                  {kCheckBox1Id, window::kCheckBox1Rect, FW_NORMAL},
                  {kCheckBox2Id, window::kCheckBox2Rect, FW_NORMAL},
                  {kCheckBox3Id, window::kCheckBox3Rect, FW_NORMAL},
                  {kLabel1Id, window::kLabel1Rect, FW_NORMAL}};
  for (const auto& expected : controls) {
    SCOPED_TRACE(expected.id);
    const HWND control = GetDlgItem(window, expected.id);
    const int left = scaled(expected.rect.left);
    const int top = scaled(expected.rect.top);
    // Left and width are rounded separately and then added. At 144 a left of 1 and a width of 1
    // give 2 + 2 = 4, whereas rounding their sum would give 3.
    EXPECT_EQ(PlaceInClient(control), (RECT{left, top, left + scaled(expected.rect.width),
                                            top + scaled(expected.rect.height)}));
    EXPECT_LE(top + scaled(expected.rect.height), client.bottom);
    const LOGFONTW font = FontOf(control);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    // A negative height sets the size of the characters themselves, without the font's internal
    // leading.
    EXPECT_EQ(font.lfHeight, scaled(-11));
    EXPECT_EQ(font.lfWeight, expected.weight);
  }

  // Each caption fits inside its button's frame.
  for (const int id : {kButton1Id, kButton2Id}) {
    const HWND button = GetDlgItem(window, id);
    const HDC dc = GetDC(button);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
    const std::wstring caption = WindowText(button);
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    RECT inside{};
    GetClientRect(button, &inside);
    // Four pixels on each side at 96, scaled, are kept free for the frame.
    const int margin = 2 * scaled(4);
    EXPECT_LE(size.cx + margin, inside.right) << id;
    EXPECT_LE(size.cy + margin, inside.bottom) << id;
  }
  // The convert-back caption is too wide for one line: it takes two, broken at its blank, each
  // whole inside the button's frame.
  {
    const HWND button = GetDlgItem(window, kButton3Id);
    const HDC dc = GetDC(button);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
    const std::wstring caption = WindowText(button);
    RECT inside{};
    GetClientRect(button, &inside);
    const int margin = 2 * scaled(4);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE one_line{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &one_line);
    // A word wider than the room widens the rectangle rather than being broken.
    RECT text{0, 0, inside.right - margin, 0};
    // With DT_CALCRECT nothing is drawn: the call returns the height the wrapped text needs and
    // adjusts the rectangle to its width.
    const int height =
        DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    // Shows that the caption truly needs its second line; the next check then pins exactly two
    // lines, and the last two that both fit inside the frame.
    EXPECT_GT(one_line.cx + margin, inside.right);
    EXPECT_EQ(height, 2 * metrics.tmHeight);
    EXPECT_LE(text.right - text.left + margin, inside.right);
    EXPECT_LE(height + margin, inside.bottom);
  }
  // The status line holds a line of its font.
  {
    const HWND status = GetDlgItem(window, kLabel1Id);
    const HDC dc = GetDC(status);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(status, dc);
    RECT inside{};
    GetClientRect(status, &inside);
    EXPECT_LE(metrics.tmHeight, inside.bottom);
  }
  // And inside each check box, beside its mark.
  for (const int id : kCheckBoxIds) {
    const HWND box = GetDlgItem(window, id);
    const HDC dc = GetDC(box);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    const std::wstring caption = WindowText(box);
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    RECT inside{};
    GetClientRect(box, &inside);
    // The mark takes 13 pixels and the gap after it 4 at 96. They are scaled as one sum: at 144,
    // 17 becomes 25.5 and then 26.
    EXPECT_LE(scaled(13 + 4) + size.cx, inside.right) << id;
    EXPECT_LE(size.cy, inside.bottom) << id;
  }
}

TEST_F(WindowTest, layout_scaledFromDesignToTheDisplay) {
  const UINT dpi = ExpectedDpi();
  ExpectLaidOutFor(Handle(), dpi);
  RECT outer{};
  GetWindowRect(Handle(), &outer);
  EXPECT_EQ(outer.left, Scaled(307));
  EXPECT_EQ(outer.top, Scaled(114));
  // The outer size can be compared with the design only at 96, where the frame is the design's
  // own. At other settings the client area was checked above.
  if (dpi == 96) {
    EXPECT_EQ(outer, (RECT{307, 114, 307 + 898, 114 + 590}));
  }
}

TEST_F(WindowTest, layout_followsAMoveToAMonitorOfOtherScaling) {
  // The status line needs a text too long for it before the scaling changes, or there would be
  // nothing to cut anew. The whole text is read from the tooltip, which keeps it uncut.
  SetText(kMemo1Id, ManyElementsMap());
  Click(kButton1Id);
  const std::wstring whole = TipText(Handle(), Control(kLabel1Id));
  // The scalings go up, down and up again, each starting from the result of the one before, so
  // sizes worked out from the current ones instead of the design would drift and show.
  for (const UINT dpi : {144u, 96u, 192u}) {
    // Any place and size the system suggests is taken, if it fits the screen.
    const RECT suggested{100, 50, 100 + Scaled(600, dpi), 50 + Scaled(400, dpi)};
    // The new scaling is in both halves of the WPARAM and the suggested rectangle is passed by
    // address. Because the message is sent, the rectangle is still alive while the handler reads
    // it.
    SendMessageW(Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT outer{};
    GetWindowRect(Handle(), &outer);
    EXPECT_EQ(outer, suggested);
    // The window's own DPI stays the display's; only the controls and fonts are checked.
    const auto scaled = [dpi](int pixels) { return Scaled(pixels, dpi); };
    // Here the sum is rounded, not its parts. At 144 the two agree unless left and width are both
    // odd; at 96 and 192 no rounding takes place.
    EXPECT_EQ(PlaceInClient(Control(kMemo2Id)).right,
              scaled(window::kMemo2Rect.left + window::kMemo2Rect.width));
    EXPECT_EQ(PlaceInClient(Control(kButton1Id)).bottom,
              scaled(window::kButton1Rect.top + window::kButton1Rect.height));
    EXPECT_EQ(FontOf(Control(kMemo1Id)).lfHeight, scaled(-11));
    EXPECT_EQ(FontOf(Control(kButton2Id)).lfHeight, scaled(-11));
    EXPECT_EQ(PlaceInClient(Control(kCheckBox3Id)).top, scaled(window::kCheckBox3Rect.top));
    EXPECT_EQ(FontOf(Control(kCheckBox3Id)).lfHeight, scaled(-11));
    EXPECT_EQ(PlaceInClient(Control(kButton3Id)).right, PlaceInClient(Control(kMemo2Id)).right);
    EXPECT_EQ(FontOf(Control(kButton3Id)).lfHeight, scaled(-11));
    // The status line is cut anew for its width and font.
    const RECT status = PlaceInClient(Control(kLabel1Id));
    EXPECT_EQ(status.top, scaled(window::kLabel1Rect.top));
    EXPECT_EQ(status.right, PlaceInClient(Control(kMemo2Id)).right);
    EXPECT_EQ(FontOf(Control(kLabel1Id)).lfHeight, scaled(-11));
    const std::wstring shown = Text(kLabel1Id);
    EXPECT_EQ(shown.back(), L'…');
    // rfind from position 0 asks whether the whole text starts with what is shown, less its
    // ellipsis.
    EXPECT_EQ(whole.rfind(shown.substr(0, shown.size() - 1), 0), 0u);
    EXPECT_LE(TextWidthIn(Control(kLabel1Id), shown), status.right - status.left);
    // Fitting alone would also pass for a line cut far too short; the text has to fill more than
    // nine tenths of the width.
    EXPECT_GT(TextWidthIn(Control(kLabel1Id), shown), (status.right - status.left) * 9 / 10);
  }
}

TEST_F(WindowTest, settings_asDesigned) {
  EXPECT_EQ(WindowText(Handle()), L"Vornic-Telmar converter");
  EXPECT_EQ(ClassOf(Handle()), L"TForm1");
  // A window class names a system colour as its background by the index plus one, not by a brush
  // handle.
  EXPECT_EQ(GetClassLongPtrW(Handle(), GCLP_HBRBACKGROUND), ULONG_PTR{COLOR_BTNFACE + 1});
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE));
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));  // resizable

  for (const int id : {kMemo1Id, kMemo2Id}) {
    const HWND pane = Control(id);
    EXPECT_EQ(ClassOf(pane), L"Edit");
    const auto pane_style = static_cast<DWORD>(GetWindowLongPtrW(pane, GWL_STYLE));
    const DWORD wanted = WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL | WS_TABSTOP;
    EXPECT_EQ(pane_style & wanted, wanted) << id;  // no wrapping: it scrolls sideways
    EXPECT_EQ(pane_style & ES_READONLY, 0u) << id;
    EXPECT_TRUE(Text(id).empty());
    // Far beyond the default 30,000 characters.
    EXPECT_GE(static_cast<DWORD>(SendMessageW(pane, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
  }
  EXPECT_EQ(ClassOf(Control(kButton1Id)), L"Button");
  EXPECT_EQ(Text(kButton1Id), L"Конвертировать");
  EXPECT_EQ(Text(kButton2Id), L"Импорт из файла");
  EXPECT_EQ(ClassOf(Control(kButton3Id)), L"Button");
  EXPECT_EQ(Text(kButton3Id), L"Конвертировать обратно");
  const auto back_style = static_cast<DWORD>(GetWindowLongPtrW(Control(kButton3Id), GWL_STYLE));
  EXPECT_EQ(back_style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
  EXPECT_NE(back_style & BS_MULTILINE, 0u);
  // The status line: read-only text, empty, outside the tab order.
  EXPECT_EQ(ClassOf(Control(kLabel1Id)), L"Static");
  EXPECT_EQ(GetWindowLongPtrW(Control(kLabel1Id), GWL_STYLE) & WS_TABSTOP, 0);
  EXPECT_EQ(Text(kLabel1Id), L"");
  EXPECT_EQ(TipText(Handle(), Control(kLabel1Id)), L"");
  const std::wstring_view captions[] = {L"Удалённые здания", L"Мир и интерьер", L"Цвета машин"};
  for (std::size_t i = 0; i < std::size(kCheckBoxIds); ++i) {
    const int id = kCheckBoxIds[i];
    EXPECT_EQ(ClassOf(Control(id)), L"Button");
    const auto box_style = static_cast<DWORD>(GetWindowLongPtrW(Control(id), GWL_STYLE));
    EXPECT_EQ(box_style & BS_TYPEMASK, static_cast<DWORD>(BS_AUTOCHECKBOX)) << id;
    EXPECT_NE(box_style & WS_TABSTOP, 0u) << id;
    EXPECT_EQ(Text(id), captions[i]);
    EXPECT_FALSE(Ticked(id)) << id;
  }

  // The program's own icon, large and small, rather than the system's blank one.
  const auto large = reinterpret_cast<HICON>(GetClassLongPtrW(Handle(), GCLP_HICON));
  const auto small = reinterpret_cast<HICON>(GetClassLongPtrW(Handle(), GCLP_HICONSM));
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  // Loading the system's icon again gives the same shared handle, so comparing handles is enough
  // to tell the two apart.
  EXPECT_NE(large, LoadIconW(nullptr, IDI_APPLICATION));
  const struct {
    HICON icon;
    int size;
  } icons[] = {{large, GetSystemMetrics(SM_CXICON)}, {small, GetSystemMetrics(SM_CXSMICON)}};
  for (const auto& expected : icons) {
    ICONINFO info{};
    // GetIconInfo hands out copies of both bitmaps, which the caller has to delete, as done below.
    ASSERT_TRUE(GetIconInfo(expected.icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, expected.size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

TEST_F(WindowTest, tabAndShiftTab_moveThroughControlsInOrder) {
  // The first pane stands at both ends, so the step that wraps from the last control to the first
  // is covered in each direction.
  const int order[] = {kMemo1Id,     kMemo2Id,     kButton1Id,   kButton3Id, kButton2Id,
                       kCheckBox1Id, kCheckBox2Id, kCheckBox3Id, kMemo1Id};
  SetFocus(Control(kMemo1Id));
  for (std::size_t i = 1; i < std::size(order); ++i) {
    PressKeys({VK_TAB});
    Pump(Handle());
    EXPECT_EQ(GetFocus(), Control(order[i])) << i;
  }
  // i is unsigned, so it is tested before it is lowered: the body runs for 7 down to 0, beginning
  // with the step back from the first pane to the last box.
  for (std::size_t i = std::size(order) - 1; i-- > 0;) {
    PressKeys({VK_SHIFT, VK_TAB});
    Pump(Handle());
    EXPECT_EQ(GetFocus(), Control(order[i])) << i;
  }
  EXPECT_TRUE(Text(kMemo1Id).empty());  // no Tab typed into a pane
}

TEST_F(WindowTest, enterAndSpace_pressTheFocusedButton) {
  for (const WORD key : {WORD{VK_RETURN}, WORD{VK_SPACE}}) {
    SetText(kMemo1Id, kObjectLine);
    // The output is emptied for each key, so the call that appears must come from this press and
    // not from the round before.
    SetText(kMemo2Id, L"");
    SetFocus(Control(kButton1Id));

    PressKeys({key});
    Pump(Handle());

    EXPECT_EQ(Text(kMemo2Id), kObjectCall) << key;

    SetText(kMemo2Id, kScriptVehicleCall);
    SetFocus(Control(kButton3Id));
    PressKeys({key});
    Pump(Handle());
    EXPECT_EQ(Text(kMemo1Id), Lines({L"<map>", kScriptVehicleEntry, L"</map>"})) << key;
  }
}

TEST_F(WindowTest, space_ticksAndUnticksTheFocusedBox) {
  for (const int id : kCheckBoxIds) {
    SetFocus(Control(id));
    PressKeys({VK_SPACE});
    Pump(Handle());
    EXPECT_TRUE(Ticked(id)) << id;
    PressKeys({VK_SPACE});
    Pump(Handle());
    EXPECT_FALSE(Ticked(id)) << id;
  }
}

// Select-all is the edit control of common controls version 6, which only the manifest brings.
TEST_F(WindowTest, ctrlA_selectsTheWholeFocusedPane) {
  for (const int id : {kMemo1Id, kMemo2Id}) {
    const std::wstring text = L"first line\r\nsecond line";
    SetText(id, text);
    SetFocus(Control(id));
    // A bare caret at 3, so the selection found later cannot have been there before.
    SendMessageW(Control(id), EM_SETSEL, 3, 3);

    PressKeys({VK_CONTROL, 'A'});
    Pump(Handle());

    // For this text the end is 10 + 2 + 11 = 23, the line break counting as two.
    EXPECT_EQ(Selection(Control(id)), std::make_pair(DWORD{0}, static_cast<DWORD>(text.size())));
    EXPECT_EQ(Text(id), text);  // nothing typed
  }
}

TEST_F(WindowTest, convert_appendsCallLines) {
  // Output gets a break before the new calls only if it lacks one, so "old" with and without a
  // final break end up the same, and no break follows the last call. In the long case the calls
  // alone come to 1000 * 46 + 999 * 2 = 47,998 characters.
  const struct {
    const char* what;
    std::wstring input;
    std::wstring output_before;
    std::wstring output_after;
  } cases[] = {
      {"worked examples, unknown lines skipped",
       Lines({L"<map>", kObjectLine, kVehicleLine, kPickupLine, L"</map>", L""}), L"",
       Lines({kObjectCall, kVehicleCall, kPickupCall})},
      {"below earlier output", kObjectLine, L"old", Lines({L"old", kObjectCall})},
      {"below output that ends in a line break", kObjectLine, L"old\r\n",
       Lines({L"old", kObjectCall})},
      {"empty input changes nothing", L"", L"old", L"old"},
      {"no map lines change nothing", L"<map>\r\n</map>\r\n", L"old", L"old"},
      // An edit control's default limit is 30,000 characters.
      {"more than an edit control takes by default", Repeated(kObjectLine, 1000), L"",
       Repeated(kObjectCall, 1000)},
      {"beyond ASCII and beyond the 16-bit plane", WithModel(kObjectLine, L"13\u00A0Ж\U0001F600"),
       L"", WithModel(kObjectCall, L"13\u00A0Ж\U0001F600")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetText(kMemo1Id, c.input);
    SetText(kMemo2Id, c.output_before);

    Click(kButton1Id);

    EXPECT_EQ(Text(kMemo2Id), c.output_after);
    EXPECT_EQ(Text(kMemo1Id), c.input);
  }
}

// Ticked, converted, unticked, converted again, all with the mouse: each pass takes the boxes as
// they stand.
TEST_F(WindowTest, convert_takesTheOptionsTickedAtThePress) {
  const struct {
    const char* what;
    std::vector<int> ticked;
    std::wstring output;
  } cases[] = {
      {"removed buildings",
       {kCheckBox1Id},
       Lines({kObjectCall, kColouredVehicleCall, kRemovalCall, kLodRemovalCall})},
      {"world and interior", {kCheckBox2Id}, Lines({kObjectWorldCall, kColouredVehicleCall})},
      {"vehicle colours", {kCheckBox3Id}, Lines({kObjectCall, kColouredVehicleColoursCall})},
      {"all three",
       {kCheckBox1Id, kCheckBox2Id, kCheckBox3Id},
       Lines({kObjectWorldCall, kColouredVehicleColoursCall, kRemovalCall, kLodRemovalCall})},
  };
  const std::wstring input = Lines({kObjectLine, kColouredVehicleLine, kRemovalLine});
  // With no box ticked the removal line gives no call at all, so two lines remain of the three.
  const std::wstring plain = Lines({kObjectCall, kColouredVehicleCall});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetText(kMemo1Id, input);
    SetText(kMemo2Id, L"");

    for (const int id : c.ticked) ClickBox(id);
    for (const int id : c.ticked) EXPECT_TRUE(Ticked(id)) << id;
    ClickWithMouse(Control(kButton1Id), {20, 20});
    Pump(Handle());
    EXPECT_EQ(Text(kMemo2Id), c.output);

    // A second click on the same boxes unticks them, which leaves the window ready for the next
    // case.
    for (const int id : c.ticked) ClickBox(id);
    SetText(kMemo2Id, L"");
    ClickWithMouse(Control(kButton1Id), {20, 20});
    Pump(Handle());
    EXPECT_EQ(Text(kMemo2Id), plain);
    EXPECT_EQ(Text(kMemo1Id), input);
  }
}

TEST_F(WindowTest, newWindow_startsWithNoOptionTicked) {
  for (const int id : kCheckBoxIds) SendMessageW(Control(id), BM_SETCHECK, BST_CHECKED, 0);
  form_.reset();
  // This window is built without the stub, and the old stub went with the old form, so dialogs_
  // must not be used from here on.
  form_.emplace();
  for (const int id : kCheckBoxIds) EXPECT_FALSE(Ticked(id)) << id;
}

TEST_F(WindowTest, convertError_showsErrorBoxKeepsPanesSelectsLine) {
  // The bad line stands between two good ones: the first must be converted and the third must not,
  // since the pass stops at the error.
  const std::wstring input = Lines({kObjectLine, kBadPickupLine, kVehicleLine});
  SetText(kMemo1Id, input);
  SetText(kMemo2Id, L"old");
  const HCURSOR before = GetCursor();

  BoxWatcher box;
  Click(kButton1Id);

  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"'weapon' is not a valid integer value.");
  EXPECT_EQ(box.seen.title, L"Vornic-Telmar converter");
  EXPECT_TRUE(box.seen.icon);
  EXPECT_EQ(box.seen.buttons, 1);
  EXPECT_NE(box.seen.cursor, WaitCursor());  // the handler's busy pointer ended before the box
  EXPECT_EQ(GetCursor(), before);
  EXPECT_EQ(Text(kMemo1Id), input);
  EXPECT_EQ(Text(kMemo2Id), Lines({L"old", kObjectCall}));
  // The bad line begins after the first line and the two characters of its break. The selection
  // ends with the text of the line and leaves its own break out.
  const auto start = static_cast<DWORD>(std::wstring_view(kObjectLine).size() + 2);
  EXPECT_EQ(
      Selection(Control(kMemo1Id)),
      std::make_pair(start, start + static_cast<DWORD>(std::wstring_view(kBadPickupLine).size())));
  EXPECT_EQ(GetFocus(), Control(kMemo1Id));

  // The program goes on: a later pass over good input converts as usual.
  SetText(kMemo1Id, kPickupLine);
  Click(kButton1Id);
  EXPECT_EQ(Text(kMemo2Id), Lines({L"old", kObjectCall, kPickupCall}));
}

TEST_F(WindowTest, convertValueError_showsErrorBoxSelectsLine) {
  const std::wstring input = Lines({kObjectLine, kPlantedLine, kVehicleLine});
  SetText(kMemo1Id, input);
  SetText(kMemo2Id, L"");

  BoxWatcher box;
  Click(kButton1Id);

  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"'1);ShutDownServer();//' is not a number.");
  // The refused value must leave no trace in the script, so just the call of the line before it is
  // there.
  EXPECT_EQ(Text(kMemo2Id), kObjectCall);
  const auto start = static_cast<DWORD>(std::wstring_view(kObjectLine).size() + 2);
  EXPECT_EQ(
      Selection(Control(kMemo1Id)),
      std::make_pair(start, start + static_cast<DWORD>(std::wstring_view(kPlantedLine).size())));
}

TEST_F(WindowTest, convertBack_replacesInputWithEntriesAsOneEdit) {
  SetText(kMemo1Id, L"earlier map\r\nof two lines");
  ClickWithMouseOn(kButton1Id);
  // Fills the status line first, so that the later check for an empty one proves that converting
  // back cleared it.
  EXPECT_EQ(Text(kLabel1Id), L"Записано: ничего.");
  // The comment, the blank line and the brace give no entries. Ids are numbered for each kind
  // apart, so object and vehicle are both (1).
  const std::wstring script =
      Lines({L"// the map", kScriptObjectCall, L"", kScriptVehicleCall, L"}"});
  SetText(kMemo2Id, script);

  ClickWithMouseOn(kButton3Id);

  EXPECT_EQ(Text(kMemo1Id), Lines({L"<map>", kScriptObjectEntry, kScriptVehicleEntry, L"</map>"}));
  EXPECT_EQ(Text(kMemo2Id), script);
  EXPECT_EQ(Text(kLabel1Id), L"");
  // The map it replaced is one Ctrl+Z away.
  SetFocus(Control(kMemo1Id));
  // An edit control keeps a single step of undo, and setting its whole text by WM_SETTEXT empties
  // even that. The old map comes back only if the handler replaced everything in one undoable
  // edit.
  PressKeys({VK_CONTROL, 'Z'});
  Pump(Handle());
  EXPECT_EQ(Text(kMemo1Id), L"earlier map\r\nof two lines");

  // A script with no calls still gives a complete, empty map, not an untouched pane.
  SetText(kMemo2Id, L"main() {}");
  ClickWithMouseOn(kButton3Id);
  EXPECT_EQ(Text(kMemo1Id), Lines({L"<map>", L"</map>"}));
}

TEST_F(WindowTest, convertBackError_showsErrorBoxKeepsEntriesSelectsCallStart) {
  // The call runs over two lines and its bad argument is on the second. What gets selected is the
  // line where the call starts.
  const std::wstring failing = L"x = CreateObject(1, 2, 3,";
  const std::wstring script =
      Lines({kScriptVehicleCall, failing, L"  4, 5, 6, angle);", kScriptObjectCall});
  SetText(kMemo1Id, L"earlier map");
  SetText(kMemo2Id, script);

  BoxWatcher box;
  ClickWithMouseOn(kButton3Id);

  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"'angle' is not a number.");
  EXPECT_EQ(box.seen.title, L"Vornic-Telmar converter");
  EXPECT_TRUE(box.seen.icon);
  EXPECT_NE(box.seen.cursor, WaitCursor());
  // The entries before the failing call, with no end of the map: a cut map is not taken for a
  // whole one.
  EXPECT_EQ(Text(kMemo1Id), Lines({L"<map>", kScriptVehicleEntry}));
  EXPECT_EQ(Text(kMemo2Id), script);
  // The vehicle call comes first in the script, so the failing line begins at its length plus two
  // for the break.
  const auto start = static_cast<DWORD>(std::wstring_view(kScriptVehicleCall).size() + 2);
  EXPECT_EQ(Selection(Control(kMemo2Id)),
            std::make_pair(start, start + static_cast<DWORD>(failing.size())));
  EXPECT_EQ(GetFocus(), Control(kMemo2Id));
}

// Each press says what that pass wrote, also when it ended in an error.
TEST_F(WindowTest, status_saysWhatEachConversionWrote) {
  // Names are ordered by count and then by name: checkpoint 2 comes ahead of removeWorldObject 1
  // and spawnpoint 1. Closing tags, the map element and comments are not counted, and in the
  // failing case neither are the bad line and the vehicle after it.
  const struct {
    const char* what;
    std::wstring map;
    bool fails;
    std::wstring status;
  } cases[] = {
      {"calls and elements without one",
       Lines({L"<map>", kObjectLine, LR"(<checkpoint id="c1" type="ring" />)", kVehicleLine,
              LR"(<spawnpoint id="s">)", L"</spawnpoint>", kObjectLine,
              LR"(<checkpoint id="c2" />)", kRemovalLine, L"<!-- a comment -->", L"</map>"}),
       false,
       L"Записано: CreateObject 2, CreateVehicle 1. Без вызова: checkpoint 2, removeWorldObject 1, "
       L"spawnpoint 1."},
      {"nothing", L"<map>\r\n</map>", false, L"Записано: ничего."},
      {"a scale", LR"(<object id="o" model="1" scale="2.5" posX="1" posY="2" posZ="3" />)", false,
       L"Записано: CreateObject 1. Масштаб не перенесён: 1."},
      {"up to an error", Lines({kPickupLine, LR"(<ped id="p" />)", kBadPickupLine, kVehicleLine}),
       true, L"Записано: CreatePickup 1. Без вызова: ped 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A known status is set first, so every case has to replace an old text and none can pass on a
    // line left empty.
    SetText(kMemo1Id, kObjectLine);
    Click(kButton1Id);
    EXPECT_EQ(Text(kLabel1Id), L"Записано: CreateObject 1.");
    SetText(kMemo1Id, c.map);

    BoxWatcher box;
    ClickWithMouseOn(kButton1Id);

    EXPECT_EQ(box.seen.shown, c.fails);
    EXPECT_EQ(Text(kLabel1Id), c.status);
    // A status that fits the line needs no tooltip, so its text is empty.
    EXPECT_EQ(TipText(Handle(), Control(kLabel1Id)), L"");
  }
}

TEST_F(WindowTest, status_tooWide_endsInEllipsisWithWholeTextAsTooltip) {
  SetText(kMemo1Id, ManyElementsMap());

  ClickWithMouseOn(kButton1Id);

  const std::wstring whole = TipText(Handle(), Control(kLabel1Id));
  // Names by count, a tie by name in byte order: _0, _1, _10 … _19, _2, _20 … _9.
  EXPECT_EQ(whole.rfind(L"Записано: CreateObject 1. Без вызова: checkpoint_kind_0 1, "
                        L"checkpoint_kind_1 1, checkpoint_kind_10 1, ",
                        0),
            0u)
      << Utf8(whole);
  EXPECT_TRUE(whole.ends_with(L", checkpoint_kind_9 1.")) << Utf8(whole);
  const std::wstring shown = Text(kLabel1Id);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), L'…');
  EXPECT_EQ(whole.rfind(shown.substr(0, shown.size() - 1), 0), 0u) << Utf8(shown);
  RECT line{};
  GetClientRect(Control(kLabel1Id), &line);
  EXPECT_LE(TextWidthIn(Control(kLabel1Id), shown), line.right);
  EXPECT_GT(TextWidthIn(Control(kLabel1Id), shown), line.right * 9 / 10);

  // The pointer resting on the line shows the tooltip.
  const HWND tip = TipOf(Handle());
  ASSERT_NE(tip, nullptr);
  MoveMouse(Control(kLabel1Id), {line.right / 2, line.bottom / 2});
  // Pump would return after 50 ms of quiet, possibly before the tooltip's delay is over, so this
  // loop polls for up to about five seconds and stops as soon as the tip shows.
  for (int waited = 0; waited < 5000 && !IsWindowVisible(tip); waited += 10) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ProcessMessage(Handle(), message);
    Sleep(10);
  }
  EXPECT_TRUE(IsWindowVisible(tip));
  // The pointer has to leave before Pump, as a control under it keeps a timer running and Pump
  // would not find the queue idle.
  MoveMouse(nullptr, {0, 0});  // to the screen's corner
  Pump(Handle());

  // Converting back empties the line, tooltip and all.
  ClickWithMouseOn(kButton3Id);
  EXPECT_EQ(Text(kLabel1Id), L"");
  EXPECT_EQ(TipText(Handle(), Control(kLabel1Id)), L"");
}

TEST_F(WindowTest, errorBox_showsTheWholeMessageThroughANul) {
  BoxWatcher box;
  // The literal is split because \0 followed by 1 would be read as one octal escape. The s suffix
  // keeps the characters after the NUL, which the box then shows as the visible symbol U+2400.
  form_->ShowError(
      conversion::ConversionError("3\0"
                                  "1"s));
  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"'3\u24001' is not a valid integer value.");
}

TEST_F(WindowTest, handlers_showTheBusyPointerWhileTheyWork) {
  std::vector<HCURSOR> seen;
  for (const int id : {kMemo1Id, kMemo2Id}) {
    SetWindowSubclass(Control(id), CursorNoting, 0, reinterpret_cast<DWORD_PTR>(&seen));
  }
  const HCURSOR before = GetCursor();

  dialogs_->answer = WriteMap(L"map.map", Utf8(kObjectLine));
  Click(kButton2Id);  // import
  // Comparing the whole list checks two things: the pointer was the busy one, and the handler gave
  // text to the panes exactly once.
  EXPECT_EQ(seen, std::vector<HCURSOR>{WaitCursor()});
  EXPECT_EQ(GetCursor(), before);

  seen.clear();
  Click(kButton1Id);  // convert
  EXPECT_EQ(seen, std::vector<HCURSOR>{WaitCursor()});
  EXPECT_EQ(GetCursor(), before);

  SetText(kMemo2Id, kScriptVehicleCall);
  // The SetText just above was noted too, with the normal pointer, so the list is emptied before
  // the press.
  seen.clear();
  Click(kButton3Id);  // convert back
  EXPECT_EQ(seen, std::vector<HCURSOR>{WaitCursor()});
  EXPECT_EQ(GetCursor(), before);

  // The "not found" box shows the normal pointer.
  dialogs_->answer = (dir_ / L"missing.map").wstring();
  Click(kButton2Id);
  ASSERT_EQ(dialogs_->messages.size(), 1u);
  EXPECT_NE(dialogs_->message_cursor, WaitCursor());
  EXPECT_EQ(GetCursor(), before);
  // The list is a local of this test, while the panes live on until TearDown, so the subclass that
  // points to it has to come off first.
  for (const int id : {kMemo1Id, kMemo2Id}) RemoveWindowSubclass(Control(id), CursorNoting, 0);
}

TEST_F(WindowTest, import_replacesInputWithDecodedLines) {
  // All three kinds of line break become CR LF, and a missing final break is not added. Bytes that
  // are not valid UTF-8 throughout are read as Windows-1251 as a whole: in the last case the
  // cut-off final byte turns the letter before it into two characters.
  const struct {
    const char* what;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"LF", "one\ntwo\n\nfour\n", L"one\r\ntwo\r\n\r\nfour\r\n"},
      {"CR LF", "one\r\ntwo\r\n\r\nfour\r\n", L"one\r\ntwo\r\n\r\nfour\r\n"},
      {"lone CR", "one\rtwo\r\rfour\r", L"one\r\ntwo\r\n\r\nfour\r\n"},
      {"mixed, no final break", "one\r\ntwo\rthree\nfour", L"one\r\ntwo\r\nthree\r\nfour"},
      {"empty file", "", L""},
      {"UTF-8 with byte-order mark",
       "\xEF\xBB\xBF"
       "Карты\r\n",
       L"Карты\r\n"},
      // 0x98 is unassigned in Windows-1251; it must still come through as a character.
      {"Windows-1251", "\xCA\xE0\xF0\xF2\xFB \x98\xA0\xB9\r\n", L"Карты \u0098\u00A0№\r\n"},
      {"UTF-8 cut off at the end is Windows-1251", "\xD0\x96\xD0", L"Р–Р"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetText(kMemo1Id, L"earlier text\r\nof two lines");
    SetText(kMemo2Id, L"output");

    // Calls the import directly, past the button and the dialog, and names the pane to fill.
    form_->ImportMapFile(WriteMap(L"map.map", c.bytes), Control(kMemo1Id));

    EXPECT_EQ(Text(kMemo1Id), c.text);
    EXPECT_EQ(Text(kMemo2Id), L"output");
  }
  EXPECT_TRUE(dialogs_->messages.empty());
}

TEST_F(WindowTest, importButton_setsUpDialogTakesCyrillicNamesAndHonoursCancel) {
  dialogs_->answer = WriteMap(L"первая карта.map", "first\n");
  Click(kButton2Id);
  EXPECT_EQ(Text(kMemo1Id), L"first\r\n");

  // An empty answer is a cancel, after which the pane must keep the text of the first import.
  dialogs_->answer.reset();
  Click(kButton2Id);
  EXPECT_EQ(Text(kMemo1Id), L"first\r\n");

  EXPECT_EQ(dialogs_->shows, 2);
  EXPECT_EQ(dialogs_->owner, Handle());
  EXPECT_EQ(dialogs_->title, L"Выбор нужного файла");
  EXPECT_EQ(dialogs_->filter, L"Все файлы (*.*)|*.*|Карты(.map)|*.map");
  // Filters are counted from one, so 2 is the entry for maps and not the one for all files.
  EXPECT_EQ(dialogs_->filter_index, 2);
  EXPECT_TRUE(dialogs_->messages.empty());
}

TEST_F(WindowTest, importNoFile_showsNotFound) {
  // A folder with the name of a map must be treated like a missing file, although its path exists.
  fs::create_directory(dir_ / L"folder.map");
  for (const wchar_t* name : {L"missing.map", L"folder.map"}) {
    SetText(kMemo1Id, L"kept");
    dialogs_->messages.clear();
    dialogs_->answer = (dir_ / name).wstring();

    Click(kButton2Id);

    EXPECT_EQ(dialogs_->messages, std::vector<std::wstring>{L"Файл не найден!"}) << name;
    EXPECT_EQ(Text(kMemo1Id), L"kept") << name;
  }
}

TEST_F(WindowTest, importUnreadable_showsErrorBoxKeepsPane) {
  const std::wstring locked = WriteMap(L"locked.map", "text\n");
  // The s suffix keeps the NUL and what follows it; as a plain C string the text would end after
  // its first letter.
  const std::wstring with_nul = WriteMap(L"holds-nul.map", "a\0b\n"s);
  // Another program holds the file open and shares it with no one.
  const HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const struct {
    std::wstring path;
    std::wstring message;
  } cases[] = {
      {locked, Wide(window::ErrorBoxText(window::CannotOpenMessage(
                   Utf8(locked), SystemErrorText(ERROR_SHARING_VIOLATION))))},
      {with_nul,
       L"The file \"" + with_nul + L"\" holds a NUL character, which a pane cannot hold."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    SetText(kMemo1Id, L"kept");
    dialogs_->answer = c.path;

    BoxWatcher box;
    Click(kButton2Id);

    ASSERT_TRUE(box.seen.shown);
    EXPECT_EQ(box.seen.text, c.message);
    EXPECT_TRUE(box.seen.icon);
    EXPECT_NE(box.seen.cursor, WaitCursor());
    EXPECT_EQ(Text(kMemo1Id), L"kept");
  }
  // Released before TearDown, which could not delete the file while it is held open.
  CloseHandle(holder);
  EXPECT_TRUE(dialogs_->messages.empty());
}

TEST_F(WindowTest, importADeviceName_showsErrorBoxKeepsPane) {
  SetText(kMemo1Id, L"kept");
  dialogs_->answer = (dir_ / L"nul.map").wstring();  // the NUL device, in any folder

  BoxWatcher box;
  Click(kButton2Id);

  ASSERT_TRUE(box.seen.shown);
  // Only the start is compared, so the test does not depend on the reason that follows it.
  EXPECT_EQ(box.seen.text.rfind(L"Cannot open file \"", 0), 0u) << Utf8(box.seen.text);
  EXPECT_EQ(Text(kMemo1Id), L"kept");
}

// Builds what the shell posts when files are dropped on a window.
HGLOBAL DroppedFiles(const std::vector<std::wstring>& paths) {
  std::size_t characters = 1;  // the list ends in an empty name
  for (const std::wstring& path : paths) characters += path.size() + 1;
  // GHND fills the block with zeros, so the NUL after each name and the empty name at the end are
  // already there. For "ab" and "c" the list takes 1 + 3 + 2 = 6 characters.
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // The offset of the list of names, counted in bytes from the start of the block; here it follows
  // the header directly.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* name = reinterpret_cast<wchar_t*>(drop + 1);
  for (const std::wstring& path : paths) {
    path.copy(name, path.size());
    name += path.size() + 1;
  }
  GlobalUnlock(memory);
  // Not freed by the tests: by the shell's convention the block goes to whoever handles
  // WM_DROPFILES.
  return memory;
}

TEST_F(WindowTest, drop_importsOneFile) {
  const std::wstring first = WriteMap(L"dropped.map", "dropped\n");
  const std::wstring second = WriteMap(L"other.map", "other\n");
  SetText(kMemo1Id, L"earlier");

  PostMessageW(Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DroppedFiles({first, second})), 0);
  Pump(Handle());
  EXPECT_EQ(Text(kMemo1Id), L"earlier");  // which of two would be a guess

  PostMessageW(Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DroppedFiles({first})), 0);
  Pump(Handle());
  EXPECT_EQ(Text(kMemo1Id), L"dropped\r\n");
}

TEST_F(WindowTest, close_endsTheLoopWithStatusZeroWithoutAQuestion) {
  SetText(kMemo1Id, L"unsaved");
  BoxWatcher box;
  // Should closing not end the loop, this does, with a status of its own.
  const UINT_PTR guard =
      SetTimer(nullptr, 0, 10'000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
  PostMessageW(Handle(), WM_CLOSE, 0, 0);

  EXPECT_EQ(RunMessageLoop(Handle()), 0);
  KillTimer(nullptr, guard);
  EXPECT_FALSE(box.seen.shown);
  // The form object still exists here, but it must no longer hold the handle of the destroyed
  // window.
  EXPECT_EQ(Handle(), nullptr);
}

TEST_F(WindowTest, notFoundBox_plainAndCentredOnTheScreen) {
  BoxWatcher box;
  // Uses the real class rather than the stub. The call blocks until the watcher presses OK.
  TUserDialogs().ShowMessage(Handle(), L"Файл не найден!");

  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"Файл не найден!");
  EXPECT_EQ(box.seen.title, L"Vornic-Telmar converter");
  EXPECT_FALSE(box.seen.icon);
  EXPECT_EQ(box.seen.buttons, 1);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // Compares centres with two pixels of leeway, since halving odd sizes rounds. The middle meant
  // is that of the work area, without the taskbar.
  EXPECT_NEAR((box.seen.rect.left + box.seen.rect.right) / 2, (work.left + work.right) / 2, 2);
  EXPECT_NEAR((box.seen.rect.top + box.seen.rect.bottom) / 2, (work.top + work.bottom) / 2, 2);
}

TEST_F(WindowTest, openDialog_setUpAsDesignedLetsAMissingNameThrough) {
  // The filter combo box, the read-only check box and the name field of the system's dialog.
  constexpr int kFilterList = 0x470;
  constexpr int kReadOnly = 0x410;
  constexpr int kNameField = 0x47C;
  constexpr int kNameEdit = 0x480;
  const std::wstring missing = (dir_ / L"новая.map").wstring();
  std::wstring filter_shown;
  // Starts as true, so the check at the end fails unless the callback has really looked.
  bool read_only_shown = true;
  BoxWatcher dialog([&](HWND shown) {
    const HWND filters = GetDlgItem(shown, kFilterList);
    const auto selected = static_cast<WPARAM>(SendMessageW(filters, CB_GETCURSEL, 0, 0));
    // If the combo box or a selection is missing, the reply is -1, which as a size would be
    // enormous; it is held at 0.
    filter_shown.resize(static_cast<std::size_t>(
        std::max<LRESULT>(0, SendMessageW(filters, CB_GETLBTEXTLEN, selected, 0))));
    SendMessageW(filters, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(filter_shown.data()));
    const HWND read_only = GetDlgItem(shown, kReadOnly);
    read_only_shown = read_only != nullptr && IsWindowVisible(read_only);
    // The name goes to both ids because the field may be either control; setting text on an id the
    // dialog lacks does nothing.
    SetDlgItemTextW(shown, kNameField, missing.c_str());
    SetDlgItemTextW(shown, kNameEdit, missing.c_str());
    PostMessageW(shown, WM_COMMAND, IDOK, 0);
  });
  TOpenDialog settings;
  settings.filter = Wide(window::kOpenFilter);
  settings.filter_index = window::kOpenFilterIndex;
  settings.title = Wide(window::kOpenTitle);

  // The callback above runs during this call, so the locals it captured by reference are still
  // alive. The file named does not exist, and its path has to come back all the same.
  const std::optional<std::wstring> chosen = settings.Execute(Handle());

  ASSERT_TRUE(dialog.seen.shown);
  EXPECT_EQ(dialog.seen.title, L"Выбор нужного файла");
  EXPECT_EQ(filter_shown, L"Карты(.map)");
  EXPECT_FALSE(read_only_shown);
  EXPECT_EQ(chosen, missing);
}

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  // The program is looked for in the folder of the running test, so the two must be built into the
  // same place.
  return (fs::path(path).parent_path() / L"vornic-telmar-converter.exe").wstring();
}

TEST(ProgramFile, carriesVersionRecordManifestAndIcon) {
  const std::wstring program = ProgramPath();
  // The size is 0 when the file is missing or has no version record, which the next check turns
  // into a clear stop.
  std::vector<BYTE> record(GetFileVersionInfoSizeW(program.c_str(), nullptr));
  ASSERT_FALSE(record.empty());
  ASSERT_TRUE(
      GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(record.size()), record.data()));
  // The pointers returned lead into the record and are valid only while it lives.
  const auto query = [&record](const wchar_t* what) -> std::pair<void*, UINT> {
    void* value = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(record.data(), what, &value, &size)) return {nullptr, 0};
    return {value, size};
  };
  const auto* fixed = static_cast<VS_FIXEDFILEINFO*>(query(L"\\").first);
  ASSERT_NE(fixed, nullptr);
  // MAKELONG takes the low word first, so (1, 0) is 0.1 and (5, 0) is 0.5, together 0.1.0.5. The
  // numeric product version is the same, although its text below is 1.0.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(5, 0));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(5, 0));
  const auto* translation = static_cast<WORD*>(query(L"\\VarFileInfo\\Translation").first);
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation[0], 0x0419);  // Russian
  EXPECT_EQ(translation[1], 1251);
  const struct {
    const wchar_t* name;
    std::wstring_view value;
  } fields[] = {{L"FileVersion", L"0.1.0.5"}, {L"ProductVersion", L"1.0.0.0"},
                {L"CompanyName", L""},        {L"FileDescription", L""},
                {L"InternalName", L""},       {L"LegalCopyright", L""},
                {L"OriginalFilename", L""},   {L"ProductName", L""}};
  for (const auto& field : fields) {
    // The key joins language and code page in hex: 0419, then 04E3, which is 1251. A field that is
    // absent reads as <missing>, so it cannot pass for one that is present but empty.
    const auto [value, size] = query((L"\\StringFileInfo\\041904E3\\"s + field.name).c_str());
    const std::wstring_view text =
        value != nullptr ? std::wstring_view(static_cast<wchar_t*>(value)) : L"<missing>";
    EXPECT_EQ(text, field.value) << Utf8(field.name);
  }

  // Loaded as data, so its resources can be read without running any of its code.
  const HMODULE image = LoadLibraryExW(program.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  const HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  // A resource has no closing NUL, so its length is given explicitly. The view points into the
  // loaded image and is valid only until FreeLibrary.
  const std::string_view text(static_cast<const char*>(LockResource(LoadResource(image, manifest))),
                              SizeofResource(image, manifest));
  EXPECT_NE(text.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
            std::string_view::npos);
  EXPECT_NE(text.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string_view::npos);
  EXPECT_NE(text.find(">true/pm</dpiAware>"), std::string_view::npos);
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
  FreeLibrary(image);
}

}  // namespace
