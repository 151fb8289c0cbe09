// The main window: the input and output panes, the convert, convert-back and import buttons, the
// check boxes of the conversion's options, the format list and the status line.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "format_box.h"
#include "option_boxes.h"
#include "pane_conversion.h"
#include "user_dialogs.h"
#include "win_handles.h"
#include "window_layout.h"

// The controls' identifiers, in tab order: the check boxes, one for each option in the table's
// order, come after the buttons, then the format list's label before the list, then the status
// line; the labels take no focus. None is IDOK or IDCANCEL, which the message loop sends for
// Enter and Esc.
enum ControlId : int {
  kMemo1Id = 101,
  kMemo2Id,
  kButton1Id,
  kButton3Id,
  kButton2Id,
  kLabel2Id,
  kComboBox1Id,
  kLabel1Id,
  kCheckBox1Id = 201,  // CheckBox1; CheckBox i + 1 is kCheckBox1Id + i
};
static_assert(kLabel1Id < kCheckBox1Id);

class TForm1 final {
 public:
  // Creates the window, hidden, laid out for the display it will show on.
  explicit TForm1(std::unique_ptr<TUserDialogs> dialogs = std::make_unique<TUserDialogs>());
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return handle_; }

  // Converts the input pane's map lines by the chosen format, or with the options ticked now for
  // «Стандартный», appending the lines written to the output pane in one edit, which then shows
  // the first of them at its top, and says in the status line what it wrote. A format that
  // is wrong goes on to the caller before anything is converted. On a conversion error the lines
  // before it stay appended, the failing line is selected, and the error goes on to the caller.
  // After any error the status line says what the error box will.
  void Button1Click();
  // Asks for a map file and imports it.
  void Button2Click();
  // Converts the output pane's call lines back into map entries, by the chosen format's calls
  // unless «Стандартный» is chosen; the entries replace the input pane's text in one edit that
  // can be undone, and the status line is emptied. A format that is wrong, or has no call to read
  // back, goes on to the caller before anything is converted. On a conversion error the
  // entries before it replace the text, the line where the failing call starts is selected, and
  // the error goes on to the caller. After any error the status line says what the error box
  // will.
  void Button3Click();
  // Replaces the text of `pane` with the file at `path`, or says that there is no such file.
  // Throws std::runtime_error when the file cannot be read.
  void ImportMapFile(const std::wstring& path, HWND pane);

  // The one place where an error that ended a handler is shown, in the error box. The program
  // then goes on.
  void ShowError(const std::exception& error) noexcept;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  void OnActivate(WPARAM wparam);
  void OnCommand(int id, int code);
  // The window takes no size below its design's, at which every control shows whole.
  void OnGetMinMaxInfo(MINMAXINFO& limits) const;
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void OnDropFiles(HDROP drop);
  // Takes the item selected in the format list as the choice, once the list is closed; the
  // option boxes are greyed for any format but «Стандартный».
  void OnFormatSelected();

  // Places the controls, and sets their fonts, for `dpi`.
  void LayOut(UINT dpi);
  // What the boxes and the format list choose now.
  window::ConversionChoice Choice() const;
  // Shows how a conversion of `text`, the UTF-8 text of `pane` split into `lines`, ended: the
  // status line, and after an error the failing line selected and the error going on to the
  // caller.
  void ShowEnd(const window::ConversionEnd& end, HWND pane, std::string_view text,
               const conversion::TextLines& lines);
  // Shows UTF-8 `text` in the status line, and `warnings` in its tooltip.
  void ShowStatus(std::string_view text, std::string_view warnings);
  // Fits the status text to the line's width and font: cut, it is the line's tooltip too, before
  // the warnings.
  void FitStatus();
  // Runs a handler, showing an error that ends it.
  template <class Handler>
  void Guarded(Handler handler) noexcept;

  HWND handle_ = nullptr;
  HWND Memo1 = nullptr;
  HWND Memo2 = nullptr;
  HWND Button1 = nullptr;
  HWND Button2 = nullptr;
  HWND Button3 = nullptr;
  HWND Label1 = nullptr;     // the status line
  HWND Label1Tip = nullptr;  // its tooltip, owned by the window
  // CheckBox1, CheckBox2, …, one for each option, in the table's order.
  std::array<HWND, window::kOptionBoxCount> CheckBoxes{};
  TFormatBox FormatBox1;  // the format list and its label
  TOpenDialog OpenDialog1;
  std::unique_ptr<TUserDialogs> dialogs_;
  UniqueFont font_;
  UniqueFont bold_font_;
  HWND focused_ = nullptr;         // the control to give the focus back to on activation
  UINT dpi_ = window::kDesignDpi;  // that of the layout
  std::string status_;             // the status line's whole text, UTF-8
  std::string warnings_;           // the warnings its tooltip shows, UTF-8
};
