// The window driven from the keyboard, key presses going through the program's message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "window_fixture.h"

namespace wintest {
namespace {

TEST_F(WindowTest, tabAndShiftTab_moveThroughControlsInOrder) {
  const int order[] = {kMemo1Id,     kMemo2Id,     kButton1Id,   kButton3Id,   kButton2Id,
                       kCheckBox1Id, kCheckBox2Id, kCheckBox3Id, kComboBox1Id, kMemo1Id};
  SetFocus(Control(kMemo1Id));
  for (std::size_t i = 1; i < std::size(order); ++i) {
    Press({VK_TAB});
    EXPECT_EQ(GetFocus(), Control(order[i])) << i;
  }
  for (std::size_t i = std::size(order) - 1; i-- > 0;) {
    Press({VK_SHIFT, VK_TAB});
    EXPECT_EQ(GetFocus(), Control(order[i])) << i;
  }
  EXPECT_TRUE(Text(kMemo1Id).empty());  // no Tab typed into a pane
}

TEST_F(WindowTest, enterAndSpace_pressTheFocusedButton) {
  for (const WORD key : {WORD{VK_RETURN}, WORD{VK_SPACE}}) {
    SetText(kMemo1Id, kObjectLine);
    SetText(kMemo2Id, L"");
    SetFocus(Control(kButton1Id));

    Press({key});

    EXPECT_EQ(Text(kMemo2Id), kObjectCall) << key;

    SetText(kMemo2Id, kScriptVehicleCall);
    SetFocus(Control(kButton3Id));
    Press({key});
    EXPECT_EQ(Text(kMemo1Id), Lines({L"<map>", kScriptVehicleEntry, L"</map>"})) << key;
  }
}

TEST_F(WindowTest, space_ticksAndUnticksTheFocusedBox) {
  for (const int id : kCheckBoxIds) {
    SetFocus(Control(id));
    Press({VK_SPACE});
    EXPECT_TRUE(Ticked(id)) << id;
    Press({VK_SPACE});
    EXPECT_FALSE(Ticked(id)) << id;
  }
}

// Select-all is the edit control of common controls version 6, which only the manifest brings.
TEST_F(WindowTest, ctrlA_selectsTheWholeFocusedPane) {
  for (const int id : {kMemo1Id, kMemo2Id}) {
    const std::wstring text = L"first line\r\nsecond line";
    SetText(id, text);
    SetFocus(Control(id));
    SendMessageW(Control(id), EM_SETSEL, 3, 3);

    Press({VK_CONTROL, 'A'});

    EXPECT_EQ(Selection(Control(id)), std::make_pair(DWORD{0}, static_cast<DWORD>(text.size())));
    EXPECT_EQ(Text(id), text);  // nothing typed
  }
}

}  // namespace
}  // namespace wintest
