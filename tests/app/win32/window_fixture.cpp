/*
 * Drives a converter window with real mouse and keyboard input and reads back what it shows, all
 * on the test's own thread. The input helpers only queue events; pumping then runs the program's
 * loop step until the queue stays quiet, so a check made before that still sees the old state. The
 * fixture builds each form around stubbed dialogs and gives the test a folder of its own, and the
 * measuring helpers turn design sizes and window places into values that can be compared.
 */
#include "window_fixture.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <memory>

#include "conversion/format.h"
#include "message_loop.h"

// This and the printer below stand in the global namespace, where RECT itself lives, so that the
// test macros find them by argument lookup.
bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

void PrintTo(const RECT& rect, std::ostream* os) {
  *os << "(" << rect.left << ", " << rect.top << ") - (" << rect.right << ", " << rect.bottom
      << ")";
}

namespace wintest {
namespace {

// The mouse's input at `at` in the client area of `control`, with no button or move yet.
INPUT MouseAt(HWND control, POINT at) {
  ClientToScreen(control, &at);
  // Absolute places run from 0 to 65535 across the screen; rounded up, so that they map back to
  // the same pixel.
  const auto absolute = [](LONG pixel, int metric) {
    // On a screen 1920 wide, pixel 100 gives 3414, which maps back to 100. Rounded down it would
    // be 3413, which maps back to 99.
    const LONG size = GetSystemMetrics(metric);
    return (pixel * 65536 + size - 1) / size;
  };
  INPUT input{};
  input.type = INPUT_MOUSE;
  // These are the primary screen's measures, so the control has to be on that screen.
  input.mi.dx = absolute(at.x, SM_CXSCREEN);
  input.mi.dy = absolute(at.y, SM_CYSCREEN);
  input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
  return input;
}

}  // namespace

std::wstring ManyElementsMap() {
  std::wstring map = kObjectLine;
  for (int i = 0; i < 40; ++i)
    map += L"\r\n<checkpoint_kind_" + std::to_wstring(i) + L" id=\"c\" />";
  return map;
}

std::wstring Lines(std::initializer_list<std::wstring_view> lines) {
  std::wstring text;
  for (const std::wstring_view line : lines) {
    // The break goes in only once there is text, so an empty line at the start adds nothing.
    if (!text.empty()) text += L"\r\n";
    text += line;
  }
  return text;
}

// The first line is there before the loop starts, so a count of 1 or less still gives one line.
std::wstring Repeated(std::wstring_view line, int count) {
  std::wstring text(line);
  for (int i = 1; i < count; ++i) (text += L"\r\n") += line;
  return text;
}

std::wstring WithModel(std::wstring text, std::wstring_view model) {
  // Replaces the first 1337 only. The text must contain it, since replacing at a position not
  // found throws.
  return text.replace(text.find(L"1337"), 4, model);
}

void Pump(HWND window) {
  // Injected input arrives with some delay, so one empty look is not the end. Five in a row, 10 ms
  // apart, are needed, and any message starts the count again.
  for (int idle = 0; idle < 5;) {
    MSG message{};
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ++idle;
      Sleep(10);
      continue;
    }
    idle = 0;
    if (message.message != WM_QUIT) ProcessMessage(window, message);
  }
}

void PressKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (const WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  // Releasing in reverse keeps a modifier down around its key: Shift down, Tab down, Tab up, Shift
  // up. Everything goes in one call, so no other input can come in between.
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
            inputs.size());
}

void MoveMouse(HWND control, POINT at) {
  INPUT input = MouseAt(control, at);
  input.mi.dwFlags |= MOUSEEVENTF_MOVE;
  ASSERT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u);
}

void ClickWithMouse(HWND control, POINT at) {
  INPUT inputs[4] = {};
  for (INPUT& input : inputs) input = MouseAt(control, at);
  inputs[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
  inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  inputs[3].mi.dwFlags |= MOUSEEVENTF_MOVE;
  // Zero in absolute places is the screen's top left corner, replacing the control's place that
  // the loop above filled in.
  inputs[3].mi.dx = 0;
  inputs[3].mi.dy = 0;
  ASSERT_EQ(SendInput(static_cast<UINT>(std::size(inputs)), inputs, sizeof(INPUT)),
            std::size(inputs));
}

std::pair<DWORD, DWORD> Selection(HWND pane) {
  DWORD start = 0;
  DWORD end = 0;
  // The positions are taken through the pointers because the return value has only 16 bits for
  // each, too few for long texts.
  SendMessageW(pane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

std::pair<DWORD, DWORD> LineSelection(std::wstring_view before, std::wstring_view line) {
  // The 2 is the CR LF between them: after 10 characters, a line of 5 is selected from 12 to 17.
  const auto start = static_cast<DWORD>(before.size() + 2);
  return {start, start + static_cast<DWORD>(line.size())};
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The system's cursors are shared, so this handle can be compared with the current cursor and must
// not be destroyed.
HCURSOR WaitCursor() { return LoadCursorW(nullptr, IDC_WAIT); }

SIZE TextSizeIn(HWND control, std::wstring_view text) {
  return InFontOf(control, [text](HDC dc) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
  });
}

int LineHeightIn(HWND control) {
  return InFontOf(control, [](HDC dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // Leaves out external leading, as DrawTextW does by default, so two wrapped lines measure
    // exactly twice this.
    return static_cast<int>(metrics.tmHeight);
  });
}

HWND TipOf(HWND window) {
  struct Search {
    HWND owner;
    HWND found;
  } search{window, nullptr};
  // A tooltip is a top-level window owned by the form, not its child, so the thread's windows are
  // searched. Returning FALSE ends the search at the first match.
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

std::wstring TipText(HWND window, HWND tool) {
  const HWND tip = TipOf(window);
  if (tip == nullptr) return L"<no tooltip>";
  std::wstring text(4096, L'\0');
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = window;
  // A tool is known by its owner window and its id together; here the id is the control's own
  // handle.
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.lpszText = text.data();
  SendMessageW(tip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&info));
  text.resize(std::wcslen(text.c_str()));
  return text;
}

void WindowTest::SetUp() {
  static int serial = 0;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps runs at the same time apart, and the serial number keeps the tests of one
  // run apart.
  dir_ = fs::path(temp) / (L"vtc-window-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                           std::to_wstring(++serial));
  fs::create_directories(dir_);

  auto dialogs = std::make_unique<StubDialogs>();
  // The plain pointer is kept before ownership moves to the form. It is valid only until the form
  // is reset.
  dialogs_ = dialogs.get();
  form_.emplace(std::move(dialogs));
  ShowForm();
}

void WindowTest::ShowForm() {
  ShowWindow(Handle(), SW_SHOW);
  // Injected keys go to the foreground window, so without this they could land elsewhere.
  SetForegroundWindow(Handle());
  Pump(Handle());
}

void WindowTest::TearDown() {
  // The window goes first, then the messages it left behind are drained with no window to serve,
  // so that they do not reach the next test. The folder goes last, and failing to remove it does
  // not fail the test.
  form_.reset();
  Pump(nullptr);
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void WindowTest::ChooseFormat(std::size_t item) {
  const HWND list = Control(kComboBox1Id);
  RECT closed{};
  GetClientRect(list, &closed);
  ClickWithMouse(list, {closed.right / 2, closed.bottom / 2});
  Pump(Handle());
  ASSERT_TRUE(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0));
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(list, &info));
  RECT shown{};
  // The rectangle is relative to the drop-down list, a window of its own, so the second click is
  // aimed at that window. The item must be in view without scrolling.
  SendMessageW(info.hwndList, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&shown));
  ClickWithMouse(info.hwndList, {(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2});
  Pump(Handle());
  ASSERT_FALSE(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0));
}

std::vector<std::wstring> WindowTest::FormatItems() const {
  const HWND list = Control(kComboBox1Id);
  std::vector<std::wstring> items(static_cast<std::size_t>(SendMessageW(list, CB_GETCOUNT, 0, 0)));
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].resize(static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0)));
    // The closing zero is written over the string's own terminator, so no extra room is needed.
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(items[i].data()));
  }
  return items;
}

std::wstring WindowTest::ChooseFormatFile(const std::wstring& name, std::string_view bytes) {
  std::wstring path = WriteMap(name, bytes);
  // The answer must be set before the item is chosen, as the stub hands it out during that click.
  dialogs_->answer = path;
  ChooseFormat(FormatItems().size() - 1);
  return path;
}

std::function<void(HWND)> AnswerFileDialog(std::wstring path, std::wstring& filter_shown) {
  // The filter text is held by reference, so the caller's string must outlive the dialog; the path
  // is moved into the function.
  return [path = std::move(path), &filter_shown](HWND shown) {
    // The dialog's filter combo box, and its name fields.
    constexpr int kFilterList = 0x470;
    constexpr int kNameField = 0x47C;
    constexpr int kNameEdit = 0x480;
    const HWND filters = GetDlgItem(shown, kFilterList);
    const auto selected = static_cast<WPARAM>(SendMessageW(filters, CB_GETCURSEL, 0, 0));
    // An error gives -1, which as a size would be enormous; it is raised to 0 and the text stays
    // empty.
    filter_shown.resize(static_cast<std::size_t>(
        std::max<LRESULT>(0, SendMessageW(filters, CB_GETLBTEXTLEN, selected, 0))));
    SendMessageW(filters, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(filter_shown.data()));
    SetDlgItemTextW(shown, kNameField, path.c_str());
    SetDlgItemTextW(shown, kNameEdit, path.c_str());
    // Posted rather than sent, so this function returns before the dialog acts on it.
    PostMessageW(shown, WM_COMMAND, IDOK, 0);
  };
}

std::size_t ShippedItem(std::string_view name) {
  const std::vector<conversion::ShippedFormat>& shipped = conversion::ShippedFormats();
  const auto found = std::find_if(shipped.begin(), shipped.end(),
                                  [name](const auto& format) { return format.name == name; });
  EXPECT_NE(found, shipped.end()) << name;
  // Item 0 of the list comes before the shipped formats, so the first of them is item 1.
  return 1 + static_cast<std::size_t>(found - shipped.begin());
}

std::size_t WindowTest::ShownFormat() const {
  return static_cast<std::size_t>(SendMessageW(Control(kComboBox1Id), CB_GETCURSEL, 0, 0));
}

std::wstring WindowTest::WriteMap(const std::wstring& name, std::string_view bytes) {
  const std::wstring path = (dir_ / name).wstring();
  // The bytes go out unchanged, with no conversion of line ends or encoding, and the file is
  // closed before the path is returned, so the program can open it.
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(written, bytes.size());
  return path;
}

UINT ExpectedDpi() {
  const char* dpi = std::getenv("VTC_EXPECT_DPI");
  return dpi != nullptr ? static_cast<UINT>(std::atoi(dpi)) : 96;
}

int Scaled(int pixels, UINT dpi) {
  // Halves round away from zero, so both signs scale alike: at 144 dots per inch 11 gives 17 and
  // -11 gives -17.
  return static_cast<int>(std::lround(pixels * static_cast<double>(dpi) / 96.0));
}

RECT PlaceInClient(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // Passing two points converts both corners of the rectangle from the screen to the parent's
  // client area.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font;
}

}  // namespace wintest
