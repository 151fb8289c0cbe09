#include "conv.h"

#include <commctrl.h>
#include <shellapi.h>

#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "controls.h"
#include "dpi.h"
#include "elided_text.h"
#include "map_file.h"
#include "pane_text.h"
#include "wide_text.h"
#include "window_layout.h"
#include "window_texts.h"

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// WS_CLIPCHILDREN keeps the window's background from being painted over its controls.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_ACCEPTFILES;
constexpr int kIconId = 1;  // in the resource script

// Sent by the window to itself once the format list has settled on a selection: a choice that
// opens a dialog waits until the list has closed and done with the mouse.
constexpr UINT kFormatSelected = WM_APP;

// The system's busy pointer from construction to destruction, so that a handler that ends in
// an error ends it too, before the error box shows.
class TBusyCursor {
 public:
  TBusyCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~TBusyCursor() { SetCursor(previous_); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  HCURSOR previous_;
};

HICON ProgramIcon(int width_metric, int height_metric) {
  // LR_SHARED leaves the icon with the system, so nothing here destroys it.
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconId),
                                       IMAGE_ICON, GetSystemMetrics(width_metric),
                                       GetSystemMetrics(height_metric), LR_SHARED));
}

void RegisterWindowClass(WNDPROC window_proc) {
  // The static runs the registration on the first call alone. Later forms reuse its result, so
  // every form has to pass the same window procedure.
  static const ATOM atom = [window_proc] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
    window_class.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The system takes a colour index plus one here, so that index 0 is not mistaken for no brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kClassName;
    return RegisterClassExW(&window_class);
  }();
  if (atom == 0) throw std::runtime_error("The window class could not be registered");
}

// The window's designed size, frame included, at `dpi`: the design's client area, whose frame is
// that of 96 dots per inch, scaled, in the frame of `dpi`.
SIZE DesignedSize(UINT dpi) {
  const window::Rect& design = window::kWindowRect;
  const RECT design_frame = OuterRect({}, kStyle, kExStyle, window::kDesignDpi);
  const RECT client{0, 0, Scale(design.width - (design_frame.right - design_frame.left), dpi),
                    Scale(design.height - (design_frame.bottom - design_frame.top), dpi)};
  const RECT outer = OuterRect(client, kStyle, kExStyle, dpi);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

// A tooltip for `tool`, a child of `owner`, shown whatever window is active; its text comes later.
HWND CreateTip(HWND owner, HWND tool) {
  const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  const HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
  if (tip == nullptr) ThrowLastError();
  TTTOOLINFOW tool_info{};
  tool_info.cbSize = sizeof(tool_info);
  // TTF_IDISHWND makes uId the tool's window handle, and TTF_SUBCLASS lets the tooltip watch the
  // tool's mouse messages itself. FitStatus has to name the same hwnd and uId to reach this tool.
  tool_info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool_info.hwnd = owner;
  tool_info.uId = reinterpret_cast<UINT_PTR>(tool);
  tool_info.lpszText = const_cast<wchar_t*>(L"");
  if (!SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool_info))) {
    throw std::runtime_error("The status line's tooltip could not be made");
  }
  return tip;
}

}  // namespace

TForm1::TForm1(std::unique_ptr<TUserDialogs> dialogs) : dialogs_(std::move(dialogs)) {
  RegisterWindowClass(WindowProc);
  const window::Rect& design = window::kWindowRect;
  if (CreateWindowExW(kExStyle, kClassName, Wide(window::kApplicationTitle).c_str(), kStyle,
                      design.left, design.top, design.width, design.height, nullptr, nullptr,
                      GetModuleHandleW(nullptr), this) == nullptr) {
    ThrowLastError();
  }
  try {
    // Created in tab order.
    Memo1 = CreatePane(handle_, kMemo1Id);
    Memo2 = CreatePane(handle_, kMemo2Id);
    Button1 = CreateControl(handle_, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, kButton1Id,
                            window::kConvertCaption);
    // The system breaks the caption at its blank, as wide as it is.
    Button3 = CreateControl(handle_, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, 0,
                            kButton3Id, window::kConvertBackCaption);
    Button2 = CreateControl(handle_, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, kButton2Id,
                            window::kImportCaption);
    for (std::size_t i = 0; i < CheckBoxes.size(); ++i) {
      CheckBoxes[i] =
          CreateControl(handle_, WC_BUTTONW, WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                        kCheckBox1Id + static_cast<int>(i), conversion::kOptions[i].caption);
    }
    FormatBox1.Create(handle_, kLabel2Id, kComboBox1Id);
    // Notifies, so that its tooltip sees the pointer over it.
    Label1 = CreateControl(handle_, WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0,
                           kLabel1Id, {});
    Label1Tip = CreateTip(handle_, Label1);
    focused_ = Memo1;

    // The window was made on the monitor of its designed place; now it takes that monitor's
    // scaling: the controls, then the place and the size, which is the smallest it takes.
    const UINT dpi = DpiOf(handle_);
    LayOut(dpi);
    const SIZE size = DesignedSize(dpi);
    SetWindowPos(handle_, nullptr, Scale(design.left, dpi), Scale(design.top, dpi), size.cx,
                 size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  } catch (...) {
    DestroyWindow(handle_);
    throw;
  }
}

TForm1::~TForm1() {
  // When the user has closed the window, WM_NCDESTROY has already cleared handle_ and nothing is
  // left to destroy.
  if (handle_ != nullptr) DestroyWindow(handle_);
}

void TForm1::Button1Click() {
  const TBusyCursor busy;
  const std::string input = Utf8(WindowText(Memo1));
  const conversion::TextLines lines(input);
  TLineCollector output;
  const window::ConversionEnd end =
      window::ConvertPane(window::Direction::kToScript, Choice(), lines, output);
  AppendLines(Memo2, output.text());
  ShowEnd(end, Memo1, input, lines);
}

void TForm1::Button3Click() {
  const TBusyCursor busy;
  const std::string script = Utf8(WindowText(Memo2));
  const conversion::TextLines lines(script);
  TLineCollector entries;
  const window::ConversionEnd end =
      window::ConvertPane(window::Direction::kToMap, Choice(), lines, entries);
  // A format that is wrong changes nothing; otherwise the entries replace the text.
  if (end.began) ReplaceText(Memo1, entries.text());
  ShowEnd(end, Memo2, script, lines);
}

window::ConversionChoice TForm1::Choice() const {
  window::ConversionChoice choice;
  choice.options = window::OptionsOf([this](std::size_t i) {
    return SendMessageW(CheckBoxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED;
  });
  choice.format = [this] { return FormatBox1.ChosenFormat(); };
  return choice;
}

void TForm1::ShowEnd(const window::ConversionEnd& end, HWND pane, std::string_view text,
                     const conversion::TextLines& lines) {
  ShowStatus(end.status, end.warnings);
  if (!end.failed) return;
  if (end.select == window::ConversionEnd::Select::kInput && end.line < lines.LineCount()) {
    SelectLine(pane, text, lines.Line(end.line));
    SetFocus(pane);
  }
  throw window::BoxedError(end.error_text);
}

void TForm1::Button2Click() {
  OpenDialog1.filter = Wide(window::kOpenFilter);
  OpenDialog1.filter_index = window::kOpenFilterIndex;
  OpenDialog1.title = Wide(window::kOpenTitle);
  const std::optional<std::wstring> path = dialogs_->ChooseFile(handle_, OpenDialog1);
  if (path) ImportMapFile(*path, Memo1);
}

void TForm1::ImportMapFile(const std::wstring& path, HWND pane) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A folder counts as a missing file. The message comes before the busy pointer is set, so the
  // box shows with the usual one.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    dialogs_->ShowMessage(handle_, Wide(window::kFileNotFound));
    return;
  }
  const TBusyCursor busy;
  // The file is read whole before the pane is touched: a failed read leaves the old text in place.
  const std::wstring text = ReadMapFile(path);
  if (!SetWindowTextW(pane, text.c_str())) {
    throw std::runtime_error("The pane has no room for the text of the file");
  }
}

void TForm1::ShowError(const std::exception& error) noexcept {
  // Building the box's text can itself run out of memory, and an exception leaving this noexcept
  // method would end the program.
  try {
    dialogs_->ShowError(handle_, Wide(window::ErrorBoxText(window::ErrorMessage(error))));
  } catch (const std::exception&) {
    // No room even for the box's text: the sound is all that is left.
    MessageBeep(MB_ICONHAND);
  }
}

// Wraps a handler so that its error is shown here and the caller goes on. Handlers must throw only
// types derived from std::exception: anything else meets noexcept and ends the program.
template <class Handler>
void TForm1::Guarded(Handler handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages arrive before WM_NCCREATE has tied the form to the window; they get the default
  // handling.
  if (form == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // The last message a window gets. The link is cut in both directions, so neither side can reach
  // the other afterwards.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->handle_ = nullptr;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // The last stop for an error from any message, such as running out of memory.
  try {
    return form->HandleMessage(message, wparam, lparam);
  } catch (const std::exception& error) {
    form->ShowError(error);
    return 0;
  }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      OnActivate(wparam);
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    case kFormatSelected:
      OnFormatSelected();
      return 0;
    case WM_DESTROY:
      // Closing the window ends the program at once; nothing is asked or saved.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(handle_, message, wparam, lparam);
  }
}

void TForm1::OnActivate(WPARAM wparam) {
  if (LOWORD(wparam) == WA_INACTIVE) {
    const HWND focus = GetFocus();
    // Only a direct child is remembered. If the focus is already elsewhere, the control remembered
    // earlier stays.
    if (focus != nullptr && GetParent(focus) == handle_) focused_ = focus;
  } else if (focused_ != nullptr) {
    SetFocus(focused_);
  }
}

void TForm1::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
      // Enter, through the message loop: it presses the button that has the focus.
      if (const HWND focus = GetFocus(); focus == Button1 || focus == Button2 || focus == Button3) {
        OnCommand(GetDlgCtrlID(focus), BN_CLICKED);
      }
      break;
    case kButton1Id:
      if (code == BN_CLICKED) Guarded([this] { Button1Click(); });
      break;
    case kButton2Id:
      if (code == BN_CLICKED) Guarded([this] { Button2Click(); });
      break;
    case kButton3Id:
      if (code == BN_CLICKED) Guarded([this] { Button3Click(); });
      break;
    case kComboBox1Id:
      // An open list's selection follows the arrow keys and the pointer: the choice is what it
      // holds when it closes, or what the keys select in it while closed.
      if (code == CBN_CLOSEUP ||
          (code == CBN_SELCHANGE && !SendMessageW(FormatBox1.List(), CB_GETDROPPEDSTATE, 0, 0))) {
        PostMessageW(handle_, kFormatSelected, 0, 0);
      }
      break;
    default:
      break;
  }
}

void TForm1::OnGetMinMaxInfo(MINMAXINFO& limits) const {
  const SIZE size = DesignedSize(dpi_);
  limits.ptMinTrackSize = {size.cx, size.cy};
}

void TForm1::OnDpiChanged(UINT dpi, const RECT& suggested) {
  // Laid out first, so that the smallest size is that of the new scaling.
  LayOut(dpi);
  SetWindowPos(handle_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::OnDropFiles(HDROP drop) {
  struct DropFinisher {
    void operator()(HDROP finished) const { DragFinish(finished); }
  };
  // Owns the drop from here on, so DragFinish runs on the early return and on an exception too.
  const std::unique_ptr<std::remove_pointer_t<HDROP>, DropFinisher> owned(drop);
  constexpr UINT kCount = 0xFFFFFFFF;
  // The index 0xFFFFFFFF asks for the number of files; a drop of several is ignored whole.
  if (DragQueryFileW(drop, kCount, nullptr, 0) != 1) return;
  // Without a buffer the call returns the length without the closing null, while the second call
  // wants room for it. A path of 12 characters gives a string of 12 and a buffer size of 13, the
  // null landing on the string's own terminator.
  std::wstring path(DragQueryFileW(drop, 0, nullptr, 0), L'\0');
  DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size() + 1));
  Guarded([this, &path] { ImportMapFile(path, Memo1); });
}

void TForm1::OnFormatSelected() {
  // Guarded keeps an error in here, so the boxes below are still set to match the list.
  Guarded([this] { FormatBox1.TakeChoice(handle_, *dialogs_); });
  // A format writes by its own rules: the options do not apply, and keep their ticks for later.
  for (const HWND box : CheckBoxes) EnableWindow(box, FormatBox1.IsStandard());
}

void TForm1::LayOut(UINT dpi) {
  dpi_ = dpi;
  // The controls change to the new fonts before the old ones go.
  UniqueFont font = WindowFont(dpi, FW_NORMAL);
  UniqueFont bold_font = WindowFont(dpi, FW_BOLD);
  const struct {
    HWND control;
    const window::Rect& rect;
    HFONT font;
  } controls[] = {{Memo1, window::kMemo1Rect, font.get()},
                  {Memo2, window::kMemo2Rect, font.get()},
                  {Button1, window::kButton1Rect, bold_font.get()},
                  {Button3, window::kButton3Rect, bold_font.get()},
                  {Button2, window::kButton2Rect, bold_font.get()},
                  {Label1, window::kLabel1Rect, font.get()}};
  for (const auto& c : controls) {
    SendMessageW(c.control, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
    Place(c.control, c.rect, dpi);
  }
  for (std::size_t i = 0; i < CheckBoxes.size(); ++i) {
    SendMessageW(CheckBoxes[i], WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    Place(CheckBoxes[i], window::OptionBoxRect(i), dpi);
  }
  FormatBox1.LayOut(font.get(), dpi);
  font_ = std::move(font);
  bold_font_ = std::move(bold_font);
  // A long text shows whole in its tooltip, in lines as wide as the status line.
  SendMessageW(Label1Tip, TTM_SETMAXTIPWIDTH, 0, Scale(window::kLabel1Rect.width, dpi));
  FitStatus();
}

void TForm1::ShowStatus(std::string_view text, std::string_view warnings) {
  status_ = text;
  warnings_ = warnings;
  FitStatus();
}

void TForm1::FitStatus() {
  RECT line{};
  GetClientRect(Label1, &line);
  const std::string shown = window::ElidedText(
      status_, line.right, [this](std::string_view part) { return TextWidth(Label1, Wide(part)); });
  SetWindowTextW(Label1, Wide(shown).c_str());
  // A tooltip of more than one line breaks them at CR LF.
  const std::wstring tip = Wide(window::WithLineBreaks(
      window::StatusTip(status_, shown != status_, warnings_), "\r\n"));
  TTTOOLINFOW tool_info{};
  tool_info.cbSize = sizeof(tool_info);
  tool_info.hwnd = handle_;
  tool_info.uId = reinterpret_cast<UINT_PTR>(Label1);
  tool_info.lpszText = const_cast<wchar_t*>(tip.c_str());
  SendMessageW(Label1Tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool_info));
}
