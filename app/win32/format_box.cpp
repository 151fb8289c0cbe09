#include "format_box.h"

#include <commctrl.h>

#include <string_view>

#include "controls.h"
#include "map_file.h"
#include "wide_text.h"
#include "window_layout.h"

void TFormatBox::Create(HWND parent, int label_id, int list_id) {
  Label2 = CreateControl(parent, WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, label_id,
                         window::kFormatLabel);
  ComboBox1 = CreateControl(parent, WC_COMBOBOXW, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
                            list_id, {});
  Fill();
}

void TFormatBox::LayOut(HFONT font, UINT dpi) {
  SendMessageW(Label2, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(ComboBox1, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  Place(Label2, window::kFormatLabelRect, dpi);
  // The closed list takes its height from its font; open, it shows up to 30 items, the common
  // controls' own number, whatever height it is given.
  Place(ComboBox1, window::kFormatListRect, dpi);
}

void TFormatBox::TakeChoice(HWND owner, TUserDialogs& dialogs) {
  const LRESULT selected = SendMessageW(ComboBox1, CB_GETCURSEL, 0, 0);
  if (selected == CB_ERR || static_cast<std::size_t>(selected) == chosen_) return;
  const std::vector<std::string> items = formats_.Items();
  chosen_ = formats_.Pick(static_cast<std::size_t>(selected), chosen_, [&] {
    // The list shows the choice that stands while the dialog asks, and after a cancel; a notice
    // of the same selection handled while the dialog shows then finds nothing new.
    SendMessageW(ComboBox1, CB_SETCURSEL, chosen_, 0);
    OpenDialog2.filter = Wide(window::kFormatFilter);
    OpenDialog2.filter_index = window::kFormatFilterIndex;
    OpenDialog2.title = Wide(window::kFormatOpenTitle);
    const std::optional<std::wstring> path = dialogs.ChooseFile(owner, OpenDialog2);
    return path ? std::optional<std::string>(Utf8(*path)) : std::nullopt;
  });
  if (formats_.Items() != items) Fill();
}

bool TFormatBox::IsStandard() const {
  return formats_.ChoiceAt(chosen_) == window::FormatList::Choice::kStandard;
}

std::optional<window::FormatSource> TFormatBox::ChosenFormat() const {
  return formats_.SourceAt(chosen_,
                           [](const std::string& path) { return ReadFormatFile(Wide(path)); });
}

void TFormatBox::Fill() {
  SendMessageW(ComboBox1, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : formats_.Items()) {
    SendMessageW(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  }
  SendMessageW(ComboBox1, CB_SETCURSEL, chosen_, 0);
}
