// What the window's tests share: sample lines, real input through the program's message loop, a
// watch on the boxes and dialogs the window shows, stubbed dialogs, and the fixture that shows a
// window for each test.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conv.h"
#include "user_dialogs.h"
#include "wide_text.h"

bool operator==(const RECT& a, const RECT& b);
void PrintTo(const RECT& rect, std::ostream* os);

namespace wintest {

namespace fs = std::filesystem;

inline constexpr wchar_t kObjectLine[] =
    LR"(<object id="o1" model="1337" interior="0" posX="10.5" posY="-3" posZ="4" rotX="0" )"
    LR"(rotY="0" rotZ="90" />)";
inline constexpr wchar_t kObjectCall[] = L"CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);";
inline constexpr wchar_t kVehicleLine[] =
    LR"(<vehicle id="veh1" model="411" plate="ABC" posX="1" posY="2" posZ="3" rotX="0" )"
    LR"(rotY="0" rotZ="180" upgrades="1010" />)";
inline constexpr wchar_t kVehicleCall[] = L"CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);";
inline constexpr wchar_t kPickupLine[] =
    LR"(<pickup id="p1" type="health" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
inline constexpr wchar_t kPickupCall[] = L"CreatePickup(1240,22,1.0,2.0,3.0);";
inline constexpr wchar_t kBadPickupLine[] =
    LR"(<pickup id="p2" type="weapon" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
// A value that would end its call and plant code in the script.
inline constexpr wchar_t kPlantedLine[] =
    LR"(<object id="o" model="1337" posX='1);ShutDownServer();//' posY="2" posZ="3" />)";

// Lines that an option changes (the object line too), and their calls with it off and on.
inline constexpr wchar_t kObjectWorldCall[] =
    L"CreateDynamicObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0,0,0);";
inline constexpr wchar_t kColouredVehicleLine[] =
    LR"(<vehicle posX="1" posY="2" posZ="3" model="446" color="37 1 0 0" />)";
inline constexpr wchar_t kColouredVehicleCall[] =
    L"CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);";
inline constexpr wchar_t kColouredVehicleColoursCall[] =
    L"CreateVehicle(446,1.0,2.0,3.0,0.0,37,1,60000);";
inline constexpr wchar_t kRemovalLine[] =
    LR"(<removeWorldObject id="r" radius="76.971939" interior="0" model="4019" lodModel="4025" )"
    LR"(posX="1777.8359" posY="-1773.9062" posZ="12.52344" rotX="0" rotY="0" rotZ="0">)"
    LR"(</removeWorldObject>)";
inline constexpr wchar_t kRemovalCall[] =
    L"RemoveBuildingForPlayer(playerid,4019,1777.8359,-1773.9062,12.52344,76.971939);";
inline constexpr wchar_t kLodRemovalCall[] =
    L"RemoveBuildingForPlayer(playerid,4025,1777.8359,-1773.9062,12.52344,76.971939);";

// Call lines and the map entries they give back.
inline constexpr wchar_t kScriptObjectCall[] =
    L"tmpobjid = CreateDynamicObject(19376, 1762.23, -2507.65, 12.65, 0.000000, 90.000000, 0.0, "
    L"-1, 32, -1, 50.00, 50.00);";
inline constexpr wchar_t kScriptObjectEntry[] =
    LR"x(    <object id="object (1)" model="19376" interior="32" dimension="-1" posX="1762.23" )x"
    LR"x(posY="-2507.65" posZ="12.65" rotX="0.000000" rotY="90.000000" rotZ="0.0" />)x";
inline constexpr wchar_t kScriptVehicleCall[] =
    L"AddStaticVehicleEx(411, 1, 2, 3, 180, 037, -1, 60);";
inline constexpr wchar_t kScriptVehicleEntry[] =
    LR"x(    <vehicle id="vehicle (1)" model="411" color="37" posX="1" posY="2" posZ="3" rotX="0" )x"
    LR"x(rotY="0" rotZ="180" />)x";

// The option boxes, as the tests name them.
inline constexpr int kCheckBox2Id = kCheckBox1Id + 1;
inline constexpr int kCheckBox3Id = kCheckBox1Id + 2;
inline constexpr int kCheckBoxIds[] = {kCheckBox1Id, kCheckBox2Id, kCheckBox3Id};
static_assert(std::size(kCheckBoxIds) == window::kOptionBoxCount);

// A map whose summary is longer than the status line is wide: elements of many names.
std::wstring ManyElementsMap();
// `lines` joined by CR LF.
std::wstring Lines(std::initializer_list<std::wstring_view> lines);
// `count` lines of `line`.
std::wstring Repeated(std::wstring_view line, int count);
// `text` with its model 1337 replaced by `model`.
std::wstring WithModel(std::wstring text, std::wstring_view model);

// Lets the program's own loop step handle whatever is queued, input included, until nothing more
// arrives. A quit posted by a window of an earlier test is dropped.
void Pump(HWND window);
// Real key presses, as the keyboard gives them: `keys` pressed in order, released in reverse.
void PressKeys(std::initializer_list<WORD> keys);
// The pointer moved by the mouse to `at` in the client area of `control`.
void MoveMouse(HWND control, POINT at);
// A real click of the left button, as the mouse gives it, at `at` in the client area of
// `control`. The pointer then leaves the window for the screen's corner: a control under it would
// watch it with a timer, so that the program's loop would never be idle.
void ClickWithMouse(HWND control, POINT at);

std::pair<DWORD, DWORD> Selection(HWND pane);
// The selection of a whole `line` that follows the text `before` and a CR LF: the failing line an
// error selects.
std::pair<DWORD, DWORD> LineSelection(std::wstring_view before, std::wstring_view line);
std::wstring ClassOf(HWND window);
HCURSOR WaitCursor();

// What `measure` gives for a device context of `control` with the control's font in it.
template <typename Measure>
auto InFontOf(HWND control, Measure measure) {
  const HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  const auto measured = measure(dc);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return measured;
}
// The size of `text` on one line in the font of `control`.
SIZE TextSizeIn(HWND control, std::wstring_view text);
// The height of a line in the font of `control`.
int LineHeightIn(HWND control);
// The tooltip window that `window` shows over its controls.
HWND TipOf(HWND window);
// The text of the tooltip that `window` shows over its control `tool`.
std::wstring TipText(HWND window, HWND tool);

// What a box or dialog showed before the test closed it.
struct BoxSeen {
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
  explicit BoxWatcher(std::function<void(HWND)> on_show = PressOk)
      : on_show_(std::move(on_show)),
        hook_(SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId())) {
    current_ = this;
  }
  ~BoxWatcher() {
    UnhookWindowsHookEx(hook_);
    if (timer_ != 0) KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  static void PressOk(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

  BoxSeen seen;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    const auto box = reinterpret_cast<HWND>(wparam);
    if (code == HCBT_ACTIVATE && current_ != nullptr && current_->box_ == nullptr &&
        ClassOf(box) == L"#32770") {
      current_->box_ = box;
      // The box's own message loop runs the timer.
      current_->timer_ = SetTimer(nullptr, 0, 100, Look);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static void CALLBACK Look(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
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

  static inline BoxWatcher* current_ = nullptr;
  std::function<void(HWND)> on_show_;
  HHOOK hook_;
  HWND box_ = nullptr;
  UINT_PTR timer_ = 0;
};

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

class WindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Shows the form, brings it to the foreground and lets it settle, as a start does.
  void ShowForm();

  HWND Handle() const { return form_->Handle(); }
  HWND Control(int id) const { return GetDlgItem(Handle(), id); }
  std::wstring Text(int id) const { return WindowText(Control(id)); }
  void SetText(int id, const std::wstring& text) { SetWindowTextW(Control(id), text.c_str()); }
  void Click(int id) {
    SendMessageW(Control(id), BM_CLICK, 0, 0);
    Pump(Handle());
  }
  // Clicks the mark of check box `id` with the mouse, through the program's message loop.
  void ClickBox(int id) {
    RECT box{};
    GetClientRect(Control(id), &box);
    ClickWithMouse(Control(id), {box.bottom / 2, box.bottom / 2});
    Pump(Handle());
  }
  bool Ticked(int id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

  // Writes `bytes` to a file `name` in the test's own folder; its path.
  std::wstring WriteMap(const std::wstring& name, std::string_view bytes);

  // Chooses `item` of the format list with the mouse: a click opens the list, another takes the
  // item.
  void ChooseFormat(std::size_t item);
  // The format list's items, and the one it shows.
  std::vector<std::wstring> FormatItems() const;
  std::size_t ShownFormat() const;

  // Clicks button `id` with the mouse, through the program's message loop.
  void ClickWithMouseOn(int id) {
    ClickWithMouse(Control(id), {20, 20});
    Pump(Handle());
  }
  // Presses `keys` as PressKeys does, through the program's message loop.
  void Press(std::initializer_list<WORD> keys) {
    PressKeys(keys);
    Pump(Handle());
  }

  // Writes `bytes` to a format file `name` and chooses it through the list's last item, the
  // stubbed dialog answering with it; its path.
  std::wstring ChooseFormatFile(const std::wstring& name, std::string_view bytes);

  fs::path dir_;
  std::optional<TForm1> form_;
  StubDialogs* dialogs_ = nullptr;  // owned by the form
};

// For a BoxWatcher over the system's open dialog: notes the filter it shows in `filter_shown`,
// then types `path` as the file's name and presses OK.
std::function<void(HWND)> AnswerFileDialog(std::wstring path, std::wstring& filter_shown);

// The format list's item for the shipped format `name`.
std::size_t ShippedItem(std::string_view name);

// The dots per inch the display is set to for this run.
UINT ExpectedDpi();
// `pixels` at 96 dots per inch, at `dpi`.
int Scaled(int pixels, UINT dpi = ExpectedDpi());
RECT PlaceInClient(HWND control);
LOGFONTW FontOf(HWND control);

}  // namespace wintest
