// The main window: the input and output panes, the convert, convert-back and import buttons, the
// check boxes of the conversion's options, the format list and the status line.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include <QFileDialog>
#include <QWidget>

#include "format_list.h"
#include "option_boxes.h"
#include "pane_conversion.h"
#include "user_dialogs.h"

class QCheckBox;
class QDropEvent;
class QPlainTextEdit;
class TPaneSource;

namespace Ui {
class TForm1;
}

class TForm1 final : public QWidget {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Replaces the file dialog and message box, for tests.
  void setDialogs(std::unique_ptr<TUserDialogs> dialogs) { dialogs_ = std::move(dialogs); }

  // Converts the input pane's map lines by the chosen format, or with the options ticked now for
  // «Стандартный», appending the lines to the output pane, which then shows the first of them at
  // its top, and says in the status line what it wrote. A format that is wrong or cannot be
  // read throws before any pane changes. On a conversion error the lines before it stay
  // appended, the failing line is selected, and the error goes on to the caller. After any error
  // the status line says what the error box will.
  void Button1Click();
  // Asks for a map file and imports it.
  void Button2Click();
  // Converts the output pane's call lines back into map entries, by the chosen format's calls
  // unless it is «Стандартный»; the entries replace the input pane's text, and the status line
  // empties. A format that is wrong or cannot be read throws before anything changes. On a
  // conversion error the entries before it replace the text, the line where the failing call
  // starts is selected, and the error goes on to the caller. After any error the status line
  // says what the error box will.
  void Button3Click();
  // Replaces the text of `pane` with the file at `path`, or says that there is no such file.
  // Throws std::runtime_error when the file cannot be read.
  void ImportMapFile(const QString& path, QPlainTextEdit& pane);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // Takes the item just chosen in the format list: asks for a format file for «Из файла…», going
  // back to the item chosen before on a cancel, and greys out the option boxes for any format.
  void ComboBox1Change();
  // Fills the format list with the items of formats_, choosing none.
  void FillFormatList();
  // What the boxes and the format list choose now; a format file is read again when the
  // conversion starts.
  window::ConversionChoice Choice() const;
  // Shows how a conversion of `source`, the text of `pane`, ended: the status line, and after an
  // error the failing line selected and the error going on to the caller.
  void ShowEnd(const window::ConversionEnd& end, QPlainTextEdit& pane, const TPaneSource& source);
  // Takes a drag that carries one local file, importing it on the drop; false for any other.
  bool TakeFileDrop(QDropEvent& event);
  // Selects line `index` of `source`, the text of `pane`, and gives `pane` the focus.
  static void SelectLine(QPlainTextEdit& pane, const TPaneSource& source, std::size_t index);
  // Shows UTF-8 `text` in the status line, cut to its width; then the whole text is its tooltip.
  void ShowStatus(std::string_view text, std::string_view warnings);

  std::unique_ptr<Ui::TForm1> ui_;
  QFileDialog OpenDialog1{this};  // the import's
  QFileDialog OpenDialog2{this};  // the format file's
  window::FormatList formats_;
  std::size_t format_item_ = 0;  // the item chosen in the list, «Из файла…» never
  // CheckBox1, CheckBox2, …, one for each option, in the table's order.
  std::array<QCheckBox*, window::kOptionBoxCount> check_boxes_{};
  std::unique_ptr<TUserDialogs> dialogs_ = std::make_unique<TUserDialogs>();
  bool frame_fitted_ = false;
};
