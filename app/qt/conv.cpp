#include "conv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>

#include "application.h"
#include "elided_text.h"
#include "map_file.h"
#include "pane_lines.h"
#include "ui_conv.h"
#include "window_layout.h"
#include "window_texts.h"

namespace {

constexpr QRect ToQRect(window::Rect rect) {
  return {rect.left, rect.top, rect.width, rect.height};
}

// The window's place and size on the screen, frame included.
constexpr QRect kOuterGeometry = ToQRect(window::kWindowRect);

// Qt's name filters put the pattern in brackets after the description; the dialog shows only
// the description.
QStringList NameFilters(const QString& filter) {
  QStringList name_filters;
  const QList<QStringView> parts = QStringView(filter).split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    name_filters.append(parts[i] % u" (" % parts[i + 1] % u')');
  }
  return name_filters;
}

// Sets up `dialog` to open a file, with `filter` as its "|"-separated pairs and the pair at
// `filter_index` (from 1) chosen.
void SetUpOpenDialog(QFileDialog& dialog, std::string_view title, std::string_view filter,
                     int filter_index, QFileDialog::FileMode mode) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(mode);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(NameFilters(Text(filter)));
  dialog.selectNameFilter(dialog.nameFilters().value(filter_index - 1));
  dialog.setWindowTitle(Text(title));
}

QFont WindowFont() {
  QFont font;
  // Where the designed font is missing, one of the same narrow metrics keeps the bold captions
  // inside their buttons.
  font.setFamilies(
      {Text(window::kFontFace), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPixelSize(-window::kFontHeight);
  return font;
}

// The one local file a drag carries, or an empty string.
QString DraggedFile(const QMimeData& data) {
  const QList<QUrl> urls = data.urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
  ui_->setupUi(this);
  setWindowTitle(Text(window::kApplicationTitle));
  // The controls stand where designed, whatever the size: no smaller than designed, none is cut.
  setMinimumSize(kOuterGeometry.size());
  resize(kOuterGeometry.size());
  ui_->Memo1->setGeometry(ToQRect(window::kMemo1Rect));
  ui_->Memo2->setGeometry(ToQRect(window::kMemo2Rect));
  ui_->Button1->setGeometry(ToQRect(window::kButton1Rect));
  ui_->Button1->setText(Text(window::kConvertCaption));
  ui_->Button2->setGeometry(ToQRect(window::kButton2Rect));
  ui_->Button2->setText(Text(window::kImportCaption));
  ui_->Button3->setGeometry(ToQRect(window::kButton3Rect));
  // A push button draws a line break as one; read aloud, the caption keeps its blank.
  ui_->Button3->setText(Text(window::kConvertBackCaption).replace(u' ', u'\n'));
  ui_->Button3->setAccessibleName(Text(window::kConvertBackCaption));
  ui_->Label1->setGeometry(ToQRect(window::kLabel1Rect));
  // The option boxes, made from the table of options, in tab order between the import button
  // and the format list.
  QWidget* before = ui_->Button2;
  for (std::size_t i = 0; i < check_boxes_.size(); ++i) {
    QCheckBox* box = new QCheckBox(this);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    box->setGeometry(ToQRect(window::OptionBoxRect(i)));
    box->setText(Text(conversion::kOptions[i].caption));
    setTabOrder(before, box);
    before = box;
    check_boxes_[i] = box;
  }
  setTabOrder(before, ui_->ComboBox1);
  ui_->Label2->setGeometry(ToQRect(window::kFormatLabelRect));
  ui_->Label2->setText(Text(window::kFormatLabel));
  // Read aloud, the list is named by its label.
  ui_->Label2->setBuddy(ui_->ComboBox1);
  FillFormatList();
  setFont(WindowFont());
  // The list as high as the style draws it closed for the window's font.
  QRect list_rect = ToQRect(window::kFormatListRect);
  list_rect.setHeight(ui_->ComboBox1->sizeHint().height());
  ui_->ComboBox1->setGeometry(list_rect);
  setBackgroundRole(QPalette::Button);
  move(kOuterGeometry.topLeft());
  setAcceptDrops(true);
  // The panes would take a dropped file as text; the window imports it instead.
  ui_->Memo1->viewport()->installEventFilter(this);
  ui_->Memo2->viewport()->installEventFilter(this);
  connect(ui_->Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(ui_->Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
  connect(ui_->Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
  connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this,
          Guarded([this] { ComboBox1Change(); }));
}

TForm1::~TForm1() = default;

void TForm1::Button1Click() {
  const TPaneSource source(*ui_->Memo1);
  TPaneSink sink(*ui_->Memo2);
  const window::ConversionEnd end =
      window::ConvertPane(window::Direction::kToScript, Choice(), source, sink);
  sink.Flush();
  ShowEnd(end, *ui_->Memo1, source);
}

void TForm1::Button3Click() {
  const TPaneSource source(*ui_->Memo2);
  TPaneSink sink(*ui_->Memo1);
  const window::ConversionEnd end =
      window::ConvertPane(window::Direction::kToMap, Choice(), source, sink);
  // A format that is wrong changes nothing; otherwise the entries replace the text.
  if (end.began) sink.Replace();
  ShowEnd(end, *ui_->Memo2, source);
}

void TForm1::ShowEnd(const window::ConversionEnd& end, QPlainTextEdit& pane,
                     const TPaneSource& source) {
  ShowStatus(end.status, end.warnings);
  if (!end.failed) return;
  if (end.select == window::ConversionEnd::Select::kInput) SelectLine(pane, source, end.line);
  throw window::BoxedError(end.error_text);
}

void TForm1::Button2Click() {
  // Lets a name that does not exist through, so that the import can say so.
  SetUpOpenDialog(OpenDialog1, window::kOpenTitle, window::kOpenFilter, window::kOpenFilterIndex,
                  QFileDialog::AnyFile);
  std::optional<QString> path;
  {
    const TPointerShape normal(Qt::ArrowCursor);
    path = dialogs_->ChooseFile(OpenDialog1);
  }
  if (path) ImportMapFile(*path, *ui_->Memo1);
}

void TForm1::ImportMapFile(const QString& path, QPlainTextEdit& pane) {
  if (!QFileInfo(path).isFile()) {
    const TPointerShape normal(Qt::ArrowCursor);
    dialogs_->ShowMessage(Text(window::kFileNotFound));
    return;
  }
  pane.setPlainText(ReadMapFile(path));
}

void TForm1::ComboBox1Change() {
  QComboBox& list = *ui_->ComboBox1;
  const std::vector<std::string> items = formats_.Items();
  format_item_ = formats_.Pick(static_cast<std::size_t>(list.currentIndex()), format_item_, [this] {
    SetUpOpenDialog(OpenDialog2, window::kFormatOpenTitle, window::kFormatFilter,
                    window::kFormatFilterIndex, QFileDialog::ExistingFile);
    const TPointerShape normal(Qt::ArrowCursor);
    const std::optional<QString> path = dialogs_->ChooseFile(OpenDialog2);
    return path ? std::optional<std::string>(path->toStdString()) : std::nullopt;
  });
  const QSignalBlocker quiet(list);
  if (formats_.Items() != items) FillFormatList();
  list.setCurrentIndex(static_cast<int>(format_item_));
  // The boxes choose among the built-in calls only; their ticks stay for when those come back.
  const bool standard = formats_.ChoiceAt(format_item_) == window::FormatList::Choice::kStandard;
  for (QCheckBox* box : check_boxes_) box->setEnabled(standard);
}

void TForm1::FillFormatList() {
  QComboBox& list = *ui_->ComboBox1;
  const QSignalBlocker quiet(list);
  list.clear();
  for (const std::string& item : formats_.Items()) list.addItem(Text(item));
}

window::ConversionChoice TForm1::Choice() const {
  window::ConversionChoice choice;
  choice.options =
      window::OptionsOf([this](std::size_t i) { return check_boxes_[i]->isChecked(); });
  choice.format = [this] {
    return formats_.SourceAt(format_item_, [](const std::string& path) {
      // Read as a map file is, so that the engine gets UTF-8 whatever the file's encoding.
      return ReadMapFile(QString::fromStdString(path)).toUtf8().toStdString();
    });
  };
  return choice;
}

bool TForm1::TakeFileDrop(QDropEvent& event) {
  const QString path = DraggedFile(*event.mimeData());
  if (path.isEmpty()) return false;
  event.acceptProposedAction();
  if (event.type() == QEvent::Drop) {
    // Imported once the drop is over, so that a box it shows does not hold up the drag source.
    QMetaObject::invokeMethod(this, Guarded([this, path] { ImportMapFile(path, *ui_->Memo1); }),
                              Qt::QueuedConnection);
  }
  return true;
}

void TForm1::SelectLine(QPlainTextEdit& pane, const TPaneSource& source, std::size_t index) {
  if (index >= source.LineCount()) return;
  // Cursor at the line's start, so that a long line shows its beginning.
  const auto [start, end] = source.LinePositions(index);
  QTextCursor cursor(pane.document());
  cursor.setPosition(end);
  cursor.setPosition(start, QTextCursor::KeepAnchor);
  pane.setTextCursor(cursor);
  pane.ensureCursorVisible();
  pane.setFocus();
}

void TForm1::ShowStatus(std::string_view text, std::string_view warnings) {
  QLabel& label = *ui_->Label1;
  const QFontMetrics metrics(label.font());
  const std::string shown = window::ElidedText(
      text, label.contentsRect().width(),
      [&metrics](std::string_view part) { return metrics.horizontalAdvance(Text(part)); });
  label.setText(Text(shown));
  QString tip = Text(window::StatusTip(text, shown != text, warnings));
  // A tooltip takes text that looks like markup as markup.
  if (Qt::mightBeRichText(tip)) {
    tip = QStringLiteral("<qt>") % tip.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) %
          QStringLiteral("</qt>");
  }
  label.setToolTip(tip);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { TakeFileDrop(*event); }
void TForm1::dragMoveEvent(QDragMoveEvent* event) { TakeFileDrop(*event); }
void TForm1::dropEvent(QDropEvent* event) { TakeFileDrop(*event); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (TakeFileDrop(*static_cast<QDropEvent*>(event))) return true;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The frame is known only once the window manager has framed the window; then the client
  // area shrinks so that the window, frame included, keeps its designed size.
  if (frame_fitted_ || windowHandle() == nullptr) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (frame.isNull()) return;
  frame_fitted_ = true;
  setMinimumSize(kOuterGeometry.size().shrunkBy(frame));
  resize(minimumSize());
  move(kOuterGeometry.topLeft());
}
