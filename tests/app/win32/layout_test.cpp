// The window's layout at the display's scaling and after a move to another, its settings, and
// the program file's resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "controls.h"
#include "dpi.h"
#include "window_fixture.h"
#include "window_layout.h"

namespace wintest {
namespace {

using namespace std::string_literals;

// Everything the design places and sizes, scaled to the display's dots per inch.
void ExpectLaidOutFor(HWND window, UINT dpi) {
  SCOPED_TRACE(dpi);
  EXPECT_EQ(DpiOf(window), dpi);
  const auto scaled = [dpi](int pixels) { return Scaled(pixels, dpi); };
  // The client area is the design's, whose frame is that of 96 dots per inch, scaled.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // Built around an empty client area, the outer rectangle is nothing but frame, so its width and
  // height are those of both borders together, caption included.
  const RECT frame_96 = OuterRect({}, style, ex_style, 96);
  RECT client{};
  GetClientRect(window, &client);
  // The frame is taken off before scaling, not after. Were it 16 wide at 96 dots per inch, a
  // window of 898 would have a client area of 882, which becomes 1323 at 144.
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
                  {kCheckBox1Id, window::OptionBoxRect(0), FW_NORMAL},
                  {kCheckBox2Id, window::OptionBoxRect(1), FW_NORMAL},
                  {kCheckBox3Id, window::OptionBoxRect(2), FW_NORMAL},
                  {kLabel1Id, window::kLabel1Rect, FW_NORMAL}};
  for (const auto& expected : controls) {
    SCOPED_TRACE(expected.id);
    const HWND control = GetDlgItem(window, expected.id);
    const int left = scaled(expected.rect.left);
    const int top = scaled(expected.rect.top);
    // The right and bottom edges are the scaled place plus the scaled size, not the scaled sum;
    // where scaling rounds, the two can differ by a pixel.
    EXPECT_EQ(PlaceInClient(control), (RECT{left, top, left + scaled(expected.rect.width),
                                            top + scaled(expected.rect.height)}));
    EXPECT_LE(top + scaled(expected.rect.height), client.bottom);
    const LOGFONTW font = FontOf(control);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    // A negative height asks for the height of the characters rather than of the line cell, and it
    // scales like any length: -11 becomes -22 at 192 dots per inch.
    EXPECT_EQ(font.lfHeight, scaled(-11));
    EXPECT_EQ(font.lfWeight, expected.weight);
  }

  // Each caption fits inside its button's frame.
  for (const int id : {kButton1Id, kButton2Id}) {
    const HWND button = GetDlgItem(window, id);
    const SIZE size = TextSizeIn(button, WindowText(button));
    RECT inside{};
    GetClientRect(button, &inside);
    // Four design pixels are kept free on each side for the frame, so the two sides together take
    // 8 at 96 dots per inch and 16 at 192.
    const int margin = 2 * scaled(4);
    EXPECT_LE(size.cx + margin, inside.right) << id;
    EXPECT_LE(size.cy + margin, inside.bottom) << id;
  }
  // The convert-back caption is too wide for one line: it takes two, broken at its blank, each
  // whole inside the button's frame.
  {
    const HWND button = GetDlgItem(window, kButton3Id);
    const std::wstring caption = WindowText(button);
    RECT inside{};
    GetClientRect(button, &inside);
    const int margin = 2 * scaled(4);
    // A word wider than the room widens the rectangle rather than being broken.
    RECT text{0, 0, inside.right - margin, 0};
    // With DT_CALCRECT nothing is drawn: the call sets `text` to the room the caption takes and
    // returns its height. The font must be the button's own, or the measure would say nothing
    // about what the button shows.
    const int height = InFontOf(button, [&](HDC dc) {
      return DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    });
    // Shows that the second line is needed at all. If a shorter caption or a wider button made
    // this fail, the two-line checks that follow would have lost their point.
    EXPECT_GT(TextSizeIn(button, caption).cx + margin, inside.right);
    EXPECT_EQ(height, 2 * LineHeightIn(button));
    EXPECT_LE(text.right - text.left + margin, inside.right);
    EXPECT_LE(height + margin, inside.bottom);
  }
  // The status line holds a line of its font.
  {
    const HWND status = GetDlgItem(window, kLabel1Id);
    RECT inside{};
    GetClientRect(status, &inside);
    EXPECT_LE(LineHeightIn(status), inside.bottom);
  }
  // And inside each check box, beside its mark.
  for (const int id : kCheckBoxIds) {
    const HWND box = GetDlgItem(window, id);
    const SIZE size = TextSizeIn(box, WindowText(box));
    RECT inside{};
    GetClientRect(box, &inside);
    // The text starts to the right of the mark, so 17 design pixels are set aside before its width
    // is compared with the box.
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
  // The other checks take their figures from the layout constants and would follow a change in
  // them. At 96 dots per inch nothing is scaled, so plain numbers can hold the constants
  // themselves to the design.
  if (dpi == 96) {
    EXPECT_EQ(outer, (RECT{307, 114, 307 + 898, 114 + 590}));
  }
}

// The window's size, frame included, as designed for `dpi`: the design's client area, whose frame
// is that of 96 dots per inch, scaled, in the frame of `dpi`.
SIZE DesignedSize(HWND window, UINT dpi) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  const RECT frame_96 = OuterRect({}, style, ex_style, 96);
  const RECT client{0, 0, Scaled(window::kWindowRect.width - (frame_96.right - frame_96.left), dpi),
                    Scaled(window::kWindowRect.height - (frame_96.bottom - frame_96.top), dpi)};
  // The frame put back is that of `dpi`, which need not be the 96 one scaled, so the result is not
  // simply the scaled window size. At 96 the two frames cancel out and leave the design's own 898
  // by 590.
  const RECT outer = OuterRect(client, style, ex_style, dpi);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

// Sizes of the window, frame included, as the user drags it: none below the designed size, at
// which every control shows whole.
TEST_F(WindowTest, layout_keepsItsPlacesWhenResized_noSmallerThanDesigned) {
  const SIZE designed = DesignedSize(Handle(), ExpectedDpi());
  std::vector<std::pair<HWND, RECT>> places;
  // Walks the direct children only, and records where each one stands before any resizing, as the
  // measure for all the sizes below.
  for (HWND child = GetWindow(Handle(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    places.emplace_back(child, PlaceInClient(child));
  }
  // Two panes, three buttons, three check boxes, two labels and the format list. The list's
  // drop-down part is not a child of the window and is not counted. A control added to the window
  // changes this number.
  ASSERT_EQ(places.size(), 11u);
  // Width and height are limited each by itself: asked for 1000 by 300, the window takes the 1000
  // and only the height is raised to the designed one.
  const struct {
    SIZE asked;
    SIZE taken;
  } sizes[] = {{{Scaled(1200), Scaled(800)}, {Scaled(1200), Scaled(800)}},
               {{Scaled(500), Scaled(350)}, designed},
               {{Scaled(1000), Scaled(300)}, {Scaled(1000), designed.cy}}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.asked.cx);
    // The position is left out by SWP_NOMOVE, so the zeros before the size have no effect.
    SetWindowPos(Handle(), nullptr, 0, 0, size.asked.cx, size.asked.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump(Handle());
    RECT outer{};
    GetWindowRect(Handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, size.taken.cx);
    EXPECT_EQ(outer.bottom - outer.top, size.taken.cy);
    RECT client{};
    GetClientRect(Handle(), &client);
    for (const auto& [control, place] : places) {
      EXPECT_EQ(PlaceInClient(control), place) << GetDlgCtrlID(control);
      // The part of the control inside the client area must equal the whole control, which means
      // that no edge is cut off. IntersectRect returns zero where the two do not meet at all.
      RECT inside{};
      EXPECT_TRUE(IntersectRect(&inside, &place, &client) && EqualRect(&inside, &place))
          << GetDlgCtrlID(control);
    }
  }
}

TEST_F(WindowTest, layout_followsAMoveToAMonitorOfOtherScaling) {
  // A map of many elements makes the status text too long for its line at each of the scalings
  // below, which the checks on its cutting depend on.
  SetText(kMemo1Id, ManyElementsMap());
  Click(kButton1Id);
  // The tip carries the status text uncut. It is read once, before the scaling changes, and each
  // shortened line below must be a beginning of it.
  const std::wstring whole = TipText(Handle(), Control(kLabel1Id));
  for (const UINT dpi : {144u, 96u, 192u}) {
    // The place the system suggests is taken, and the size, but none below the design's at the
    // new scaling.
    const RECT suggested{100, 50, 100 + Scaled(600, dpi), 50 + Scaled(400, dpi)};
    // The message is sent by hand, so no second monitor is needed. The scalings go up, down and up
    // again, so sizes worked out from the last scaling instead of from the design would be likely
    // to show.
    SendMessageW(Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT outer{};
    GetWindowRect(Handle(), &outer);
    const SIZE designed = DesignedSize(Handle(), dpi);
    // The suggested size is below the design's, so it is raised while the place stays. At 96 dots
    // per inch 600 by 400 becomes 898 by 590, and the rectangle ends at 998, 640.
    EXPECT_EQ(outer, (RECT{100, 50, 100 + designed.cx, 50 + designed.cy}));
    // Just above the smallest size in both directions, so this one has to be taken exactly as
    // suggested.
    const RECT larger{0, 0, designed.cx + 40, designed.cy + 20};
    SendMessageW(Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&larger));
    GetWindowRect(Handle(), &outer);
    EXPECT_EQ(outer, larger);
    // The window's own DPI stays the display's; only the controls and fonts are checked.
    const auto scaled = [dpi](int pixels) { return Scaled(pixels, dpi); };
    EXPECT_EQ(PlaceInClient(Control(kMemo2Id)).right,
              scaled(window::kMemo2Rect.left + window::kMemo2Rect.width));
    EXPECT_EQ(PlaceInClient(Control(kButton1Id)).bottom,
              scaled(window::kButton1Rect.top + window::kButton1Rect.height));
    EXPECT_EQ(FontOf(Control(kMemo1Id)).lfHeight, scaled(-11));
    EXPECT_EQ(FontOf(Control(kButton2Id)).lfHeight, scaled(-11));
    EXPECT_EQ(PlaceInClient(Control(kCheckBox3Id)).top, scaled(window::OptionBoxRect(2).top));
    EXPECT_EQ(FontOf(Control(kCheckBox3Id)).lfHeight, scaled(-11));
    // Compared with the pane's actual edge rather than a scaled constant: the two right edges must
    // stay in line even where rounding shifts them.
    EXPECT_EQ(PlaceInClient(Control(kButton3Id)).right, PlaceInClient(Control(kMemo2Id)).right);
    EXPECT_EQ(FontOf(Control(kButton3Id)).lfHeight, scaled(-11));
    EXPECT_EQ(PlaceInClient(Control(kLabel2Id)).top, scaled(window::kFormatLabelRect.top));
    EXPECT_EQ(PlaceInClient(Control(kComboBox1Id)).left, scaled(window::kFormatListRect.left));
    EXPECT_EQ(PlaceInClient(Control(kComboBox1Id)).top, scaled(window::kFormatListRect.top));
    EXPECT_EQ(FontOf(Control(kComboBox1Id)).lfHeight, scaled(-11));
    // The status line is cut anew for its width and font.
    const RECT status = PlaceInClient(Control(kLabel1Id));
    EXPECT_EQ(status.top, scaled(window::kLabel1Rect.top));
    EXPECT_EQ(status.right, PlaceInClient(Control(kMemo2Id)).right);
    EXPECT_EQ(FontOf(Control(kLabel1Id)).lfHeight, scaled(-11));
    const std::wstring shown = Text(kLabel1Id);
    // The final ellipsis shows that the text really was shortened; without it the next checks
    // would prove little.
    EXPECT_EQ(shown.back(), L'…');
    // All but the ellipsis must be the start of the full text, so nothing is dropped from the
    // middle or carried over from an earlier cut.
    EXPECT_EQ(whole.rfind(shown.substr(0, shown.size() - 1), 0), 0u);
    EXPECT_LE(TextWidth(Control(kLabel1Id), shown), status.right - status.left);
    EXPECT_GT(TextWidth(Control(kLabel1Id), shown), (status.right - status.left) * 9 / 10);
  }
}

TEST_F(WindowTest, settings_asDesigned) {
  EXPECT_EQ(WindowText(Handle()), L"Vornic-Telmar converter");
  EXPECT_EQ(ClassOf(Handle()), L"TForm1");
  // A window class may name a system colour in place of a brush, by its index plus one; the one
  // keeps colour 0 apart from no brush.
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
  // Button types are numbers held in the low bits, not separate flags, so the masked value is
  // compared whole.
  EXPECT_EQ(back_style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
  // Without this style the button would draw its long caption on a single line, and the layout
  // relies on two.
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
  // The system hands out one shared handle for its standard icon, so comparing handles is enough
  // to tell the two apart.
  EXPECT_NE(large, LoadIconW(nullptr, IDI_APPLICATION));
  const struct {
    HICON icon;
    int size;
  } icons[] = {{large, GetSystemMetrics(SM_CXICON)}, {small, GetSystemMetrics(SM_CXSMICON)}};
  for (const auto& expected : icons) {
    ICONINFO info{};
    // GetIconInfo makes new copies of both bitmaps, which the caller has to delete. The icons
    // themselves belong to the window class and are left alone.
    ASSERT_TRUE(GetIconInfo(expected.icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, expected.size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  // The program is looked for beside the running test executable, whatever the current directory
  // is.
  return (fs::path(path).parent_path() / L"vornic-telmar-converter.exe").wstring();
}

TEST(ProgramFile, carriesVersionRecordManifestAndIcon) {
  const std::wstring program = ProgramPath();
  // The size is 0 when the file is missing or has no version record, which leaves the vector empty
  // for the check below.
  std::vector<BYTE> record(GetFileVersionInfoSizeW(program.c_str(), nullptr));
  ASSERT_FALSE(record.empty());
  ASSERT_TRUE(
      GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(record.size()), record.data()));
  // The pointers returned lead into `record` and are good only as long as it is. A value that is
  // not there gives null and size 0.
  const auto query = [&record](const wchar_t* what) -> std::pair<void*, UINT> {
    void* value = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(record.data(), what, &value, &size)) return {nullptr, 0};
    return {value, size};
  };
  const auto* fixed = static_cast<VS_FIXEDFILEINFO*>(query(L"\\").first);
  ASSERT_NE(fixed, nullptr);
  // MAKELONG takes the low word first, so (1, 0) here stands for 0.1 and (5, 0) below for 0.5,
  // together version 0.1.0.5.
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
    // The block's name is the language and code page checked above, in hexadecimal: 0419 and 04E3,
    // which is 1251. Text stored under another pair would not be found.
    const auto [value, size] = query((L"\\StringFileInfo\\041904E3\\"s + field.name).c_str());
    // A missing field reads as "<missing>", so it cannot pass for one that is present but empty,
    // as most of these are.
    const std::wstring_view text =
        value != nullptr ? std::wstring_view(static_cast<wchar_t*>(value)) : L"<missing>";
    EXPECT_EQ(text, field.value) << Utf8(field.name);
  }

  const HMODULE image = LoadLibraryExW(program.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  // Windows takes a program's own manifest from resource number 1, so under another number it
  // would have no effect on the process.
  const HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  // A view straight into the loaded file, with its length given because a resource has no
  // terminating NUL. It holds only until FreeLibrary, so the searches come before that.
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
}  // namespace wintest
