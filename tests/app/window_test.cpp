// The window driven as a user would: clicks on its buttons, files chosen in a stubbed dialog,
// and the real error box, closed from a timer once it shows.
#include <memory>
#include <optional>
#include <stdexcept>

#include <unistd.h>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include "application.h"
#include "conv.h"

namespace {

// The pointer the program now shows over its windows.
Qt::CursorShape Pointer() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
}

// What a box showed before the test closed it.
struct BoxSeen {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QRect geometry;
  Qt::CursorShape pointer = Qt::BlankCursor;
};

// Closes the next modal message box once it shows, noting what it showed.
void CloseNextBox(BoxSeen& seen) {
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen = {true,        box->windowTitle(),     box->text(),
            box->icon(), box->standardButtons(), box->frameGeometry(),
            Pointer()};
    box->accept();
  });
}

// An object whose event handler fails, standing for any handler outside the buttons.
class FailingObject final : public QObject {
 public:
  bool event(QEvent*) override { throw std::runtime_error("out of room"); }
};

class StubDialogs final : public TUserDialogs {
 public:
  std::optional<QString> ChooseFile(QFileDialog& dialog) override {
    ++shows;
    pointers.append(Pointer());
    title = dialog.windowTitle();
    name_filters = dialog.nameFilters();
    selected_filter = dialog.selectedNameFilter();
    accept_mode = dialog.acceptMode();
    file_mode = dialog.fileMode();
    return answer;
  }
  void ShowMessage(const QString& text) override {
    messages.append(text);
    pointers.append(Pointer());
  }

  std::optional<QString> answer;  // the user's choice; nothing is a cancel
  int shows = 0;
  QString title;
  QStringList name_filters;
  QString selected_filter;
  QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptSave;
  QFileDialog::FileMode file_mode = QFileDialog::Directory;
  QStringList messages;
  QList<Qt::CursorShape> pointers;  // over each dialog and box, in turn
};

constexpr char kObjectLine[] =
    R"(<object id="o1" model="1337" interior="0" posX="10.5" posY="-3" posZ="4" rotX="0" )"
    R"(rotY="0" rotZ="90" />)";
constexpr char kObjectCall[] = "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);";
constexpr char kVehicleLine[] =
    R"(<vehicle id="veh1" model="411" plate="ABC" posX="1" posY="2" posZ="3" rotX="0" )"
    R"(rotY="0" rotZ="180" upgrades="1010" />)";
constexpr char kVehicleCall[] = "CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);";
constexpr char kPickupLine[] =
    R"(<pickup id="p1" type="health" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
constexpr char kPickupCall[] = "CreatePickup(1240,22,1.0,2.0,3.0);";
constexpr char kBadPickupLine[] =
    R"(<pickup id="p2" type="weapon" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
// A value that would end its call and plant code in the script.
constexpr char kPlantedLine[] =
    R"(<object id="o" model="1337" posX='1);ShutDownServer();//' posY="2" posZ="3" />)";

// Lines that an option changes (the object line too), and their calls with it off and on.
constexpr char kObjectWorldCall[] = "CreateDynamicObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0,0,0);";
constexpr char kColouredVehicleLine[] =
    R"(<vehicle posX="1" posY="2" posZ="3" model="446" color="37 1 0 0" />)";
constexpr char kColouredVehicleCall[] = "CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);";
constexpr char kColouredVehicleColoursCall[] = "CreateVehicle(446,1.0,2.0,3.0,0.0,37,1,60000);";
constexpr char kRemovalLine[] =
    R"(<removeWorldObject id="r" radius="76.971939" interior="0" model="4019" lodModel="4025" )"
    R"(posX="1777.8359" posY="-1773.9062" posZ="12.52344" rotX="0" rotY="0" rotZ="0">)"
    R"(</removeWorldObject>)";
constexpr char kRemovalCall[] =
    "RemoveBuildingForPlayer(playerid,4019,1777.8359,-1773.9062,12.52344,76.971939);";
constexpr char kLodRemovalCall[] =
    "RemoveBuildingForPlayer(playerid,4025,1777.8359,-1773.9062,12.52344,76.971939);";

// Call lines and the map entries they give back.
constexpr char kScriptObjectCall[] =
    "tmpobjid = CreateDynamicObject(19376, 1762.23, -2507.65, 12.65, 0.000000, 90.000000, 0.0, "
    "-1, 32, -1, 50.00, 50.00);";
constexpr char kScriptObjectEntry[] =
    R"x(    <object id="object (1)" model="19376" interior="32" dimension="-1" posX="1762.23" )x"
    R"x(posY="-2507.65" posZ="12.65" rotX="0.000000" rotY="90.000000" rotZ="0.0" />)x";
constexpr char kScriptVehicleCall[] = "AddStaticVehicleEx(411, 1, 2, 3, 180, 037, -1, 60);";
constexpr char kScriptVehicleEntry[] =
    R"x(    <vehicle id="vehicle (1)" model="411" color="37" posX="1" posY="2" posZ="3" rotX="0" )x"
    R"x(rotY="0" rotZ="180" />)x";

// A map whose summary is longer than the status line is wide: elements of many names.
QString ManyElementsMap() {
  QStringList lines = {QString::fromUtf8(kObjectLine)};
  for (int i = 0; i < 40; ++i) lines.append(u"<checkpoint_kind_%1 id=\"c\" />"_qs.arg(i));
  return lines.join(u'\n');
}

QString Lines(std::initializer_list<const char*> lines) {
  QStringList list;
  for (const char* line : lines) list.append(QString::fromUtf8(line));
  return list.join(u'\n');
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void settings_asDesigned();
  void convert_appendsCallLines_data();
  void convert_appendsCallLines();
  void convert_takesTheOptionsTickedAtThePress_data();
  void convert_takesTheOptionsTickedAtThePress();
  void newWindow_startsWithNoOptionTicked();
  void convertError_showsBoxKeepsPanesSelectsLine_data();
  void convertError_showsBoxKeepsPanesSelectsLine();
  void errorInOtherEventHandler_showsBox();
  void errorBoxText_addsFullStopAfterLetters_data();
  void errorBoxText_addsFullStopAfterLetters();
  void import_replacesInputWithDecodedLines_data();
  void import_replacesInputWithDecodedLines();
  void importNoFile_showsNotFound_data();
  void importNoFile_showsNotFound();
  void importUnreadable_showsErrorBox();
  void importButton_setsUpDialogAndHonoursCancel();
  void notFoundBox_plainAndCentred();
  void drop_importsFile_data();
  void drop_importsFile();
  void handlers_busyPointerWhileWorkingNormalOverBoxes();
  void convertError_nulInTypeText_boxShowsWholeMessage();
  void fileDialog_closesItsCompletionListWithIt();
  void convertBack_replacesInputWithEntriesAsOneEdit_data();
  void convertBack_replacesInputWithEntriesAsOneEdit();
  void convertBackError_showsBoxKeepsEntriesSelectsCallStart();
  void status_saysWhatTheConversionWrote_data();
  void status_saysWhatTheConversionWrote();
  void status_tooWide_endsInEllipsisWithWholeTextAsTooltip();

 private:
  QPlainTextEdit* Pane(const char* name) {
    return form_->findChild<QPlainTextEdit*>(QLatin1StringView(name));
  }
  // The text as the pane holds it: no-break spaces stay themselves.
  QString Text(const char* name) {
    return Pane(name)->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
  }
  QPushButton* Button(const char* name) {
    return form_->findChild<QPushButton*>(QLatin1StringView(name));
  }
  QCheckBox* Box(const QString& name) { return form_->findChild<QCheckBox*>(name); }
  QLabel* Status() { return form_->findChild<QLabel*>(u"Label1"_qs); }
  // Clicks the box itself, as a user ticks or unticks it.
  void ClickBox(const QString& name) {
    QCheckBox* box = Box(name);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, mark.center());
  }
  QString WriteFile(const QString& name, const QByteArray& bytes);

  QTemporaryDir dir_;
  std::unique_ptr<TForm1> form_;
  StubDialogs* dialogs_ = nullptr;  // owned by the form
};

void WindowTest::init() {
  QVERIFY(dir_.isValid());
  form_ = std::make_unique<TForm1>();
  auto dialogs = std::make_unique<StubDialogs>();
  dialogs_ = dialogs.get();
  form_->setDialogs(std::move(dialogs));
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::cleanup() { form_.reset(); }

QString WindowTest::WriteFile(const QString& name, const QByteArray& bytes) {
  const QString path = dir_.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

void WindowTest::settings_asDesigned() {
  QCOMPARE(form_->windowTitle(), u"Vornic-Telmar converter"_qs);
  QCOMPARE(form_->frameGeometry(), QRect(307, 114, 898, 590));
  QCOMPARE(form_->backgroundRole(), QPalette::Button);
  QCOMPARE(QApplication::applicationVersion(), u"0.1.0.5"_qs);
  const QFontInfo font(form_->font());
  QVERIFY2(font.family() == u"MS Sans Serif"_qs || font.family() == u"Liberation Sans"_qs,
           qPrintable(font.family()));
  QCOMPARE(font.pixelSize(), 11);

  const struct {
    const char* name;
    QRect geometry;
  } panes[] = {{"Memo1", {136, 72, 665, 161}}, {"Memo2", {136, 248, 665, 201}}};
  for (const auto& expected : panes) {
    QPlainTextEdit* pane = Pane(expected.name);
    QVERIFY(pane != nullptr);
    QCOMPARE(pane->geometry(), expected.geometry);
    QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!pane->isReadOnly());
    QVERIFY(pane->toPlainText().isEmpty());
  }

  const struct {
    const char* name;
    QRect geometry;
    QString caption;
  } buttons[] = {{"Button1", {384, 472, 129, 57}, u"Конвертировать"_qs},
                 {"Button2", {392, 16, 113, 41}, u"Импорт из файла"_qs}};
  for (const auto& expected : buttons) {
    QPushButton* button = Button(expected.name);
    QVERIFY(button != nullptr);
    QCOMPARE(button->geometry(), expected.geometry);
    QCOMPARE(button->text(), expected.caption);
    QVERIFY(button->font().bold());
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int text_width = QFontMetrics(button->font()).horizontalAdvance(button->text());
    QVERIFY2(text_width + 2 * margin <= button->width(), expected.name);
  }

  // Convert back: the convert button's size, on its row, at the panes' right edge, its caption in
  // two lines, each inside the button.
  QPushButton* back = Button("Button3");
  QVERIFY(back != nullptr);
  QCOMPARE(back->geometry(), QRect(672, 472, 129, 57));
  QCOMPARE(back->text(), u"Конвертировать\nобратно"_qs);
  QVERIFY(back->font().bold());
  {
    const int margin = back->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, back);
    const QFontMetrics metrics(back->font());
    for (const QString& line : back->text().split(u'\n')) {
      QVERIFY2(metrics.horizontalAdvance(line) + 2 * margin <= back->width(), qPrintable(line));
    }
    QVERIFY(2 * metrics.height() + 2 * margin <= back->height());
    QVERIFY(back->sizeHint().width() <= back->width());
    QVERIFY(back->sizeHint().height() <= back->height());
  }

  // The status line: under the buttons and boxes, as wide as the panes, empty, never focused.
  QLabel* status = form_->findChild<QLabel*>(u"Label1"_qs);
  QVERIFY(status != nullptr);
  QCOMPARE(status->geometry(), QRect(136, 534, 665, 14));
  QVERIFY(status->text().isEmpty());
  QCOMPARE(status->focusPolicy(), Qt::NoFocus);
  QCOMPARE(status->font(), form_->font());
  QVERIFY(QFontMetrics(status->font()).height() <= status->height());
  QVERIFY(form_->rect().contains(status->geometry()));

  // The options' boxes: in the band below the output pane and left of the convert button, in the
  // window's font, each caption whole, none ticked.
  const struct {
    const char* name;
    QRect geometry;
    QString caption;
  } boxes[] = {{"CheckBox1", {136, 472, 140, 19}, u"Удалённые здания"_qs},
               {"CheckBox2", {136, 491, 140, 19}, u"Мир и интерьер"_qs},
               {"CheckBox3", {136, 510, 140, 19}, u"Цвета машин"_qs}};
  for (const auto& expected : boxes) {
    QCheckBox* box = Box(QLatin1StringView(expected.name));
    QVERIFY(box != nullptr);
    QCOMPARE(box->geometry(), expected.geometry);
    QCOMPARE(box->text(), expected.caption);
    QVERIFY(!box->isChecked());
    QVERIFY(!box->isTristate());
    QCOMPARE(box->font(), form_->font());
    const QSize needed = box->sizeHint();
    QVERIFY2(needed.width() <= box->width() && needed.height() <= box->height(), expected.name);
    QVERIFY(form_->rect().contains(box->geometry()));
    for (const QWidget* other : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == box || !other->isVisible()) continue;
      QVERIFY2(!other->geometry().intersects(box->geometry()),
               qPrintable(other->objectName() % u" and "_qs % box->objectName()));
    }
  }

  const QList<QWidget*> tab_order = {
      Pane("Memo1"),        Pane("Memo2"),        Button("Button1"),
      Button("Button3"),    Button("Button2"),    Box(u"CheckBox1"_qs),
      Box(u"CheckBox2"_qs), Box(u"CheckBox3"_qs), Pane("Memo1")};
  QApplication::setActiveWindow(form_.get());
  tab_order.front()->setFocus();
  for (qsizetype i = 1; i < tab_order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tab_order[i]);
  }
}

void WindowTest::convert_appendsCallLines_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output_before");
  QTest::addColumn<QString>("output_after");

  QTest::newRow("worked examples, unknown lines skipped")
      << Lines({"<map>", kObjectLine, kVehicleLine, kPickupLine, "</map>", ""}) << QString()
      << Lines({kObjectCall, kVehicleCall, kPickupCall});
  QTest::newRow("below earlier output")
      << Lines({kObjectLine}) << u"old"_qs << Lines({"old", kObjectCall});
  QTest::newRow("below output that ends in a line break")
      << Lines({kObjectLine}) << u"old\n"_qs << Lines({"old", kObjectCall});
  QTest::newRow("empty input changes nothing") << QString() << u"old"_qs << u"old"_qs;
  QTest::newRow("no map lines changes nothing") << u"<map>\n</map>\n"_qs << u"old"_qs << u"old"_qs;
  QTest::newRow("non-ASCII and no-break space kept")
      << QString::fromUtf8(kObjectLine).replace(u"1337"_qs, u"13\u00A0Ж7"_qs) << QString()
      << QString::fromUtf8(kObjectCall).replace(u"1337"_qs, u"13\u00A0Ж7"_qs);
}

void WindowTest::convert_appendsCallLines() {
  QFETCH(QString, input);
  QFETCH(QString, output_before);
  QFETCH(QString, output_after);
  Pane("Memo1")->setPlainText(input);
  Pane("Memo2")->setPlainText(output_before);

  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QCOMPARE(Text("Memo2"), output_after);
  QCOMPARE(Text("Memo1"), input);
}

void WindowTest::convert_takesTheOptionsTickedAtThePress_data() {
  QTest::addColumn<QStringList>("ticked");
  QTest::addColumn<QString>("output");
  QTest::newRow("removed buildings")
      << QStringList{u"CheckBox1"_qs}
      << Lines({kObjectCall, kColouredVehicleCall, kRemovalCall, kLodRemovalCall});
  QTest::newRow("world and interior")
      << QStringList{u"CheckBox2"_qs} << Lines({kObjectWorldCall, kColouredVehicleCall});
  QTest::newRow("vehicle colours")
      << QStringList{u"CheckBox3"_qs} << Lines({kObjectCall, kColouredVehicleColoursCall});
  QTest::newRow("all three") << QStringList{u"CheckBox1"_qs, u"CheckBox2"_qs, u"CheckBox3"_qs}
                             << Lines({kObjectWorldCall, kColouredVehicleColoursCall, kRemovalCall,
                                       kLodRemovalCall});
}

// Ticked, converted, unticked, converted again: each pass takes the boxes as they stand.
void WindowTest::convert_takesTheOptionsTickedAtThePress() {
  QFETCH(QStringList, ticked);
  QFETCH(QString, output);
  const QString input = Lines({kObjectLine, kColouredVehicleLine, kRemovalLine});
  Pane("Memo1")->setPlainText(input);

  for (const QString& name : ticked) ClickBox(name);
  for (const QString& name : ticked) QVERIFY(Box(name)->isChecked());
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Text("Memo2"), output);

  for (const QString& name : ticked) ClickBox(name);
  Pane("Memo2")->clear();
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Text("Memo2"), Lines({kObjectCall, kColouredVehicleCall}));
  QCOMPARE(Text("Memo1"), input);
}

void WindowTest::newWindow_startsWithNoOptionTicked() {
  for (QCheckBox* box : form_->findChildren<QCheckBox*>()) box->setChecked(true);
  form_ = std::make_unique<TForm1>();
  const QList<QCheckBox*> boxes = form_->findChildren<QCheckBox*>();
  QCOMPARE(boxes.size(), 3);
  for (const QCheckBox* box : boxes) QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
}

void WindowTest::convertError_showsBoxKeepsPanesSelectsLine_data() {
  QTest::addColumn<QByteArray>("bad_line");
  QTest::addColumn<QString>("message");
  QTest::newRow("pickup type") << QByteArray(kBadPickupLine)
                               << u"'weapon' is not a valid integer value."_qs;
  QTest::newRow("value that could end its call")
      << QByteArray(kPlantedLine) << u"'1);ShutDownServer();//' is not a number."_qs;
}

void WindowTest::convertError_showsBoxKeepsPanesSelectsLine() {
  QFETCH(QByteArray, bad_line);
  QFETCH(QString, message);
  const QString input = Lines({kObjectLine, bad_line.constData(), kVehicleLine});
  Pane("Memo1")->setPlainText(input);
  Pane("Memo2")->setPlainText(u"old"_qs);

  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QVERIFY(box.shown);
  QCOMPARE(box.text, message);
  QCOMPARE(box.title, u"Vornic-Telmar converter"_qs);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(Pane("Memo1")->toPlainText(), input);
  QCOMPARE(Pane("Memo2")->toPlainText(), Lines({"old", kObjectCall}));
  const QTextCursor selection = Pane("Memo1")->textCursor();
  QCOMPARE(selection.selectedText(), QString::fromUtf8(bad_line));
  QCOMPARE(selection.blockNumber(), 1);

  // The program goes on: a later pass over good input converts as usual.
  Pane("Memo1")->setPlainText(QString::fromUtf8(kPickupLine));
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Pane("Memo2")->toPlainText(), Lines({"old", kObjectCall, kPickupCall}));
}

void WindowTest::errorInOtherEventHandler_showsBox() {
  FailingObject failing;
  QEvent event(QEvent::User);
  BoxSeen box;
  CloseNextBox(box);

  QCoreApplication::sendEvent(&failing, &event);

  QVERIFY(box.shown);
  QCOMPARE(box.text, u"out of room."_qs);
  QCOMPARE(box.icon, QMessageBox::Critical);
}

void WindowTest::errorBoxText_addsFullStopAfterLetters_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << u"failed"_qs << u"failed."_qs;
  QTest::newRow("digit") << u"code 7"_qs << u"code 7."_qs;
  QTest::newRow("full stop") << u"failed."_qs << u"failed."_qs;
  QTest::newRow("exclamation mark") << u"failed!"_qs << u"failed!"_qs;
  QTest::newRow("quotation mark") << u"in \"x\""_qs << u"in \"x\""_qs;
  QTest::newRow("slash sorts after") << u"a/b/"_qs << u"a/b/."_qs;
  QTest::newRow("Cyrillic letter") << u"ошибка"_qs << u"ошибка."_qs;
  QTest::newRow("empty") << QString() << QString();
}

void WindowTest::errorBoxText_addsFullStopAfterLetters() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(ErrorBoxText(message), shown);
}

void WindowTest::import_replacesInputWithDecodedLines_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("LF") << QByteArray("one\ntwo\n\nfour\n") << u"one\ntwo\n\nfour\n"_qs;
  QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n\r\nfour\r\n") << u"one\ntwo\n\nfour\n"_qs;
  QTest::newRow("lone CR") << QByteArray("one\rtwo\r\rfour\r") << u"one\ntwo\n\nfour\n"_qs;
  QTest::newRow("mixed, no final break")
      << QByteArray("one\r\ntwo\rthree\nfour") << u"one\ntwo\nthree\nfour"_qs;
  QTest::newRow("empty file") << QByteArray() << QString();
  QTest::newRow("UTF-8 with byte-order mark") << QByteArray(
                                                     "\xEF\xBB\xBF"
                                                     "Карты\r\n")
                                              << u"Карты\n"_qs;
  // 0x98 is unassigned in Windows-1251; it must still come through as a character of its own.
  QTest::newRow("Windows-1251") << QByteArray("\xCA\xE0\xF0\xF2\xFB \x98\xA0\xB9\r\n")
                                << u"Карты \u0098\u00A0№\n"_qs;
  QTest::newRow("UTF-8 cut off at the end is Windows-1251")
      << QByteArray("\xD0\x96\xD0") << u"Р–Р"_qs;
}

void WindowTest::import_replacesInputWithDecodedLines() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  const QString path = WriteFile(u"map.map"_qs, bytes);
  QVERIFY(!path.isEmpty());
  Pane("Memo1")->setPlainText(u"earlier text\nof two lines"_qs);
  Pane("Memo2")->setPlainText(u"output"_qs);

  form_->ImportMapFile(path, *Pane("Memo1"));

  QCOMPARE(Text("Memo1"), text);
  QCOMPARE(Text("Memo2"), u"output"_qs);
  QVERIFY(dialogs_->messages.isEmpty());
}

void WindowTest::importNoFile_showsNotFound_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("missing") << u"missing.map"_qs;
  QTest::newRow("folder") << u"folder.map"_qs;
}

void WindowTest::importNoFile_showsNotFound() {
  QFETCH(QString, name);
  QVERIFY(QDir(dir_.path()).mkpath(u"folder.map"_qs));
  Pane("Memo1")->setPlainText(u"kept"_qs);
  dialogs_->answer = dir_.filePath(name);

  QTest::mouseClick(Button("Button2"), Qt::LeftButton);

  QCOMPARE(dialogs_->messages, QStringList{u"Файл не найден!"_qs});
  QCOMPARE(Pane("Memo1")->toPlainText(), u"kept"_qs);
}

void WindowTest::importUnreadable_showsErrorBox() {
  QString path = WriteFile(u"locked.map"_qs, "text\n");
  QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
  if (geteuid() == 0) {
    // Permissions do not stop root; a write-only kernel setting does.
    path = u"/proc/sys/vm/compact_memory"_qs;
    if (!QFileInfo(path).isFile()) QSKIP("no file that root cannot read");
  }
  Pane("Memo1")->setPlainText(u"kept"_qs);
  dialogs_->answer = path;

  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button2"), Qt::LeftButton);

  QVERIFY(box.shown);
  QCOMPARE(box.text, u"Cannot open file \""_qs % path % u"\". Permission denied."_qs);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(Pane("Memo1")->toPlainText(), u"kept"_qs);
}

void WindowTest::importButton_setsUpDialogAndHonoursCancel() {
  dialogs_->answer = WriteFile(u"first.map"_qs, "first\n");
  QTest::mouseClick(Button("Button2"), Qt::LeftButton);
  QCOMPARE(Pane("Memo1")->toPlainText(), u"first\n"_qs);

  dialogs_->answer.reset();
  QTest::mouseClick(Button("Button2"), Qt::LeftButton);
  QCOMPARE(Pane("Memo1")->toPlainText(), u"first\n"_qs);

  QCOMPARE(dialogs_->shows, 2);
  QCOMPARE(dialogs_->title, u"Выбор нужного файла"_qs);
  const QStringList filters = {u"Все файлы (*.*) (*.*)"_qs, u"Карты(.map) (*.map)"_qs};
  QCOMPARE(dialogs_->name_filters, filters);
  QCOMPARE(dialogs_->selected_filter, u"Карты(.map)"_qs);
  QCOMPARE(dialogs_->accept_mode, QFileDialog::AcceptOpen);
  QCOMPARE(dialogs_->file_mode, QFileDialog::AnyFile);
  QVERIFY(dialogs_->messages.isEmpty());
}

void WindowTest::notFoundBox_plainAndCentred() {
  BoxSeen box;
  CloseNextBox(box);
  TUserDialogs().ShowMessage(u"Файл не найден!"_qs);

  QVERIFY(box.shown);
  QCOMPARE(box.text, u"Файл не найден!"_qs);
  QCOMPARE(box.title, u"Vornic-Telmar converter"_qs);
  QCOMPARE(box.icon, QMessageBox::NoIcon);
  QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  const QPoint offset = box.geometry.center() - form_->screen()->availableGeometry().center();
  QVERIFY2(offset.manhattanLength() <= 2, qPrintable(u"%1,%2"_qs.arg(offset.x()).arg(offset.y())));
}

void WindowTest::drop_importsFile_data() {
  QTest::addColumn<bool>("on_pane");
  QTest::newRow("on the window") << false;
  QTest::newRow("on the input pane") << true;
}

void WindowTest::drop_importsFile() {
  QFETCH(bool, on_pane);
  const QString path = WriteFile(u"dropped.map"_qs, "dropped\r\n");
  QWidget* target = on_pane ? Pane("Memo1")->viewport() : static_cast<QWidget*>(form_.get());
  Pane("Memo1")->setPlainText(u"earlier"_qs);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  data.setText(path);
  const QPointF at(target->width() / 2, target->height() / 2);

  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());

  QTRY_COMPARE(Pane("Memo1")->toPlainText(), u"dropped\n"_qs);
}

void WindowTest::handlers_busyPointerWhileWorkingNormalOverBoxes() {
  QList<Qt::CursorShape> while_changing;
  for (const char* name : {"Memo1", "Memo2"}) {
    connect(Pane(name), &QPlainTextEdit::textChanged, this,
            [&while_changing] { while_changing.append(Pointer()); });
  }
  const QList<Qt::CursorShape> busy = {Qt::WaitCursor};

  // Convert, then import: both work under the busy pointer, the dialog shows the normal one.
  Pane("Memo1")->setPlainText(QString::fromUtf8(kObjectLine));
  while_changing.clear();
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(while_changing, busy);
  dialogs_->answer = WriteFile(u"map.map"_qs, kVehicleLine);
  while_changing.clear();
  QTest::mouseClick(Button("Button2"), Qt::LeftButton);
  QCOMPARE(while_changing, busy);
  Pane("Memo2")->setPlainText(QString::fromUtf8(kScriptVehicleCall));
  while_changing.clear();
  QTest::mouseClick(Button("Button3"), Qt::LeftButton);
  QCOMPARE(while_changing, busy);
  QCOMPARE(Pointer(), Qt::ArrowCursor);

  // The "not found" box and the error boxes show the normal pointer, and it stays afterwards.
  dialogs_->answer = dir_.filePath(u"missing.map"_qs);
  QTest::mouseClick(Button("Button2"), Qt::LeftButton);
  QCOMPARE(dialogs_->pointers, QList<Qt::CursorShape>(3, Qt::ArrowCursor));
  QCOMPARE(Pointer(), Qt::ArrowCursor);
  Pane("Memo1")->setPlainText(QString::fromUtf8(kBadPickupLine));
  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QVERIFY(box.shown);
  QCOMPARE(box.pointer, Qt::ArrowCursor);
  QCOMPARE(Pointer(), Qt::ArrowCursor);
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void WindowTest::convertError_nulInTypeText_boxShowsWholeMessage() {
  const QString path =
      WriteFile(u"nul.map"_qs, QByteArray("<pickup id=\"p\" type=\"3\0\x31\" posX=\"1\" />\n", 36));
  form_->ImportMapFile(path, *Pane("Memo1"));
  BoxSeen box;
  CloseNextBox(box);

  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QVERIFY(box.shown);
  QCOMPARE(box.text, u"'3"_qs % QChar(u'\0') % u"1' is not a valid integer value."_qs);
}

// Types a folder and a name into the real dialog and closes it while its completion list shows.
void WindowTest::fileDialog_closesItsCompletionListWithIt() {
  for (int i = 0; i < 50; ++i) QVERIFY(!WriteFile(u"m%1.map"_qs.arg(i), "").isEmpty());
  QFileDialog dialog;
  dialog.setFileMode(QFileDialog::AnyFile);
  QTimer::singleShot(0, [this, &dialog] {
    auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs);
    QVERIFY(name != nullptr);
    name->setText(dir_.path() + u'/');
    QTest::keyClicks(name, u"m1"_qs);
    QTRY_VERIFY(name->completer()->popup()->isVisible());
    static_cast<QDialog&>(dialog).done(QDialog::Accepted);
  });

  QVERIFY(TUserDialogs().ChooseFile(dialog).has_value());

  QCompleter* completer = dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs)->completer();
  QVERIFY(!completer->popup()->isVisible());
  // The list may also be asked for after the dialog has gone, once its folder has been read.
  completer->setCompletionPrefix(dir_.path() + u"/m"_qs);
  completer->complete();
  QTest::qWait(50);
  QVERIFY(!completer->popup()->isVisible());
}

void WindowTest::convertBack_replacesInputWithEntriesAsOneEdit_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("map");
  QTest::newRow("calls among other source")
      << Lines({"// the map", kScriptObjectCall, "", kScriptVehicleCall, "}"})
      << Lines({"<map>", kScriptObjectEntry, kScriptVehicleEntry, "</map>"});
  QTest::newRow("no call") << u"main() {}"_qs << Lines({"<map>", "</map>"});
}

void WindowTest::convertBack_replacesInputWithEntriesAsOneEdit() {
  QFETCH(QString, script);
  QFETCH(QString, map);
  Pane("Memo1")->setPlainText(u"earlier map\nof two lines"_qs);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QVERIFY(!Status()->text().isEmpty());
  Pane("Memo2")->setPlainText(script);

  QTest::mouseClick(Button("Button3"), Qt::LeftButton);

  QCOMPARE(Text("Memo1"), map);
  QCOMPARE(Text("Memo2"), script);
  QVERIFY(Status()->text().isEmpty());
  QVERIFY(Status()->toolTip().isEmpty());
  // The map it replaced is one undo away.
  Pane("Memo1")->undo();
  QCOMPARE(Text("Memo1"), u"earlier map\nof two lines"_qs);
}

void WindowTest::convertBackError_showsBoxKeepsEntriesSelectsCallStart() {
  const QString script = Lines(
      {kScriptVehicleCall, "x = CreateObject(1, 2, 3,", "  4, 5, 6, angle);", kScriptObjectCall});
  Pane("Memo1")->setPlainText(u"earlier map"_qs);
  Pane("Memo2")->setPlainText(script);

  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button3"), Qt::LeftButton);

  QVERIFY(box.shown);
  QCOMPARE(box.text, u"'angle' is not a number."_qs);
  QCOMPARE(box.title, u"Vornic-Telmar converter"_qs);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.pointer, Qt::ArrowCursor);
  // The entries before the failing call, with no end of the map: a cut map is not taken for a
  // whole one.
  QCOMPARE(Text("Memo1"), Lines({"<map>", kScriptVehicleEntry}));
  QCOMPARE(Text("Memo2"), script);
  const QTextCursor selection = Pane("Memo2")->textCursor();
  QCOMPARE(selection.selectedText(), u"x = CreateObject(1, 2, 3,"_qs);
  QCOMPARE(selection.blockNumber(), 1);
  QCOMPARE(form_->focusWidget(), Pane("Memo2"));

  // The program goes on.
  Pane("Memo2")->setPlainText(QString::fromUtf8(kScriptVehicleCall));
  QTest::mouseClick(Button("Button3"), Qt::LeftButton);
  QCOMPARE(Text("Memo1"), Lines({"<map>", kScriptVehicleEntry, "</map>"}));
}

void WindowTest::status_saysWhatTheConversionWrote_data() {
  QTest::addColumn<QString>("map");
  QTest::addColumn<bool>("fails");
  QTest::addColumn<QString>("status");
  QTest::newRow("calls and elements without one")
      << Lines({"<map>", kObjectLine, "<checkpoint id=\"c1\" type=\"ring\" />", kVehicleLine,
                "<spawnpoint id=\"s\">", "</spawnpoint>", kObjectLine, "<checkpoint id=\"c2\" />",
                kRemovalLine, "<!-- a comment -->", "</map>"})
      << false
      << u"Записано: CreateObject 2, CreateVehicle 1. Без вызова: checkpoint 2, "
         u"removeWorldObject 1, spawnpoint 1."_qs;
  QTest::newRow("nothing") << u"<map>\n</map>"_qs << false << u"Записано: ничего."_qs;
  QTest::newRow("a scale")
      << Lines({R"(<object id="o" model="1" scale="2.5" posX="1" posY="2" posZ="3" />)"}) << false
      << u"Записано: CreateObject 1. Масштаб не перенесён: 1."_qs;
  QTest::newRow("up to an error") << Lines({kPickupLine, "<ped id=\"p\" />", kBadPickupLine,
                                            kVehicleLine})
                                  << true << u"Записано: CreatePickup 1. Без вызова: ped 1."_qs;
}

// Each press says what that pass wrote, also when it ended in an error.
void WindowTest::status_saysWhatTheConversionWrote() {
  QFETCH(QString, map);
  QFETCH(bool, fails);
  QFETCH(QString, status);
  Pane("Memo1")->setPlainText(QString::fromUtf8(kObjectLine));
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Status()->text(), u"Записано: CreateObject 1."_qs);
  Pane("Memo1")->setPlainText(map);

  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QCOMPARE(box.shown, fails);
  QCOMPARE(Status()->text(), status);
  QVERIFY(Status()->toolTip().isEmpty());
}

void WindowTest::status_tooWide_endsInEllipsisWithWholeTextAsTooltip() {
  Pane("Memo1")->setPlainText(ManyElementsMap());

  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QLabel* status = Status();
  const QString whole = status->toolTip();
  // Names by count, a tie by name in byte order: _0, _1, _10 … _19, _2, _20 … _9.
  QVERIFY2(whole.startsWith(u"Записано: CreateObject 1. Без вызова: checkpoint_kind_0 1, "
                            u"checkpoint_kind_1 1, checkpoint_kind_10 1, "_qs),
           qPrintable(whole));
  QVERIFY2(whole.endsWith(u", checkpoint_kind_9 1."_qs), qPrintable(whole));
  const QString shown = status->text();
  QVERIFY2(shown.endsWith(u'…'), qPrintable(shown));
  QVERIFY2(whole.startsWith(shown.chopped(1)), qPrintable(shown));
  QVERIFY(QFontMetrics(status->font()).horizontalAdvance(shown) <= status->contentsRect().width());
  QVERIFY(shown.size() > 40);  // cut at the line's end, not long before it

  // Converting back empties the line, tooltip and all.
  QTest::mouseClick(Button("Button3"), Qt::LeftButton);
  QVERIFY(status->text().isEmpty());
  QVERIFY(status->toolTip().isEmpty());
}

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
