// The format list: its place and items, the keys and the mouse that choose in it, the option
// boxes it greys, and the format file chosen through its dialog.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls.h"
#include "conversion/format.h"
#include "window_fixture.h"
#include "window_layout.h"

namespace wintest {
namespace {

// «Стандартный», the shipped formats by name, then «Из файла…».
std::vector<std::wstring> ItemsAtStart() {
  std::vector<std::wstring> items{L"Стандартный"};
  for (const conversion::ShippedFormat& format : conversion::ShippedFormats()) {
    items.push_back(Wide(format.name));
  }
  items.emplace_back(L"Из файла…");
  return items;
}

bool Greyed(HWND control) { return !IsWindowEnabled(control); }

// Run at 96 and at 144 dots per inch: nothing of the label or the list is cut.
TEST_F(WindowTest, layout_formatListInTheGapBetweenTheButtonsShowsItsItemsWhole) {
  const HWND label = Control(kLabel2Id);
  const HWND list = Control(kComboBox1Id);
  EXPECT_EQ(ClassOf(label), L"Static");
  EXPECT_EQ(Text(kLabel2Id), L"Формат:");
  EXPECT_EQ(ClassOf(list), L"ComboBox");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(list, GWL_STYLE));
  EXPECT_EQ(style & 3, static_cast<DWORD>(CBS_DROPDOWNLIST));
  EXPECT_EQ(FormatItems(), ItemsAtStart());
  EXPECT_EQ(ShownFormat(), 0u);
  EXPECT_EQ(Text(kComboBox1Id), L"Стандартный");

  const window::Rect& at = window::kFormatLabelRect;
  EXPECT_EQ(PlaceInClient(label),
            (RECT{Scaled(at.left), Scaled(at.top), Scaled(at.left) + Scaled(at.width),
                  Scaled(at.top) + Scaled(at.height)}));
  // The list's closed height is the one it takes for its font.
  const window::Rect& designed = window::kFormatListRect;
  const RECT placed = PlaceInClient(list);
  EXPECT_EQ(placed.left, Scaled(designed.left));
  EXPECT_EQ(placed.top, Scaled(designed.top));
  EXPECT_EQ(placed.right, Scaled(designed.left) + Scaled(designed.width));
  EXPECT_LT(PlaceInClient(Control(kButton1Id)).right, placed.left);
  EXPECT_LT(placed.right, PlaceInClient(Control(kButton3Id)).left);
  EXPECT_LE(PlaceInClient(label).bottom, placed.top);
  EXPECT_LE(placed.bottom, PlaceInClient(Control(kLabel1Id)).top);
  for (const HWND control : {label, list}) {
    const LOGFONTW font = FontOf(control);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(font.lfHeight, Scaled(-11));
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
  }

  // The label's text, and each item in the list's text field, fit whole.
  const int line_height = LineHeightIn(label);
  RECT label_inside{};
  GetClientRect(label, &label_inside);
  EXPECT_LE(TextWidth(label, Text(kLabel2Id)), label_inside.right);
  EXPECT_LE(line_height, label_inside.bottom);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(list, &info));
  EXPECT_LE(line_height, info.rcItem.bottom - info.rcItem.top);
  for (const std::wstring& item : FormatItems()) {
    EXPECT_LT(TextWidth(list, item), info.rcItem.right - info.rcItem.left) << Utf8(item);
  }

  // Open, it shows every item, with no scroll bar.
  SetFocus(list);
  Press({VK_F4});
  ASSERT_TRUE(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0));
  RECT open{};
  GetClientRect(info.hwndList, &open);
  const auto item_height = static_cast<int>(SendMessageW(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_GE(open.bottom, static_cast<int>(FormatItems().size()) * item_height);
  EXPECT_EQ(SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0), 0);
  Press({VK_ESCAPE});
}

// As Windows users expect: Tab reaches the list, arrows choose in it closed, F4 and Alt+Down
// open it, and the arrows then move in it until Enter takes the item.
TEST_F(WindowTest, formatList_keysReachItChooseInItAndOpenIt) {
  const HWND list = Control(kComboBox1Id);
  SetFocus(Control(kCheckBox3Id));
  Press({VK_TAB});
  ASSERT_EQ(GetFocus(), list);

  Press({VK_DOWN});
  EXPECT_EQ(ShownFormat(), 1u);
  EXPECT_TRUE(Greyed(Control(kCheckBox1Id)));
  Press({VK_UP});
  EXPECT_EQ(ShownFormat(), 0u);
  EXPECT_FALSE(Greyed(Control(kCheckBox1Id)));

  for (const bool alt_down : {false, true}) {
    SCOPED_TRACE(alt_down ? "Alt+Down" : "F4");
    const std::size_t before = ShownFormat();
    if (alt_down) {
      Press({VK_MENU, VK_DOWN});
    } else {
      Press({VK_F4});
    }
    ASSERT_TRUE(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0));
    Press({VK_DOWN});
    EXPECT_TRUE(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0));
    Press({VK_RETURN});
    EXPECT_FALSE(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(ShownFormat(), before + 1);
    EXPECT_TRUE(Greyed(Control(kCheckBox1Id)));
    EXPECT_EQ(GetFocus(), list);
  }
  EXPECT_TRUE(dialogs_->messages.empty());
  EXPECT_EQ(dialogs_->shows, 0);
}

TEST_F(WindowTest, formatList_aFormatGreysTheOptionBoxesWhichKeepTheirTicks) {
  ClickBox(kCheckBox1Id);
  ClickBox(kCheckBox3Id);

  ChooseFormat(ShippedItem("race"));

  EXPECT_EQ(ShownFormat(), ShippedItem("race"));
  for (const int id : kCheckBoxIds) EXPECT_TRUE(Greyed(Control(id))) << id;
  ClickBox(kCheckBox2Id);  // a greyed box takes no click
  EXPECT_FALSE(Ticked(kCheckBox2Id));
  // Nor the focus: Shift+Tab from the list passes them by.
  SetFocus(Control(kComboBox1Id));
  Press({VK_SHIFT, VK_TAB});
  EXPECT_EQ(GetFocus(), Control(kButton2Id));

  ChooseFormat(0);

  for (const int id : kCheckBoxIds) EXPECT_FALSE(Greyed(Control(id))) << id;
  EXPECT_TRUE(Ticked(kCheckBox1Id));
  EXPECT_FALSE(Ticked(kCheckBox2Id));
  EXPECT_TRUE(Ticked(kCheckBox3Id));
}

TEST_F(WindowTest, formatFile_chosenShowsByItsNameAndACancelGoesBack) {
  const std::size_t from_file = FormatItems().size() - 1;
  ChooseFormat(ShippedItem("race"));

  ChooseFormatFile(L"мой формат.fmt", "object: X({model});\n");

  EXPECT_EQ(dialogs_->shows, 1);
  EXPECT_EQ(dialogs_->owner, Handle());
  EXPECT_EQ(dialogs_->title, L"Выбор формата");
  EXPECT_EQ(dialogs_->filter, L"Форматы (*.fmt)|*.fmt|Все файлы (*.*)|*.*");
  EXPECT_EQ(dialogs_->filter_index, 1);
  std::vector<std::wstring> items = ItemsAtStart();
  items.insert(items.end() - 1, L"мой формат.fmt");
  EXPECT_EQ(FormatItems(), items);
  const std::size_t file_item = from_file;
  EXPECT_EQ(ShownFormat(), file_item);
  EXPECT_EQ(Text(kComboBox1Id), L"мой формат.fmt");
  EXPECT_TRUE(Greyed(Control(kCheckBox1Id)));

  // Cancelled, from the file and from «Стандартный»: the choice before stands.
  dialogs_->answer.reset();
  for (const std::size_t before : {file_item, std::size_t{0}}) {
    ChooseFormat(before);
    ChooseFormat(file_item + 1);
    EXPECT_EQ(ShownFormat(), before);
    EXPECT_EQ(FormatItems(), items);
    EXPECT_EQ(Greyed(Control(kCheckBox1Id)), before != 0);
  }
  EXPECT_EQ(dialogs_->shows, 3);

  // Another file takes the place of the first.
  ChooseFormatFile(L"second.fmt", "object: Y({model});\n");
  items[file_item] = L"second.fmt";
  EXPECT_EQ(FormatItems(), items);
  EXPECT_EQ(ShownFormat(), file_item);
  EXPECT_TRUE(dialogs_->messages.empty());
}

// The system's own dialog, asked for from the keyboard.
TEST_F(WindowTest, formatFile_theRealDialogAsksForFormatFiles) {
  form_.reset();
  form_.emplace();
  ShowForm();
  const std::wstring path = WriteMap(L"race day.fmt", "checkpoint: C({posX});\n");
  std::wstring filter_shown;
  BoxWatcher dialog(AnswerFileDialog(path, filter_shown));
  SetFocus(Control(kComboBox1Id));

  Press({VK_END});

  ASSERT_TRUE(dialog.seen.shown);
  EXPECT_EQ(dialog.seen.title, L"Выбор формата");
  EXPECT_EQ(filter_shown, L"Форматы (*.fmt)");
  EXPECT_EQ(Text(kComboBox1Id), L"race day.fmt");
  EXPECT_EQ(GetFocus(), Control(kComboBox1Id));
}

}  // namespace
}  // namespace wintest
