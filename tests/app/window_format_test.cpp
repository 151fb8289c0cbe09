// The format list: its place, its items, a format file chosen through the stubbed dialog, and
// both buttons converting by the chosen format as the engine does.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QTextCursor>

#include "conversion/conversion.h"
#include "window_fixture.h"
#include "window_texts.h"

namespace {

// Lines collected as a pane shows them: joined by LF.
class JoinedLines final : public conversion::LineSink {
 public:
  void AppendLine(std::string_view line) override { lines_.emplace_back(line); }
  QString Text() const {
    QStringList lines;
    for (const std::string& line : lines_) lines.append(QString::fromStdString(line));
    return lines.join(u'\n');
  }

 private:
  std::vector<std::string> lines_;
};

conversion::Format CompiledShipped(const QString& name, bool read_back) {
  return conversion::Format::Compile(conversion::FindShippedFormat(name.toStdString())->text,
                                     read_back);
}

// A map with an entry of each element some shipped format writes.
QString MixedMap() {
  return Lines({"<map>", kObjectLine, kVehicleLine, kPickupLine,
                R"(<checkpoint id="c" posX="1" posY="2" posZ="3" size="6" />)", "</map>"});
}

}  // namespace

class WindowFormatTest : public WindowFixture {
  Q_OBJECT

 private Q_SLOTS:
  void init() { Open(); }
  void cleanup() { Close(); }

  void formatList_placeItemsAndStart();
  void formatList_greysOptionBoxesKeepingTicks();
  void formatFile_chosenThroughDialog_cancelGoesBack();
  void formatFile_readAgainAtEachConversion();
  void convert_byShippedFormat_asTheEngineWrites_data();
  void convert_byShippedFormat_asTheEngineWrites();
  void formatError_showsInErrorBoxConvertsNothing_data();
  void formatError_showsInErrorBoxConvertsNothing();
  void formatValueError_selectsFailingLine_data();
  void formatValueError_selectsFailingLine();
  void convertBack_byFormat_asTheEngineReads();

 private:
  // Chooses the item captioned `caption` as a user does: in the open list, with the mouse.
  void Choose(const QString& caption) {
    QComboBox* list = FormatList();
    const int item = list->findText(caption);
    QVERIFY2(item >= 0, qPrintable(caption));
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QRect rect = view->visualRect(view->model()->index(item, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(!view->isVisible());
  }
  // Chooses a format file through «Из файла…»: the file `name` holding `bytes`.
  void ChooseFile(const QString& name, const QByteArray& bytes) {
    dialogs_->answer = WriteFile(name, bytes);
    QVERIFY(!dialogs_->answer->isEmpty());
    Choose(u"Из файла…"_qs);
    QCOMPARE(FormatList()->currentText(), name);
  }
  QStringList Items() {
    QStringList items;
    for (int i = 0; i < FormatList()->count(); ++i) items.append(FormatList()->itemText(i));
    return items;
  }
  QStringList ShippedNames() {
    QStringList names;
    for (const conversion::ShippedFormat& format : conversion::ShippedFormats()) {
      names.append(::Text(format.name));
    }
    return names;
  }
  // What `state` says of each option box, in order.
  template <typename State>
  QList<bool> OfBoxes(State state) {
    QList<bool> states;
    for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3"}) {
      states.append(std::invoke(state, Box(QLatin1StringView(name))));
    }
    return states;
  }
  // Whether the option boxes can be ticked, and which of them are ticked.
  QList<bool> Enabled() { return OfBoxes(&QCheckBox::isEnabled); }
  QList<bool> Ticked() { return OfBoxes(&QCheckBox::isChecked); }
};

void WindowFormatTest::formatList_placeItemsAndStart() {
  auto* label = form_->findChild<QLabel*>(u"Label2"_qs);
  QVERIFY(label != nullptr);
  QCOMPARE(label->geometry(), QRect(529, 472, 127, 14));
  QCOMPARE(label->text(), u"Формат:"_qs);
  QCOMPARE(label->font(), form_->font());
  QCOMPARE(label->buddy(), FormatList());
  const QFontMetrics label_metrics(label->font());
  QVERIFY(label_metrics.horizontalAdvance(label->text()) <= label->contentsRect().width());
  QVERIFY(label_metrics.height() <= label->height());

  QComboBox* list = FormatList();
  QVERIFY(list != nullptr);
  QVERIFY(!list->isEditable());
  // Its height is that of the list closed, as the style draws it for the font.
  QCOMPARE(list->geometry(), QRect(529, 490, 127, list->sizeHint().height()));
  QCOMPARE(list->font(), form_->font());
  QCOMPARE(Items(), QStringList{u"Стандартный"_qs} + ShippedNames() + QStringList{u"Из файла…"_qs});
  QCOMPARE(list->currentIndex(), 0);
  QCOMPARE(Enabled(), QList<bool>(3, true));

  // Every caption shows whole in the closed list, which overlaps no other control.
  QStyleOptionComboBox option;
  option.initFrom(list);
  const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, list);
  const QFontMetrics metrics(list->font());
  for (const QString& item : Items()) {
    QVERIFY2(metrics.horizontalAdvance(item) <= field.width(), qPrintable(item));
  }
  QVERIFY(metrics.height() <= field.height());
  for (QWidget* control : {static_cast<QWidget*>(label), static_cast<QWidget*>(list)}) {
    QVERIFY(form_->rect().contains(control->geometry()));
    for (const QWidget* other : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == control || !other->isVisible()) continue;
      QVERIFY2(!other->geometry().intersects(control->geometry()),
               qPrintable(other->objectName() % u" and "_qs % control->objectName()));
    }
  }
}

void WindowFormatTest::formatList_greysOptionBoxesKeepingTicks() {
  ClickBox(u"CheckBox2"_qs);
  const QList<bool> ticked = {false, true, false};
  QCOMPARE(Ticked(), ticked);

  // Down the list with the keyboard through every shipped format, then back to the first item.
  QApplication::setActiveWindow(form_.get());
  FormatList()->setFocus();
  for (const QString& name : ShippedNames()) {
    QTest::keyClick(FormatList(), Qt::Key_Down);
    QCOMPARE(FormatList()->currentText(), name);
    QCOMPARE(Enabled(), QList<bool>(3, false));
    QCOMPARE(Ticked(), ticked);
  }
  QTest::keyClick(FormatList(), Qt::Key_Home);
  QCOMPARE(FormatList()->currentText(), u"Стандартный"_qs);
  QCOMPARE(Enabled(), QList<bool>(3, true));
  QCOMPARE(Ticked(), ticked);
  QCOMPARE(dialogs_->shows, 0);
}

void WindowFormatTest::formatFile_chosenThroughDialog_cancelGoesBack() {
  const QString race = ShippedNames().at(1);
  const QStringList shipped_items = QStringList{u"Стандартный"_qs} + ShippedNames();
  Choose(race);

  // Cancelled: the format chosen before stays, the boxes still grey.
  Choose(u"Из файла…"_qs);
  QCOMPARE(dialogs_->shows, 1);
  QCOMPARE(dialogs_->title, u"Выбор формата"_qs);
  const QStringList filters = {u"Форматы (*.fmt) (*.fmt)"_qs, u"Все файлы (*.*) (*.*)"_qs};
  QCOMPARE(dialogs_->name_filters, filters);
  QCOMPARE(dialogs_->selected_filter, u"Форматы (*.fmt)"_qs);
  QCOMPARE(dialogs_->accept_mode, QFileDialog::AcceptOpen);
  QCOMPARE(dialogs_->file_mode, QFileDialog::ExistingFile);
  QCOMPARE(dialogs_->pointers, QList<Qt::CursorShape>{Qt::ArrowCursor});
  QCOMPARE(FormatList()->currentText(), race);
  QCOMPARE(Items(), shipped_items + QStringList{u"Из файла…"_qs});
  QCOMPARE(Enabled(), QList<bool>(3, false));

  // Chosen: the file by its name, before «Из файла…».
  ChooseFile(u"mine.fmt"_qs, "object: A({model});\n");
  QCOMPARE(Items(), shipped_items + QStringList({u"mine.fmt"_qs, u"Из файла…"_qs}));
  QCOMPARE(Enabled(), QList<bool>(3, false));

  // From «Стандартный», a cancel goes back to it and its boxes; a new file takes the old one's
  // place.
  Choose(u"Стандартный"_qs);
  dialogs_->answer.reset();
  Choose(u"Из файла…"_qs);
  QCOMPARE(FormatList()->currentText(), u"Стандартный"_qs);
  QCOMPARE(Enabled(), QList<bool>(3, true));
  ChooseFile(u"other.fmt"_qs, "object: B({model});\n");
  QCOMPARE(Items(), shipped_items + QStringList({u"other.fmt"_qs, u"Из файла…"_qs}));
  QCOMPARE(dialogs_->shows, 4);
  QVERIFY(dialogs_->messages.isEmpty());
}

// The file is read at each press, in UTF-8 or Windows-1251 as a map file is; one that has gone
// is the import's error.
void WindowFormatTest::formatFile_readAgainAtEachConversion() {
  ChooseFile(u"calls.fmt"_qs, "object: A({model});\n");
  Pane("Memo1")->setPlainText(QString::fromUtf8(kObjectLine));
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Text("Memo2"), u"A(1337);"_qs);

  const QString path = WriteFile(u"calls.fmt"_qs, "object: \xC1({model}); // \xE6\r\n");
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QCOMPARE(Text("Memo2"), u"A(1337);\nБ(1337); // ж"_qs);

  QVERIFY(QFile::remove(path));
  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QVERIFY(box.shown);
  QCOMPARE(box.text, u"Cannot open file \""_qs % path % u"\". "_qs %
                         QCoreApplication::translate("QIODevice", "No such file or directory") %
                         u'.');
  QCOMPARE(Text("Memo2"), u"A(1337);\nБ(1337); // ж"_qs);
}

void WindowFormatTest::convert_byShippedFormat_asTheEngineWrites_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("status");
  QTest::newRow("array")
      << u"array"_qs << u"Записано: object 1, vehicle 1, pickup 1. Без вызова: checkpoint 1."_qs;
  QTest::newRow("race") << u"race"_qs
                        << u"Записано: checkpoint 1. Без вызова: object 1, pickup 1, vehicle 1."_qs;
  QTest::newRow("streamer")
      << u"streamer"_qs << u"Записано: object 1, vehicle 1, pickup 1. Без вызова: checkpoint 1."_qs;
  QTest::newRow("values")
      << u"values"_qs << u"Записано: object 1. Без вызова: checkpoint 1, pickup 1, vehicle 1."_qs;
}

// Ticked boxes count for nothing while a format is chosen.
void WindowFormatTest::convert_byShippedFormat_asTheEngineWrites() {
  QFETCH(QString, name);
  QFETCH(QString, status);
  const QString map = MixedMap();
  const std::string map_bytes = map.toStdString();
  const conversion::TextLines engine_source(map_bytes);
  JoinedLines engine_lines;
  conversion::ConversionSummary summary;
  conversion::ConvertMapLinesByFormat(engine_source, engine_lines, CompiledShipped(name, false),
                                      summary);

  for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3"}) ClickBox(QLatin1StringView(box));
  Choose(name);
  Pane("Memo1")->setPlainText(map);
  Pane("Memo2")->setPlainText(u"old"_qs);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QCOMPARE(Text("Memo2"), u"old\n"_qs % engine_lines.Text());
  QCOMPARE(Text("Memo1"), map);
  QCOMPARE(Status()->text(), status);
}

void WindowFormatTest::formatError_showsInErrorBoxConvertsNothing_data() {
  QTest::addColumn<QByteArray>("file");  // a format file's bytes, or none for a shipped format
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("message");
  QTest::newRow("file, convert") << QByteArray("object {model}\n") << u"bad.fmt"_qs << u"Button1"_qs
                                 << u"bad.fmt:1: no ':' after the element name."_qs;
  QTest::newRow("file, convert back")
      << QByteArray("# calls\nobject: A({model});\nobject: B({@size});\n") << u"bad.fmt"_qs
      << u"Button3"_qs << u"bad.fmt:3: unknown placeholder '{@size}'"_qs;
  QTest::newRow("shipped, convert back: nothing to read")
      << QByteArray() << u"values"_qs << u"Button3"_qs
      << u"values:6: no rule holds a call to read."_qs;
}

// The format is compiled before anything else: the panes stay as they were, and the status line
// says what the box said.
void WindowFormatTest::formatError_showsInErrorBoxConvertsNothing() {
  QFETCH(QByteArray, file);
  QFETCH(QString, item);
  QFETCH(QString, button);
  QFETCH(QString, message);
  Pane("Memo1")->setPlainText(QString::fromUtf8(kObjectLine));
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QVERIFY(!Status()->text().isEmpty());
  if (file.isEmpty()) {
    Choose(item);
  } else {
    ChooseFile(item, file);
  }

  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button(qPrintable(button)), Qt::LeftButton);

  QVERIFY(box.shown);
  QCOMPARE(box.text, message);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(Text("Memo1"), QString::fromUtf8(kObjectLine));
  QCOMPARE(Text("Memo2"), QString::fromUtf8(kObjectCall));
  QCOMPARE(Status()->text(), u"Ошибка: "_qs % message);
  QVERIFY(!Pane("Memo1")->document()->isUndoAvailable());
}

void WindowFormatTest::formatValueError_selectsFailingLine_data() {
  QTest::addColumn<QByteArray>("format");
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("bad_line");
  QTest::addColumn<QString>("message");
  QTest::newRow("control byte in a comment")
      << QByteArray("object: X({model}); // {id}\n@end: // end\n") << u"X(1337); // o1"_qs
      << u"<object id=\"o\t2\" model=\"1\" />"_qs << u"'o\t2' cannot stand in a comment."_qs;
  QTest::newRow("value that could end its call")
      << QByteArray("object: X({model});\n@end: // end\n") << u"X(1337);"_qs
      << u"<object id=\"o\" model=\"1);evil()\" />"_qs << u"'1);evil()' is not a number."_qs;
}

// The lines before the failing one stay written, without the @end texts.
void WindowFormatTest::formatValueError_selectsFailingLine() {
  QFETCH(QByteArray, format);
  QFETCH(QString, written);
  QFETCH(QString, bad_line);
  QFETCH(QString, message);
  ChooseFile(u"comment.fmt"_qs, format);
  const QString map =
      QString::fromUtf8(kObjectLine) % u'\n' % bad_line % u'\n' % QString::fromUtf8(kVehicleLine);
  Pane("Memo1")->setPlainText(map);

  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QVERIFY(box.shown);
  QCOMPARE(box.text, message);
  QCOMPARE(Text("Memo2"), written);
  QCOMPARE(Status()->text(), u"Ошибка: "_qs % message);
  const QTextCursor selection = Pane("Memo1")->textCursor();
  QCOMPARE(selection.selectedText(), bad_line);
  QCOMPARE(selection.blockNumber(), 1);
  QCOMPARE(Text("Memo1"), map);
}

// Written by a format whose calls the built-in reading does not know, then read back by it; a
// call it cannot read stops it as the built-in calls do.
void WindowFormatTest::convertBack_byFormat_asTheEngineReads() {
  Choose(u"race"_qs);
  Pane("Memo1")->setPlainText(MixedMap());
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  const QString script = Text("Memo2");
  const std::string script_bytes = script.toStdString();
  const conversion::TextLines engine_source(script_bytes);
  JoinedLines engine_entries;
  conversion::ConvertScriptLinesByFormat(engine_source, engine_entries,
                                         CompiledShipped(u"race"_qs, true));

  QTest::mouseClick(Button("Button3"), Qt::LeftButton);

  QCOMPARE(Text("Memo1"), engine_entries.Text());
  QVERIFY2(Text("Memo1").contains(u"<checkpoint "_qs), qPrintable(Text("Memo1")));
  QVERIFY(Status()->text().isEmpty());

  const QString bad_call = u"AddRaceCheckpoint(1, 1.0, 2.0, 3.0, angle);"_qs;
  Pane("Memo2")->setPlainText(script % u'\n' % bad_call);
  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button3"), Qt::LeftButton);
  QVERIFY(box.shown);
  QCOMPARE(box.text, u"'angle' is not a number."_qs);
  QCOMPARE(Pane("Memo2")->textCursor().selectedText(), bad_call);
  QCOMPARE(Pane("Memo2")->textCursor().blockNumber(), 1);
}

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  WindowFormatTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_format_test.moc"
