// Converting and converting back by the format chosen in the list: a shipped format, a format
// file read again at each conversion, and a format's errors.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "window_fixture.h"
#include "window_texts.h"

namespace wintest {
namespace {

constexpr wchar_t kStreamedObjectCall[] =
    L"CreateDynamicObject(1337, 10.5, -3.0, 4.0, 0.0, 0.0, 90.0, -1, 0, -1, 300.0, 300.0); // o1";

TEST_F(WindowTest, convertByFormat_writesByItsRulesAndCountsByElement) {
  // The boxes' options are the built-in calls': a format writes by its own rules.
  ClickBox(kCheckBox2Id);
  ChooseFormat(ShippedItem("streamer"));
  SetText(kMemo1Id, Lines({L"<map>", kObjectLine, kVehicleLine, LR"(<checkpoint id="c" />)",
                           kPickupLine, kObjectLine, L"</map>"}));
  SetText(kMemo2Id, L"old");

  ClickWithMouseOn(kButton1Id);

  // Then the part of removed buildings, which this map has none of, after its comment line.
  EXPECT_EQ(Text(kMemo2Id),
            Lines({L"old", kStreamedObjectCall,
                   L"AddStaticVehicleEx(411, 1.0, 2.0, 3.0, 180.0, -1, -1, 600);",
                   L"CreateDynamicPickup(1240, 22, 1.0, 2.0, 3.0, -1, 0, -1, 100.0);",
                   kStreamedObjectCall,
                   L"// Removed buildings and their LOD models: these lines belong in "
                   L"OnPlayerConnect(playerid), where playerid is the player who joins."}));
  EXPECT_EQ(Text(kLabel1Id), L"Записано: object 2, vehicle 1, pickup 1. Без вызова: checkpoint 1.");
}

TEST_F(WindowTest, convertByFormatFile_readsTheFileAgainAtEachConversion) {
  // Windows-1251, as a map file may be.
  const std::wstring path = ChooseFormatFile(L"my.fmt",
                                             "@begin: // \xCA\xE0\xF0\xF2\xE0\n"
                                             "object: X({model});\n");
  SetText(kMemo1Id, kObjectLine);

  ClickWithMouseOn(kButton1Id);
  EXPECT_EQ(Text(kMemo2Id), Lines({L"// Карта", L"X(1337);"}));
  EXPECT_EQ(Text(kLabel1Id), L"Записано: object 1.");

  WriteMap(L"my.fmt", "object: Y({model}); // \xD0\x96\n");
  ClickWithMouseOn(kButton1Id);
  EXPECT_EQ(Text(kMemo2Id), Lines({L"// Карта", L"X(1337);", L"Y(1337); // Ж"}));

  // Gone: the import's message, and nothing converted.
  DeleteFileW(path.c_str());
  BoxWatcher box;
  ClickWithMouseOn(kButton1Id);
  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, Wide(window::ErrorBoxText(window::CannotOpenMessage(
                               Utf8(path), SystemErrorText(ERROR_FILE_NOT_FOUND)))));
  EXPECT_EQ(Text(kMemo2Id), Lines({L"// Карта", L"X(1337);", L"Y(1337); // Ж"}));
}

// The calls of the format's rules give entries of their elements; other calls are no entries.
// A call that cannot be read keeps the entries before it and is selected.
TEST_F(WindowTest, convertBackByFormat_readsItsCallsIntoEntries) {
  ChooseFormat(ShippedItem("streamer"));
  SetText(kMemo1Id, L"earlier map");
  const std::wstring failing =
      L"CreateDynamicObject(1337, x, -3.0, 4.0, 0.0, 0.0, 90.0, -1, 0, -1, 300.0, 300.0);";
  const std::wstring script =
      Lines({L"CreateObject(1, 2, 3, 4, 0, 0, 0);", kStreamedObjectCall,
             L"AddStaticVehicleEx(411, 1.0, 2.0, 3.0, 180.0, -1, -1, 600);"});
  const std::wstring entries =
      Lines({L"<map>",
             LR"x(    <object id="object (1)" model="1337" posX="10.5" posY="-3.0" posZ="4.0" )x"
             LR"x(rotX="0.0" rotY="0.0" rotZ="90.0" dimension="-1" interior="0" />)x",
             LR"x(    <vehicle id="vehicle (1)" model="411" posX="1.0" posY="2.0" posZ="3.0" )x"
             LR"x(rotZ="180.0" />)x"});
  SetText(kMemo2Id, script);

  ClickWithMouseOn(kButton3Id);

  EXPECT_EQ(Text(kMemo1Id), Lines({entries, L"</map>"}));
  EXPECT_EQ(Text(kLabel1Id), L"");

  SetText(kMemo2Id, Lines({script, failing}));
  BoxWatcher box;
  ClickWithMouseOn(kButton3Id);
  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"'x' is not a number.");
  EXPECT_EQ(Text(kMemo1Id), entries);
  EXPECT_EQ(Selection(Control(kMemo2Id)), LineSelection(script, failing));
  EXPECT_EQ(GetFocus(), Control(kMemo2Id));
}

// A format that is wrong is refused before anything is converted, by either button; the status
// line says what the box said.
TEST_F(WindowTest, formatError_showsInTheErrorBoxAndConvertsNothing) {
  const struct {
    const char* what;
    int button;
    std::wstring message;
  } cases[] = {
      {"convert", kButton1Id, L"bad.fmt:1: no ':' after the element name."},
      {"convert back", kButton3Id, L"bad.fmt:1: no ':' after the element name."},
      {"convert back by a format with no call", kButton3Id,
       L"values:6: no rule holds a call to read."},
  };
  ChooseFormatFile(L"bad.fmt", "object {model}\n");
  const std::size_t bad = ShownFormat();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChooseFormat(c.message.starts_with(L"values") ? ShippedItem("values") : bad);
    SetText(kMemo1Id, kObjectLine);
    SetText(kMemo2Id, kScriptVehicleCall);
    SendMessageW(Control(kMemo1Id), EM_SETSEL, 0, 0);
    SendMessageW(Control(kMemo2Id), EM_SETSEL, 0, 0);

    BoxWatcher box;
    ClickWithMouseOn(c.button);

    ASSERT_TRUE(box.seen.shown);
    EXPECT_EQ(box.seen.text, c.message);
    EXPECT_TRUE(box.seen.icon);
    EXPECT_EQ(Text(kMemo1Id), kObjectLine);
    EXPECT_EQ(Text(kMemo2Id), kScriptVehicleCall);
    EXPECT_EQ(Selection(Control(kMemo1Id)), std::make_pair(DWORD{0}, DWORD{0}));
    EXPECT_EQ(Selection(Control(kMemo2Id)), std::make_pair(DWORD{0}, DWORD{0}));
    EXPECT_EQ(Text(kLabel1Id), L"Ошибка: " + c.message);
  }
}

// A value in a rule's comment may hold no control byte: a tab stops the conversion at its line.
TEST_F(WindowTest, convertByFormat_aValueThatCannotStandInAComment_selectsItsLine) {
  ChooseFormatFile(L"commented.fmt", "object: X({model}); // {id}\n");
  const std::wstring failing = L"<object id=\"a\tb\" model=\"2\" />";
  SetText(kMemo1Id, Lines({kObjectLine, failing, kObjectLine}));
  SetText(kMemo2Id, L"");

  BoxWatcher box;
  ClickWithMouseOn(kButton1Id);

  ASSERT_TRUE(box.seen.shown);
  EXPECT_EQ(box.seen.text, L"'a\tb' cannot stand in a comment.");
  EXPECT_EQ(Text(kMemo2Id), L"X(1337); // o1");
  EXPECT_EQ(Text(kLabel1Id), L"Ошибка: 'a\tb' cannot stand in a comment.");
  EXPECT_EQ(Selection(Control(kMemo1Id)), LineSelection(kObjectLine, failing));
  EXPECT_EQ(GetFocus(), Control(kMemo1Id));
}

}  // namespace
}  // namespace wintest
