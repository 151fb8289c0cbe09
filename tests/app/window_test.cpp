// The window driven as a user would: its layout, clicks on its buttons, and the real error box,
// closed from a timer once it shows.
#include <algorithm>
#include <memory>
#include <stdexcept>

#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QWindow>

#include "window_fixture.h"

namespace {

// An object whose event handler fails, standing for any handler outside the buttons.
class FailingObject final : public QObject {
 public:
  // Thrown from event() itself, the exception leaves through QCoreApplication::notify(), with no
  // button's click handler in its way.
  bool event(QEvent*) override { throw std::runtime_error("out of room"); }
};

// A value that would end its call and plant code in the script.
constexpr char kPlantedLine[] =
    R"(<object id="o" model="1337" posX='1);ShutDownServer();//' posY="2" posZ="3" />)";

// Calls that an option changes (the object line's too), with it off and on.
constexpr char kObjectWorldCall[] = "CreateDynamicObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0,0,0);";
// The map line's color is "37 1 0 0": with the option off both colours are written as -1, and the
// missing rotation as 0.0.
constexpr char kColouredVehicleCall[] = "CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);";
// With the option on, the first two numbers of the color, 37 and 1, take the place of the two -1;
// the other two do not reach the call.
constexpr char kColouredVehicleColoursCall[] = "CreateVehicle(446,1.0,2.0,3.0,0.0,37,1,60000);";
// One removal line gives two calls that differ only in the model: this one takes model 4019, the
// next takes lodModel 4025. The radius, though first in the map line, comes last in the call.
constexpr char kRemovalCall[] =
    "RemoveBuildingForPlayer(playerid,4019,1777.8359,-1773.9062,12.52344,76.971939);";
// Same position and radius as the call above, as the map line has a single set of them for both
// models.
constexpr char kLodRemovalCall[] =
    "RemoveBuildingForPlayer(playerid,4025,1777.8359,-1773.9062,12.52344,76.971939);";

// A call line and the map entry it gives back.
constexpr char kScriptObjectCall[] =
    "tmpobjid = CreateDynamicObject(19376, 1762.23, -2507.65, 12.65, 0.000000, 90.000000, 0.0, "
    "-1, 32, -1, 50.00, 50.00);";
// The id is made from the element's name and a running number. The two arguments after the
// rotation become dimension -1 and interior 32, the last three are dropped, and the coordinates
// keep their spelling, so 0.000000 is not shortened.
constexpr char kScriptObjectEntry[] =
    R"x(    <object id="object (1)" model="19376" interior="32" dimension="-1" posX="1762.23" )x"
    R"x(posY="-2507.65" posZ="12.65" rotX="0.000000" rotY="90.000000" rotZ="0.0" />)x";

// A map whose summary is longer than the status line is wide: elements of many names.
QString ManyElementsMap() {
  // The object line gives the one call; the 40 other names differ, so each is counted by itself
  // and lengthens the summary.
  QStringList lines = {QString::fromUtf8(kObjectLine)};
  for (int i = 0; i < 40; ++i) lines.append(u"<checkpoint_kind_%1 id=\"c\" />"_qs.arg(i));
  return lines.join(u'\n');
}

}  // namespace

// QTest runs the private slots in the order declared, and calls a slot named like a test with
// _data added first, to fill that test's rows. The two names must match, or the test runs without
// its rows.
class WindowTest : public WindowFixture {
  Q_OBJECT

 private Q_SLOTS:
  // QTest calls this before each test function and again before each data row, so ticks, pane
  // texts and the status line never carry over from one row to the next.
  void init() { Open(); }
  void cleanup() { Close(); }

  void settings_asDesigned();
  void resize_controlsKeepTheirPlacesNoSmallerThanDesigned();
  void qtDialogsAndMenus_speakRussian();
  void convert_appendsCallLines_data();
  void convert_appendsCallLines();
  void convert_showsTheFirstLineWrittenOnTop_data();
  void convert_showsTheFirstLineWrittenOnTop();
  void convert_takesTheOptionsTickedAtThePress_data();
  void convert_takesTheOptionsTickedAtThePress();
  void newWindow_startsWithNoOptionTicked();
  void convertError_showsBoxKeepsPanesSelectsLine_data();
  void convertError_showsBoxKeepsPanesSelectsLine();
  void errorInOtherEventHandler_showsBox();
  void errorBoxText_addsFullStopAfterLetters_data();
  void errorBoxText_addsFullStopAfterLetters();
  void convertBack_replacesInputWithEntriesAsOneEdit_data();
  void convertBack_replacesInputWithEntriesAsOneEdit();
  void convertBackError_showsBoxKeepsEntriesSelectsCallStart();
  void status_saysWhatTheConversionWrote_data();
  void status_saysWhatTheConversionWrote();
  void status_tooWide_endsInEllipsisWithWholeTextAsTooltip();
  void status_warnings_countedOnTheLineWholeInTheTooltip();
};

// Besides the fixed geometry, this checks that the captions fit it in the font really in use, so a
// change of font, caption or style can fail here without any rectangle having moved.
void WindowTest::settings_asDesigned() {
  QCOMPARE(form_->windowTitle(), u"Vornic-Telmar converter"_qs);
  // The position and size include the window's frame, unlike the controls' rectangles below, which
  // are relative to the inside of the window.
  QCOMPARE(form_->frameGeometry(), QRect(307, 114, 898, 590));
  QCOMPARE(form_->backgroundRole(), QPalette::Button);
  QCOMPARE(QApplication::applicationVersion(), u"0.1.0.5"_qs);
  // QFontInfo tells which font was matched, not which was asked for, so either of the two families
  // passes, depending on what the machine has.
  const QFontInfo font(form_->font());
  QVERIFY2(font.family() == u"MS Sans Serif"_qs || font.family() == u"Liberation Sans"_qs,
           qPrintable(font.family()));
  QCOMPARE(font.pixelSize(), 11);

  // Both panes span x from 136 to 801 (136 + 665); the convert back button and the status line are
  // placed by the same edges.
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
    // The style's margin is counted on both sides of the caption, so the text has to leave twice
    // that width free.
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
    // horizontalAdvance() takes no account of line breaks, so the two lines are measured one by
    // one; the height is then checked for both together.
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
  // The buttons and the option boxes end at y 529 (472 + 57 and 510 + 19), so the line starts 5
  // pixels below them.
  QCOMPARE(status->geometry(), QRect(136, 534, 665, 14));
  QVERIFY(status->text().isEmpty());
  QCOMPARE(status->focusPolicy(), Qt::NoFocus);
  QCOMPARE(status->font(), form_->font());
  QVERIFY(QFontMetrics(status->font()).height() <= status->height());
  QVERIFY(form_->rect().contains(status->geometry()));

  // The options' boxes: in the band below the output pane and left of the convert button, in the
  // window's font, each caption whole, none ticked.
  const struct {
    // Three rows of 19 pixels from y 472 end at 529, level with the bottom of the convert button.
    // They reach x 276 (136 + 140), well short of that button's left edge at 384.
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
    // The size hint covers the tick mark and the gap beside it as well as the caption, so a box at
    // least that large shows its caption uncut.
    const QSize needed = box->sizeHint();
    QVERIFY2(needed.width() <= box->width() && needed.height() <= box->height(), expected.name);
    QVERIFY(form_->rect().contains(box->geometry()));
    // Only direct children are compared, as their rectangles share the window's coordinates. Boxes
    // that merely touch do not intersect: the first covers rows 472 to 490 and the second starts
    // at 491.
    for (const QWidget* other : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == box || !other->isVisible()) continue;
      QVERIFY2(!other->geometry().intersects(box->geometry()),
               qPrintable(other->objectName() % u" and "_qs % box->objectName()));
    }
  }

  // The format list last, then round to the start.
  const QList<QWidget*> tab_order = {
      Pane("Memo1"),     Pane("Memo2"),        Button("Button1"),    Button("Button3"),
      Button("Button2"), Box(u"CheckBox1"_qs), Box(u"CheckBox2"_qs), Box(u"CheckBox3"_qs),
      FormatList(),      Pane("Memo1")};
  // Focus goes to a widget only while its window is active, so the window is activated before the
  // walk starts.
  QApplication::setActiveWindow(form_.get());
  tab_order.front()->setFocus();
  // Each Tab goes to whichever widget has the focus by then, so one wrong stop fails the walk at
  // that step. A text pane by default takes Tab as typed text, so the first two steps also need
  // the panes to let it through. The list ends with the first pane again, which closes the circle.
  for (qsizetype i = 1; i < tab_order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tab_order[i]);
  }
}

// Sizes of the window with its frame, as the user drags it: none below the designed size.
void WindowTest::resize_controlsKeepTheirPlacesNoSmallerThanDesigned() {
  const QSize designed(898, 590);
  // resize() and minimumSize() leave the frame out while the designed size has it in, so the
  // margins are taken off first. With margins of 4 at the left, right and bottom and 30 at the
  // top, 898 by 590 would become 890 by 556.
  const QMargins frame = form_->windowHandle()->frameMargins();
  QCOMPARE(form_->minimumSize(), designed.shrunkBy(frame));
  QList<QPair<QWidget*, QRect>> places;
  for (QWidget* control : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // A child dialog is a window of its own, with a geometry on the screen and not in this window,
    // so it has no place to keep here.
    if (!control->isWindow()) places.append({control, control->geometry()});  // no dialog
  }
  // Two panes, three buttons, three option boxes, two labels and the format list. The count also
  // keeps the loops below from passing over an empty list; a new control must raise it.
  QCOMPARE(places.size(), 11);
  // Width and height are held separately: 500 by 350 is raised in both to 898 by 590, while 1000
  // by 300 keeps its width and is raised only in height.
  const struct {
    QSize asked;
    QSize taken;
  } sizes[] = {{{1400, 900}, {1400, 900}}, {{500, 350}, designed}, {{1000, 300}, {1000, 590}}};
  for (const auto& size : sizes) {
    form_->resize(size.asked.shrunkBy(frame));
    QCOMPARE(form_->frameGeometry().size(), size.taken);
    for (const auto& [control, place] : places) {
      QCOMPARE(control->geometry(), place);
      QVERIFY2(form_->rect().contains(place), qPrintable(control->objectName()));
    }
  }
}

// Loaded before the window is made, so that every dialog and menu Qt makes for it is Russian.
void WindowTest::qtDialogsAndMenus_speakRussian() {
  // translate() gives back its source text when no translation is loaded, so "&Undo" would come
  // out here and fail the check.
  const QString undo = QCoreApplication::translate("QWidgetTextControl", "&Undo");
  QVERIFY2(undo.contains(u"Отменить"_qs), qPrintable(undo));
  // createStandardContextMenu() hands the menu over to the caller, hence the unique_ptr.
  const std::unique_ptr<QMenu> menu(Pane("Memo2")->createStandardContextMenu());
  // Only the start is compared, as Qt may put the shortcut after the caption.
  QVERIFY(menu->actions().value(0)->text().startsWith(undo));
  QFileDialog dialog;
  // A native dialog has no Qt buttons for findChildren() to find, so Qt's own dialog is asked for.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
  QVERIFY(std::any_of(buttons.begin(), buttons.end(), [](const QPushButton* button) {
    return button->text().contains(u"Отмена"_qs);
  }));
}

void WindowTest::convert_appendsCallLines_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output_before");
  QTest::addColumn<QString>("output_after");

  QTest::newRow("worked examples, unknown lines skipped")
      << Lines({"<map>", kObjectLine, kVehicleLine, kPickupLine, "</map>", ""}) << QString()
      << Lines({kObjectCall, kVehicleCall, kPickupCall});
  // This row and the next end alike: a line break is put between old and new lines only when the
  // old text does not already end in one.
  QTest::newRow("below earlier output")
      << Lines({kObjectLine}) << u"old"_qs << Lines({"old", kObjectCall});
  QTest::newRow("below output that ends in a line break")
      << Lines({kObjectLine}) << u"old\n"_qs << Lines({"old", kObjectCall});
  // With nothing to write, not even a line break is added: "old" stays "old".
  QTest::newRow("empty input changes nothing") << QString() << u"old"_qs << u"old"_qs;
  QTest::newRow("no map lines changes nothing") << u"<map>\n</map>\n"_qs << u"old"_qs << u"old"_qs;
  // The id does not go into the call, so the expected output is the usual one; the row shows that
  // such characters do not upset the reading of the attributes after them.
  QTest::newRow("non-ASCII and no-break space read")
      << QString::fromUtf8(kObjectLine).replace(u"o1"_qs, u"13\u00A0Ж7"_qs) << QString()
      << QString::fromUtf8(kObjectCall);
}

void WindowTest::convert_appendsCallLines() {
  QFETCH(QString, input);
  QFETCH(QString, output_before);
  QFETCH(QString, output_after);
  Pane("Memo1")->setPlainText(input);
  Pane("Memo2")->setPlainText(output_before);

  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QCOMPARE(Text("Memo2"), output_after);
  // Text() reads the raw document, so an input pane whose no-break space had become a plain space
  // would fail here, which toPlainText() would hide.
  QCOMPARE(Text("Memo1"), input);
}

void WindowTest::convert_showsTheFirstLineWrittenOnTop_data() {
  QTest::addColumn<QString>("output_before");
  QTest::addColumn<int>("written");
  QTest::addColumn<int>("first_line");
  // A hundred lines fill blocks 0 to 99, so the first new line is block 100. With a line break at
  // the end, block 100 already exists, empty, and the first new line fills it, so both rows expect
  // 100.
  const QString old = QStringList(100, u"old"_qs).join(u'\n');
  QTest::newRow("below earlier lines") << old << 30 << 100;
  QTest::newRow("below earlier lines ending in a line break") << old % u'\n' << 30 << 100;
  QTest::newRow("fewer than the pane shows") << old << 3 << 100;
  QTest::newRow("into an empty pane") << QString() << 30 << 0;
}

// The lines just written are in sight from the start of the first, however many the pane held
// and however wide the last is: the first on the pane's top line, or, when fewer follow it than
// the pane shows, with the pane's end in sight.
void WindowTest::convert_showsTheFirstLineWrittenOnTop() {
  QFETCH(QString, output_before);
  QFETCH(int, written);
  QFETCH(int, first_line);
  // A model of 300 digits makes the last call far wider than the pane, so following the end of the
  // output would scroll the view sideways.
  const QString wide = QString::fromUtf8(kObjectLine).replace(u"1337"_qs, QString(300, u'7'));
  Pane("Memo1")->setPlainText(QStringList(written - 1, QString::fromUtf8(kObjectLine)).join(u'\n') %
                              u'\n' % wide);
  QPlainTextEdit* output = Pane("Memo2");
  output->setPlainText(output_before);
  // The cursor starts at the end of the old text, so the view found after the press is the
  // conversion's doing and not the state left by setPlainText().
  output->moveCursor(QTextCursor::End);
  output->horizontalScrollBar()->setValue(output->horizontalScrollBar()->maximum());

  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  const int lines = output->document()->blockCount();
  // 100 old lines and 30 new ones give 130 blocks; an empty document has one empty block, which
  // the first new line takes, giving 30.
  QCOMPARE(lines, first_line + written);
  // The blocks under the viewport's top and bottom edges tell which lines are in sight.
  const int top = output->cursorForPosition({0, 0}).blockNumber();
  const int bottom = output->cursorForPosition({0, output->viewport()->height() - 1}).blockNumber();
  QVERIFY2(top <= first_line && first_line <= bottom,
           qPrintable(u"%1 to %2"_qs.arg(top).arg(bottom)));
  // If the pane shows 12 lines, 30 new ones give 100 + 12 <= 130, so block 100 can be and must be
  // on top. With 3 new ones 112 is more than 103: the view cannot scroll that far, and the last
  // block, 102, has to be at the bottom instead.
  if (first_line + (bottom - top + 1) <= lines) {
    QCOMPARE(top, first_line);
  } else {
    QCOMPARE(bottom, lines - 1);
  }
  QCOMPARE(output->horizontalScrollBar()->value(), 0);
}

// All rows convert the same three lines: an object, a coloured vehicle and a removal. The removal
// adds two calls when its option is ticked and none otherwise, so it also shows that the other
// options leave it alone.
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

// Ticked, converted, unticked, converted again: each pass takes the boxes as they stand.
void WindowTest::convert_takesTheOptionsTickedAtThePress() {
  QFETCH(QStringList, ticked);
  QFETCH(QString, output);
  const QString input = Lines({kObjectLine, kColouredVehicleLine, kRemovalLine});
  Pane("Memo1")->setPlainText(input);

  for (const QString& name : ticked) ClickBox(name);
  // Checked before the press, so that a click that missed its tick mark is not mistaken for a
  // fault in the conversion.
  for (const QString& name : ticked) QVERIFY(Box(name)->isChecked());
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Text("Memo2"), output);

  for (const QString& name : ticked) ClickBox(name);
  // Cleared because a conversion appends; otherwise the first pass's lines would stand above the
  // second's.
  Pane("Memo2")->clear();
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Text("Memo2"), Lines({kObjectCall, kColouredVehicleCall}));
  QCOMPARE(Text("Memo1"), input);
}

void WindowTest::newWindow_startsWithNoOptionTicked() {
  for (QCheckBox* box : form_->findChildren<QCheckBox*>()) box->setChecked(true);
  // The new window is made before the assignment destroys the old one, so a state shared between
  // windows would still hold the ticks set above. The count below keeps the last loop from passing
  // over no boxes.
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
  // The posX value holds a closing bracket and a call of its own. It has to be refused as a number
  // and quoted in the message, not copied into the script.
  QTest::newRow("value that could end its call")
      << QByteArray(kPlantedLine) << u"'1);ShutDownServer();//' is not a number."_qs;
}

void WindowTest::convertError_showsBoxKeepsPanesSelectsLine() {
  QFETCH(QByteArray, bad_line);
  QFETCH(QString, message);
  // The failing line stands between two good ones, which shows both what stays written and that
  // nothing after the failure is converted.
  const QString input = Lines({kObjectLine, bad_line.constData(), kVehicleLine});
  Pane("Memo1")->setPlainText(input);
  Pane("Memo2")->setPlainText(u"old"_qs);

  BoxSeen box;
  // Set before the click, because the box runs its own event loop and the click does not return
  // until it is closed. The timer fires inside that loop and fills the variable by reference, so
  // the variable has to outlive it.
  CloseNextBox(box);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QVERIFY(box.shown);
  QCOMPARE(box.text, message);
  QCOMPARE(box.title, u"Vornic-Telmar converter"_qs);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(Pane("Memo1")->toPlainText(), input);
  // The object's call stays and the vehicle's is absent: the pass writes as it goes, stops at the
  // error and takes nothing back.
  QCOMPARE(Pane("Memo2")->toPlainText(), Lines({"old", kObjectCall}));
  QCOMPARE(Status()->text(), u"Ошибка: "_qs % message);
  const QTextCursor selection = Pane("Memo1")->textCursor();
  QCOMPARE(selection.selectedText(), QString::fromUtf8(bad_line));
  // Blocks are counted from 0, so 1 is the second line, the failing one.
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

  // sendEvent() runs the handler before it returns, so an exception not caught on the way would
  // come out here and the box would not have been shown.
  QCoreApplication::sendEvent(&failing, &event);

  QVERIFY(box.shown);
  QCOMPARE(box.text, u"out of room."_qs);
  QCOMPARE(box.icon, QMessageBox::Critical);
}

// The rows fit one rule: a stop is added when the last character sorts after '.'. Digits, Latin
// and Cyrillic letters and '/', the very next code, do; '!', '"' and '.' itself do not.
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
  // With no last character to look at, the text stays empty and gains no stop.
  QTest::newRow("empty") << QString() << QString();
}

void WindowTest::errorBoxText_addsFullStopAfterLetters() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(ErrorBoxText(message), shown);
}

// Comments, blank lines and other source give no entry, and the map's opening and closing lines
// are written even when no call is found.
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
  // This press is there only to fill the status line, so that finding it empty later shows that
  // converting back cleared it. The script goes in afterwards, replacing whatever the press left
  // in the output pane.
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
  // The failing call covers blocks 1 and 2 and its bad value is in block 2, yet block 1, where the
  // call starts, is the one expected to be selected. The good call after it must give no entry.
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
  // Pointer() gives the arrow when no override cursor is set, so a busy pointer still set while
  // the box shows would fail here. The field starts as BlankCursor, so a box never seen cannot
  // pass either.
  QCOMPARE(box.pointer, Qt::ArrowCursor);
  QCOMPARE(Status()->text(), u"Ошибка: 'angle' is not a number."_qs);
  // The entries before the failing call, with no end of the map: a cut map is not taken for a
  // whole one.
  QCOMPARE(Text("Memo1"), Lines({"<map>", kScriptVehicleEntry}));
  QCOMPARE(Text("Memo2"), script);
  const QTextCursor selection = Pane("Memo2")->textCursor();
  QCOMPARE(selection.selectedText(), u"x = CreateObject(1, 2, 3,"_qs);
  QCOMPARE(selection.blockNumber(), 1);
  // The focus moves to the pane with the selection, though the button was the last thing clicked.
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
  // Calls are counted by name: the object line stands twice, the vehicle once. Elements without a
  // call are ordered by count, then by name, so checkpoint 2 comes before the two with 1. The
  // removal is among them because its option is off; the map tags, the closing spawnpoint tag and
  // the comment are not counted.
  QTest::newRow("calls and elements without one")
      << Lines({"<map>", kObjectLine, "<checkpoint id=\"c1\" type=\"ring\" />", kVehicleLine,
                "<spawnpoint id=\"s\">", "</spawnpoint>", kObjectLine, "<checkpoint id=\"c2\" />",
                kRemovalLine, "<!-- a comment -->", "</map>"})
      << false
      << u"Записано: CreateObject 2, CreateVehicle 1. Без вызова: checkpoint 2, "
         u"removeWorldObject 1, spawnpoint 1."_qs;
  QTest::newRow("nothing") << u"<map>\n</map>"_qs << false << u"Записано: ничего."_qs;
  // The object is still written and counted; its scale is reported separately as not carried over.
  QTest::newRow("a scale")
      << Lines({R"(<object id="o" model="1" scale="2.5" posX="1" posY="2" posZ="3" />)"}) << false
      << u"Записано: CreateObject 1. Масштаб не перенесён: 1."_qs;
  // A pickup is written and a ped passed over before the error, but the line tells only of the
  // error, with no counts.
  QTest::newRow("up to an error") << Lines({kPickupLine, "<ped id=\"p\" />", kBadPickupLine,
                                            kVehicleLine})
                                  << true << u"Ошибка: 'weapon' is not a valid integer value."_qs;
}

// Each press says what that pass wrote, or what the error box said of the error that ended it.
void WindowTest::status_saysWhatTheConversionWrote() {
  QFETCH(QString, map);
  QFETCH(bool, fails);
  QFETCH(QString, status);
  // A first pass leaves a known text in the line, so each row shows that the next pass replaces it
  // and does not add to it or leave it.
  Pane("Memo1")->setPlainText(QString::fromUtf8(kObjectLine));
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Status()->text(), u"Записано: CreateObject 1."_qs);
  Pane("Memo1")->setPlainText(map);

  BoxSeen box;
  // Set for the rows without an error too: there no box is found, shown stays false, and that is
  // what the row expects.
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
  // With its ellipsis taken off, the shown text has to be an exact beginning of the whole, so the
  // line is cut at the end and not shortened in the middle.
  QVERIFY2(whole.startsWith(shown.chopped(1)), qPrintable(shown));
  QVERIFY(QFontMetrics(status->font()).horizontalAdvance(shown) <= status->contentsRect().width());
  QVERIFY(shown.size() > 40);  // cut at the line's end, not long before it

  // Converting back empties the line, tooltip and all.
  QTest::mouseClick(Button("Button3"), Qt::LeftButton);
  QVERIFY(status->text().isEmpty());
  QVERIFY(status->toolTip().isEmpty());
}

// What the game will not do as the map draws it: counted on the line, said whole in its
// tooltip, a line each.
void WindowTest::status_warnings_countedOnTheLineWholeInTheTooltip() {
  QString map;
  // 1001 objects are one more than the limit of 1000 named in the tooltip, so this is the smallest
  // map that brings that warning.
  for (int i = 0; i < 1001; ++i) map += QString::fromUtf8(kObjectLine) + u'\n';
  // rotX="9" tilts the vehicle, and the call has room for one angle only, so this line brings the
  // second warning.
  map += u"<vehicle id=\"v\" model=\"411\" posX=\"1\" posY=\"2\" posZ=\"3\" rotX=\"9\" />"_qs;
  Pane("Memo1")->setPlainText(map);

  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  // The 2 counts kinds of warning, not the things warned of: one for the 1001 objects together and
  // one for the tilted vehicle. All the calls are still written, those over the limit included.
  QCOMPARE(Status()->text(), u"Записано: CreateObject 1001, CreateVehicle 1. Внимание: 2."_qs);
  QCOMPARE(Status()->toolTip(),
           u"CreateObject: 1001, игра создаёт не больше 1000.\n"
           u"Наклонённые машины: 1, встанут ровно."_qs);
}

int main(int argc, char* argv[]) {
  // The application has to exist before any widget is made, and each test makes its window in
  // init(). qExec() returns a nonzero value when a test fails, which becomes the program's exit
  // code.
  TApplication application(argc, argv);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
