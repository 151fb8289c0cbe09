// Importing a map file through the dialog or a drop, the busy pointer, the boxes and the real
// file dialog, and closing the window.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "message_loop.h"
#include "window_fixture.h"
#include "window_texts.h"

namespace wintest {
namespace {

// Notes the pointer each time a pane is given text, which happens only inside the handlers.
LRESULT CALLBACK CursorNoting(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                              DWORD_PTR seen) {
  // An edit control takes text by either of these messages, so the pointer is noted whichever way
  // a handler writes. It is noted before the message goes on, while the handler is still at work.
  if (message == WM_SETTEXT || message == EM_REPLACESEL) {
    reinterpret_cast<std::vector<HCURSOR>*>(seen)->push_back(GetCursor());
  }
  // Without this call the pane would never get its text: the subclass only looks on.
  return DefSubclassProc(pane, message, wparam, lparam);
}

using namespace std::string_literals;

TEST_F(WindowTest, handlers_showTheBusyPointerWhileTheyWork) {
  std::vector<HCURSOR> seen;
  for (const int id : {kMemo1Id, kMemo2Id}) {
    // The vector's address travels as the subclass's reference data, so the vector has to outlive
    // the subclassing, which the last loop of this test ends.
    SetWindowSubclass(Control(id), CursorNoting, 0, reinterpret_cast<DWORD_PTR>(&seen));
  }
  const HCURSOR before = GetCursor();

  dialogs_->answer = WriteMap(L"map.map", Utf8(kObjectLine));
  Click(kButton2Id);  // import
  // Comparing with a list of one checks two things at once: the handler gave a pane text exactly
  // once, and the busy pointer was showing when it did.
  EXPECT_EQ(seen, std::vector<HCURSOR>{WaitCursor()});
  EXPECT_EQ(GetCursor(), before);

  seen.clear();
  Click(kButton1Id);  // convert
  EXPECT_EQ(seen, std::vector<HCURSOR>{WaitCursor()});
  EXPECT_EQ(GetCursor(), before);

  SetText(kMemo2Id, kScriptVehicleCall);
  // Cleared after the pane is filled, not before, so that a note taken of the test's own text does
  // not count as the handler's.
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
  // The procedure and the id 0 together name a subclass, so both must match what SetWindowSubclass
  // was given.
  for (const int id : {kMemo1Id, kMemo2Id}) RemoveWindowSubclass(Control(id), CursorNoting, 0);
}

// Line breaks of each kind come out as CR LF, while a missing final break stays missing. The
// encoding is settled for the file as a whole: in D0 96 D0 the first two bytes would make one
// UTF-8 letter, but the last D0 lacks its second byte, so all three are read as Windows-1251 and
// give three characters.
TEST_F(WindowTest, import_replacesInputWithDecodedLines) {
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

    // Called on the form directly, with no dialog between, so a case fails only through reading
    // and decoding.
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

  // An empty answer is the user's Cancel, after which the pane must still hold what the first
  // import put there.
  dialogs_->answer.reset();
  Click(kButton2Id);
  EXPECT_EQ(Text(kMemo1Id), L"first\r\n");

  EXPECT_EQ(dialogs_->shows, 2);
  EXPECT_EQ(dialogs_->owner, Handle());
  EXPECT_EQ(dialogs_->title, L"Выбор нужного файла");
  EXPECT_EQ(dialogs_->filter, L"Все файлы (*.*)|*.*|Карты(.map)|*.map");
  // Filters are counted from 1, so 2 is the pair for *.map and not the one for all files.
  EXPECT_EQ(dialogs_->filter_index, 2);
  EXPECT_TRUE(dialogs_->messages.empty());
}

TEST_F(WindowTest, importNoFile_showsNotFound) {
  // A folder of that name does exist, so a bare check for existence would let it through; it has
  // to count as no file.
  fs::create_directory(dir_ / L"folder.map");
  for (const wchar_t* name : {L"missing.map", L"folder.map"}) {
    SetText(kMemo1Id, L"kept");
    // Cleared in each round, since the check below wants exactly one message for each name.
    dialogs_->messages.clear();
    dialogs_->answer = (dir_ / name).wstring();

    Click(kButton2Id);

    EXPECT_EQ(dialogs_->messages, std::vector<std::wstring>{L"Файл не найден!"}) << name;
    EXPECT_EQ(Text(kMemo1Id), L"kept") << name;
  }
}

TEST_F(WindowTest, importUnreadable_showsErrorBoxKeepsPane) {
  const std::wstring locked = WriteMap(L"locked.map", "text\n");
  // The `s` suffix keeps all four characters; a plain literal would end at the NUL when made into
  // a string.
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

    // Made before the click, since a modal box holds the click up until it is answered.
    BoxWatcher box;
    Click(kButton2Id);

    ASSERT_TRUE(box.seen.shown);
    EXPECT_EQ(box.seen.text, c.message);
    EXPECT_TRUE(box.seen.icon);
    EXPECT_NE(box.seen.cursor, WaitCursor());
    EXPECT_EQ(Text(kMemo1Id), L"kept");
  }
  // Held until both cases are done: the sharing violation lasts only while this handle is open,
  // and the file cannot be deleted before it is closed.
  CloseHandle(holder);
  // These errors come in a real system box, which the watcher sees, and not through the test's own
  // dialogs, whose list stays empty.
  EXPECT_TRUE(dialogs_->messages.empty());
}

TEST_F(WindowTest, importADeviceName_showsErrorBoxKeepsPane) {
  SetText(kMemo1Id, L"kept");
  dialogs_->answer = (dir_ / L"nul.map").wstring();  // the NUL device, in any folder

  BoxWatcher box;
  Click(kButton2Id);

  ASSERT_TRUE(box.seen.shown);
  // Searching backwards from position 0 can match only at the very start, so this checks how the
  // text begins and leaves the rest open.
  EXPECT_EQ(box.seen.text.rfind(L"Cannot open file \"", 0), 0u) << Utf8(box.seen.text);
  EXPECT_EQ(Text(kMemo1Id), L"kept");
}

// Builds what the shell posts when files are dropped on a window.
HGLOBAL DroppedFiles(const std::vector<std::wstring>& paths) {
  std::size_t characters = 1;  // the list ends in an empty name
  for (const std::wstring& path : paths) characters += path.size() + 1;
  // GHND zeroes the block, and the zeros serve as the terminators, which the copying below never
  // writes. For the paths "ab" and "c" the count is 1 + 3 + 2 = 6 characters.
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // The offset in bytes from the start of the structure to the names. It must agree with `drop +
  // 1` below, where they are written.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* name = reinterpret_cast<wchar_t*>(drop + 1);
  for (const std::wstring& path : paths) {
    path.copy(name, path.size());
    name += path.size() + 1;
  }
  GlobalUnlock(memory);
  // Not freed here: by the shell's convention the block belongs to whoever receives WM_DROPFILES,
  // who releases it with DragFinish.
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

  // The loop's result is the status given to PostQuitMessage, so 0 means that closing ended it and
  // 99 that the timer did.
  EXPECT_EQ(RunMessageLoop(Handle()), 0);
  // A timer with no window is known only by the id that SetTimer returned.
  KillTimer(nullptr, guard);
  EXPECT_FALSE(box.seen.shown);
  EXPECT_EQ(Handle(), nullptr);
}

// The window's own box, through the system's: titled with the application's title, as every box
// of the program is, where a missing title would show empty, or "Error" for none at all.
TEST_F(WindowTest, notFoundBox_plainTitledAndCentredOnTheScreen) {
  form_.reset();
  form_.emplace();  // with the real dialogs
  ShowForm();
  SetText(kMemo1Id, L"kept");
  BoxWatcher box;
  form_->ImportMapFile((dir_ / L"missing.map").wstring(), Control(kMemo1Id));

  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"Файл не найден!");
  EXPECT_EQ(box.seen.title, L"Vornic-Telmar converter");
  EXPECT_FALSE(box.seen.icon);
  EXPECT_EQ(box.seen.buttons, 1);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // The middles are compared, with 2 pixels allowed for odd sizes and integer halving: on a work
  // area from 0 to 1920 the box may be centred anywhere from 958 to 962.
  EXPECT_NEAR((box.seen.rect.left + box.seen.rect.right) / 2, (work.left + work.right) / 2, 2);
  EXPECT_NEAR((box.seen.rect.top + box.seen.rect.bottom) / 2, (work.top + work.bottom) / 2, 2);
  EXPECT_EQ(Text(kMemo1Id), L"kept");
}

TEST_F(WindowTest, openDialog_setUpAsDesignedLetsAMissingNameThrough) {
  constexpr int kReadOnly = 0x410;  // the system dialog's read-only check box
  const std::wstring missing = (dir_ / L"новая.map").wstring();
  std::wstring filter_shown;
  // Starts as true so that the check below fails if the watcher's function never ran.
  bool read_only_shown = true;
  BoxWatcher dialog([&, answer = AnswerFileDialog(missing, filter_shown)](HWND shown) {
    const HWND read_only = GetDlgItem(shown, kReadOnly);
    // Looked at before the dialog is answered, since the answer closes it. A check box that is
    // absent and one that is hidden both count as not shown.
    read_only_shown = read_only != nullptr && IsWindowVisible(read_only);
    answer(shown);
  });
  TOpenDialog settings;
  settings.filter = Wide(window::kOpenFilter);
  settings.filter_index = window::kOpenFilterIndex;
  settings.title = Wide(window::kOpenTitle);

  const std::optional<std::wstring> chosen = settings.Execute(Handle());

  ASSERT_TRUE(dialog.seen.shown);
  EXPECT_EQ(dialog.seen.title, L"Выбор нужного файла");
  EXPECT_EQ(filter_shown, L"Карты(.map)");
  EXPECT_FALSE(read_only_shown);
  // The dialog hands back a name that no file has; it is ImportMapFile that then tells the user
  // the file was not found.
  EXPECT_EQ(chosen, missing);
}

}  // namespace
}  // namespace wintest
