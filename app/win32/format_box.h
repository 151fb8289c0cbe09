// The format list: the label «Формат:», the drop-down list of window::FormatList below it, and
// the format file chosen through it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "format_list.h"
#include "user_dialogs.h"

class TFormatBox final {
 public:
  // Makes the label and then the list, a tab stop, as children of `parent`, with «Стандартный»
  // chosen.
  void Create(HWND parent, int label_id, int list_id);

  HWND List() const { return ComboBox1; }

  // Places the label and the list, in `font`, for `dpi`.
  void LayOut(HFONT font, UINT dpi);

  // Takes the item selected in the list as the choice. «Из файла…» asks for a format file
  // through `dialogs`, over `owner`; the file chosen then shows by its name and is chosen, and a
  // cancel goes back to the item chosen before.
  void TakeChoice(HWND owner, TUserDialogs& dialogs);

  // Whether «Стандартный» is chosen: the built-in calls and the option boxes.
  bool IsStandard() const;

  // The chosen format's name and text for a conversion; nothing for «Стандартный». A format file
  // is read again each time; one that cannot be read throws std::runtime_error.
  std::optional<window::FormatSource> ChosenFormat() const;

 private:
  // Fills the list with the items, the chosen one selected.
  void Fill();

  HWND Label2 = nullptr;
  HWND ComboBox1 = nullptr;
  window::FormatList formats_;
  std::size_t chosen_ = 0;  // the item chosen, in the list's order
  TOpenDialog OpenDialog2;
};
