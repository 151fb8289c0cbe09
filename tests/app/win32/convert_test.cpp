// Converting and converting back with the built-in calls: the panes, the options, the errors
// and the status line.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "controls.h"
#include "conversion/maps.h"
#include "message_loop.h"
#include "window_fixture.h"

namespace wintest {
namespace {

using namespace std::string_literals;

TEST_F(WindowTest, convert_appendsCallLines) {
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
      // Text beyond ASCII and beyond the 16-bit plane, in either pane, stays as it is.
      {"beyond ASCII and beyond the 16-bit plane",
       std::wstring(kObjectLine).replace(std::wstring_view(kObjectLine).find(L"o1"), 2,
                                         L"13\u00A0Ж\U0001F600"),
       L"Ж\U0001F600", Lines({L"Ж\U0001F600", kObjectCall})},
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
// The lines just written are in sight from the start of the first, however many the pane held and
// however wide the last is: the first on the pane's top line, or, when fewer follow it than the
// pane shows, with the pane's end in sight.
TEST_F(WindowTest, convert_showsTheFirstLineWrittenOnTop) {
  const std::wstring old = Repeated(L"old", 100);
  const struct {
    const char* what;
    std::wstring output_before;
    int written;
    LRESULT first_line;
  } cases[] = {
      {"below earlier lines", old, 30, 100},
      {"below earlier lines ending in a line break", old + L"\r\n", 30, 100},
      {"fewer than the pane shows", old, 3, 100},
      {"into an empty pane", L"", 30, 0},
  };
  const HWND output = Control(kMemo2Id);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetText(kMemo1Id, Repeated(kObjectLine, c.written - 1) + L"\r\n" +
                          WithModel(kObjectLine, std::wstring(300, L'7')));
    SetText(kMemo2Id, c.output_before);
    SendMessageW(output, EM_SETSEL, 0, 0);
    SendMessageW(output, EM_SCROLLCARET, 0, 0);

    ClickWithMouseOn(kButton1Id);

    const LRESULT lines = SendMessageW(output, EM_GETLINECOUNT, 0, 0);
    EXPECT_EQ(lines, c.first_line + c.written);
    const LRESULT top = SendMessageW(output, EM_GETFIRSTVISIBLELINE, 0, 0);
    RECT shown{};
    SendMessageW(output, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
    const LRESULT visible = (shown.bottom - shown.top) / LineHeightIn(output);
    EXPECT_LE(top, c.first_line);
    EXPECT_LT(c.first_line, top + visible);
    if (c.first_line + visible <= lines) {
      EXPECT_EQ(top, c.first_line);
    } else {
      EXPECT_GE(top + visible, lines);
    }
    EXPECT_EQ(GetScrollPos(output, SB_HORZ), 0);
  }
}

// Ticked, converted, unticked, converted again, all with the mouse: each pass takes the boxes as
// they stand.
TEST_F(WindowTest, convert_takesTheOptionsTickedAtThePress) {
  // `ticked` names the boxes clicked for the case. The others must be clear already, which holds
  // because each case unticks its own before it ends.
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
  // One line for each option to act on. The removal line gives two calls with the first box ticked
  // and none without it, so `plain` has two calls for three lines.
  const std::wstring input = Lines({kObjectLine, kColouredVehicleLine, kRemovalLine});
  const std::wstring plain = Lines({kObjectCall, kColouredVehicleCall});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetText(kMemo1Id, input);
    SetText(kMemo2Id, L"");

    for (const int id : c.ticked) ClickBox(id);
    // Checked only after the last click, so a box that cleared another one when ticked, as radio
    // buttons do, would be caught.
    for (const int id : c.ticked) EXPECT_TRUE(Ticked(id)) << id;
    ClickWithMouseOn(kButton1Id);
    EXPECT_EQ(Text(kMemo2Id), c.output);

    // A second click on the same box clears it. The pass that follows must give plain calls again,
    // so an option kept from the pass before would fail here.
    for (const int id : c.ticked) ClickBox(id);
    SetText(kMemo2Id, L"");
    ClickWithMouseOn(kButton1Id);
    EXPECT_EQ(Text(kMemo2Id), plain);
    EXPECT_EQ(Text(kMemo1Id), input);
  }
}

TEST_F(WindowTest, newWindow_startsWithNoOptionTicked) {
  // BM_SETCHECK changes the box's state directly, without the BN_CLICKED notification that a click
  // sends.
  for (const int id : kCheckBoxIds) SendMessageW(Control(id), BM_SETCHECK, BST_CHECKED, 0);
  // The form with the ticked boxes is destroyed before a new one is built, so a tick carried over
  // from one window to the next would show below.
  form_.reset();
  form_.emplace();
  for (const int id : kCheckBoxIds) EXPECT_FALSE(Ticked(id)) << id;
}

TEST_F(WindowTest, convertError_showsErrorBoxKeepsPanesSelectsLine) {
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
  EXPECT_EQ(Text(kLabel1Id), L"Ошибка: 'weapon' is not a valid integer value.");
  EXPECT_EQ(Selection(Control(kMemo1Id)), LineSelection(kObjectLine, kBadPickupLine));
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
  EXPECT_EQ(Text(kLabel1Id), L"Ошибка: '1);ShutDownServer();//' is not a number.");
  EXPECT_EQ(Text(kMemo2Id), kObjectCall);
  EXPECT_EQ(Selection(Control(kMemo1Id)), LineSelection(kObjectLine, kPlantedLine));
}

TEST_F(WindowTest, convertBack_replacesInputWithEntriesAsOneEdit) {
  SetText(kMemo1Id, L"earlier map\r\nof two lines");
  // This pass finds no entries but puts text in the status line, so the empty line checked after
  // converting back shows that the second press cleared it.
  ClickWithMouseOn(kButton1Id);
  EXPECT_EQ(Text(kLabel1Id), L"Записано: ничего.");
  // The comment, the blank line and the lone brace give no entries. The two calls give one each,
  // between the map's opening and closing lines.
  const std::wstring script =
      Lines({L"// the map", kScriptObjectCall, L"", kScriptVehicleCall, L"}"});
  SetText(kMemo2Id, script);

  ClickWithMouseOn(kButton3Id);

  EXPECT_EQ(Text(kMemo1Id), Lines({L"<map>", kScriptObjectEntry, kScriptVehicleEntry, L"</map>"}));
  EXPECT_EQ(Text(kMemo2Id), script);
  EXPECT_EQ(Text(kLabel1Id), L"");
  // The map it replaced is one Ctrl+Z away.
  SetFocus(Control(kMemo1Id));
  // An edit control drops its undo state when its text is set with WM_SETTEXT, so the entries have
  // to go in as an undoable edit, and as a single one for one Ctrl+Z to bring both lines back.
  Press({VK_CONTROL, 'Z'});
  EXPECT_EQ(Text(kMemo1Id), L"earlier map\r\nof two lines");

  // A script without calls still replaces the pane, with an empty map; the forward direction
  // leaves its output as it was when there is nothing to write.
  SetText(kMemo2Id, L"main() {}");
  ClickWithMouseOn(kButton3Id);
  EXPECT_EQ(Text(kMemo1Id), Lines({L"<map>", L"</map>"}));
}

TEST_F(WindowTest, convertBackError_showsErrorBoxKeepsEntriesSelectsCallStart) {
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
  EXPECT_EQ(Text(kLabel1Id), L"Ошибка: 'angle' is not a number.");
  // The entries before the failing call, with no end of the map: a cut map is not taken for a
  // whole one.
  EXPECT_EQ(Text(kMemo1Id), Lines({L"<map>", kScriptVehicleEntry}));
  EXPECT_EQ(Text(kMemo2Id), script);
  EXPECT_EQ(Selection(Control(kMemo2Id)), LineSelection(kScriptVehicleCall, failing));
  EXPECT_EQ(GetFocus(), Control(kMemo2Id));
}

// Each press says what that pass wrote, or what the error box said of the error that ended it.
TEST_F(WindowTest, status_saysWhatEachConversionWrote) {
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
       true, L"Ошибка: 'weapon' is not a valid integer value."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetText(kMemo1Id, kObjectLine);
    Click(kButton1Id);
    EXPECT_EQ(Text(kLabel1Id), L"Записано: CreateObject 1.");
    SetText(kMemo1Id, c.map);

    BoxWatcher box;
    ClickWithMouseOn(kButton1Id);

    EXPECT_EQ(box.seen.shown, c.fails);
    EXPECT_EQ(Text(kLabel1Id), c.status);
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
  // Searching backwards from position 0 can only match at the start, so this checks that the text
  // shown, without its ellipsis, begins the whole text.
  EXPECT_EQ(whole.rfind(shown.substr(0, shown.size() - 1), 0), 0u) << Utf8(shown);
  RECT line{};
  GetClientRect(Control(kLabel1Id), &line);
  EXPECT_LE(TextWidth(Control(kLabel1Id), shown), line.right);
  EXPECT_GT(TextWidth(Control(kLabel1Id), shown), line.right * 9 / 10);

  // The pointer resting on the line shows the tooltip.
  const HWND tip = TipOf(Handle());
  ASSERT_NE(tip, nullptr);
  MoveMouse(Control(kLabel1Id), {line.right / 2, line.bottom / 2});
  // The tooltip appears after a delay and needs this thread's messages handled, so the wait works
  // the queue between sleeps. It ends once the tooltip is visible, or after 500 sleeps of 10 ms.
  for (int waited = 0; waited < 5000 && !IsWindowVisible(tip); waited += 10) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ProcessMessage(Handle(), message);
    Sleep(10);
  }
  EXPECT_TRUE(IsWindowVisible(tip));
  MoveMouse(nullptr, {0, 0});  // to the screen's corner
  Pump(Handle());

  // Converting back empties the line, tooltip and all.
  ClickWithMouseOn(kButton3Id);
  EXPECT_EQ(Text(kLabel1Id), L"");
  EXPECT_EQ(TipText(Handle(), Control(kLabel1Id)), L"");
}

// What the game will not do as the map draws it: counted on the line, said whole in its
// tooltip, a line each.
TEST_F(WindowTest, status_warnings_countedOnTheLineWholeInTheTooltip) {
  std::wstring map;
  for (int i = 0; i < 1001; ++i)
    map += L"<object id=\"o\" model=\"7\" posX=\"1\" posY=\"2\" posZ=\"3\" />\r\n";
  map += L"<vehicle id=\"v\" model=\"411\" posX=\"1\" posY=\"2\" posZ=\"3\" rotX=\"9\" />";
  SetText(kMemo1Id, map);

  ClickWithMouseOn(kButton1Id);

  EXPECT_EQ(Text(kLabel1Id), L"Записано: CreateObject 1001, CreateVehicle 1. Внимание: 2.");
  EXPECT_EQ(TipText(Handle(), Control(kLabel1Id)),
            L"CreateObject: 1001, игра создаёт не больше 1000.\r\n"
            L"Наклонённые машины: 1, встанут ровно.");
}

// The system's box shows its text whole, the full stop the window adds included.
TEST_F(WindowTest, errorBox_addsAFullStopAfterACharacterThatSortsAfterIt) {
  const struct {
    const char* message;
    std::wstring_view shown;
  } cases[] = {
      {"failed", L"failed."},
      {"failed.", L"failed."},
      {"ошибка", L"ошибка."},
      {"in «x»", L"in «x»."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    BoxWatcher box;
    form_->ShowError(std::runtime_error(c.message));
    ASSERT_TRUE(box.seen.shown);
    EXPECT_EQ(box.seen.text, c.shown);
    EXPECT_EQ(box.seen.title, L"Vornic-Telmar converter");
  }
}

TEST_F(WindowTest, errorBox_showsTheWholeMessageThroughANul) {
  BoxWatcher box;
  // The literal is split because "\01" would be read as one octal escape, and the `s` suffix keeps
  // the characters after the NUL. A message box takes null-terminated text, so the NUL must be
  // replaced, here by U+2400, or the message would end after the 3.
  form_->ShowError(
      conversion::ConversionError("3\0"
                                  "1"s));
  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"'3\u24001' is not a valid integer value.");
}

}  // namespace
}  // namespace wintest
