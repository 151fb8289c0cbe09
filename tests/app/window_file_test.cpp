// Files brought into the window: the import through its stubbed dialog, drops, the real dialog's
// completion list, and the pointer while the handlers work.
#include <unistd.h>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "window_fixture.h"

// QTest runs the private slots and calls init and cleanup around each run, once for each data row
// too, so no test builds on the form of another. A slot with the suffix _data fills the rows for
// the slot it is named after. Where a test expects a real box, it calls CloseNextBox first,
// because the box holds up the code that shows it until it is closed.
class WindowFileTest : public WindowFixture {
  Q_OBJECT

 private Q_SLOTS:
  void init() { Open(); }
  void cleanup() { Close(); }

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
};

void WindowFileTest::import_replacesInputWithDecodedLines_data() {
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
  // D0 96 by itself would be the letter Ж, but the lone D0 after it spoils the whole text. In
  // Windows-1251 D0 is Р and 96 an en dash, which gives three characters.
  QTest::newRow("UTF-8 cut off at the end is Windows-1251")
      << QByteArray("\xD0\x96\xD0") << u"Р–Р"_qs;
}

void WindowFileTest::import_replacesInputWithDecodedLines() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  const QString path = WriteFile(u"map.map"_qs, bytes);
  QVERIFY(!path.isEmpty());
  // Text left in Memo1 would betray an import that appends, and Memo2 has to stay as it was.
  Pane("Memo1")->setPlainText(u"earlier text\nof two lines"_qs);
  Pane("Memo2")->setPlainText(u"output"_qs);

  form_->ImportMapFile(path, *Pane("Memo1"));

  // The Windows-1251 row expects its no-break space back, which toPlainText would turn into an
  // ordinary blank.
  QCOMPARE(Text("Memo1"), text);
  QCOMPARE(Text("Memo2"), u"output"_qs);
  QVERIFY(dialogs_->messages.isEmpty());
}

void WindowFileTest::importNoFile_showsNotFound_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("missing") << u"missing.map"_qs;
  QTest::newRow("folder") << u"folder.map"_qs;
}

void WindowFileTest::importNoFile_showsNotFound() {
  QFETCH(QString, name);
  QVERIFY(QDir(dir_.path()).mkpath(u"folder.map"_qs));
  Pane("Memo1")->setPlainText(u"kept"_qs);
  dialogs_->answer = dir_.filePath(name);

  QTest::mouseClick(Button("Button2"), Qt::LeftButton);

  QCOMPARE(dialogs_->messages, QStringList{u"Файл не найден!"_qs});
  QCOMPARE(Pane("Memo1")->toPlainText(), u"kept"_qs);
}

void WindowFileTest::importUnreadable_showsErrorBox() {
  QString path = WriteFile(u"locked.map"_qs, "text\n");
  // Without permissions the file still exists but cannot be opened, so the import has to show the
  // error box and not the "not found" message.
  QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
  if (geteuid() == 0) {
    // Permissions do not stop root; a write-only kernel setting does.
    path = u"/proc/sys/vm/compact_memory"_qs;
    // Without this kernel entry the import would take the "not found" path, which is not the one
    // under test.
    if (!QFileInfo(path).isFile()) QSKIP("no file that root cannot read");
  }
  Pane("Memo1")->setPlainText(u"kept"_qs);
  dialogs_->answer = path;

  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button2"), Qt::LeftButton);

  QVERIFY(box.shown);
  // The cause in Qt's own words, which are Russian in a Russian window.
  QCOMPARE(box.text, u"Cannot open file \""_qs % path % u"\". "_qs %
                         QCoreApplication::translate("QIODevice", "Permission denied") % u'.');
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(Pane("Memo1")->toPlainText(), u"kept"_qs);
}

void WindowFileTest::importButton_setsUpDialogAndHonoursCancel() {
  dialogs_->answer = WriteFile(u"first.map"_qs, "first\n");
  QTest::mouseClick(Button("Button2"), Qt::LeftButton);
  QCOMPARE(Pane("Memo1")->toPlainText(), u"first\n"_qs);

  // An empty answer is a cancel. The count of two shows below proves that the dialog did come up
  // again.
  dialogs_->answer.reset();
  QTest::mouseClick(Button("Button2"), Qt::LeftButton);
  QCOMPARE(Pane("Memo1")->toPlainText(), u"first\n"_qs);

  QCOMPARE(dialogs_->shows, 2);
  QCOMPARE(dialogs_->title, u"Выбор нужного файла"_qs);
  const QStringList filters = {u"Все файлы (*.*) (*.*)"_qs, u"Карты(.map) (*.map)"_qs};
  QCOMPARE(dialogs_->name_filters, filters);
  QCOMPARE(dialogs_->selected_filter, u"Карты(.map)"_qs);
  QCOMPARE(dialogs_->accept_mode, QFileDialog::AcceptOpen);
  // AnyFile lets the user confirm a name that does not exist, which is how an import can come to
  // report a missing file.
  QCOMPARE(dialogs_->file_mode, QFileDialog::AnyFile);
  QVERIFY(dialogs_->messages.isEmpty());
}

void WindowFileTest::notFoundBox_plainAndCentred() {
  BoxSeen box;
  CloseNextBox(box);
  TUserDialogs().ShowMessage(u"Файл не найден!"_qs);

  QVERIFY(box.shown);
  QCOMPARE(box.text, u"Файл не найден!"_qs);
  QCOMPARE(box.title, u"Vornic-Telmar converter"_qs);
  QCOMPARE(box.icon, QMessageBox::NoIcon);
  QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // The tolerance is on the sum of both offsets: 1 and 1 pass, 2 and 1 do not.
  const QPoint offset = box.geometry.center() - form_->screen()->availableGeometry().center();
  QVERIFY2(offset.manhattanLength() <= 2, qPrintable(u"%1,%2"_qs.arg(offset.x()).arg(offset.y())));
}

void WindowFileTest::drop_importsFile_data() {
  QTest::addColumn<bool>("on_pane");
  QTest::newRow("on the window") << false;
  QTest::newRow("on the input pane") << true;
}

void WindowFileTest::drop_importsFile() {
  QFETCH(bool, on_pane);
  const QString path = WriteFile(u"dropped.map"_qs, "dropped\r\n");
  // Qt's scroll areas receive drags through their viewport, so a drop on the pane has to be sent
  // there.
  QWidget* target = on_pane ? Pane("Memo1")->viewport() : static_cast<QWidget*>(form_.get());
  Pane("Memo1")->setPlainText(u"earlier"_qs);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  // The path comes as text too, which an editor inserts by default; the pane must end up with the
  // file's content instead.
  data.setText(path);
  const QPointF at(target->width() / 2, target->height() / 2);

  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());

  // Keeps the event loop running while it waits, so the import may come after the drop event has
  // returned.
  QTRY_COMPARE(Pane("Memo1")->toPlainText(), u"dropped\n"_qs);
}

void WindowFileTest::handlers_busyPointerWhileWorkingNormalOverBoxes() {
  QList<Qt::CursorShape> while_changing;
  for (const char* name : {"Memo1", "Memo2"}) {
    connect(Pane(name), &QPlainTextEdit::textChanged, this,
            [&while_changing] { while_changing.append(Pointer()); });
  }
  // One entry means one change of text: a handler that cleared a pane and then filled it would
  // leave two.
  const QList<Qt::CursorShape> busy = {Qt::WaitCursor};

  // Convert, then import: both work under the busy pointer, the dialog shows the normal one.
  Pane("Memo1")->setPlainText(QString::fromUtf8(kObjectLine));
  // Filling the pane above fired textChanged too, so its entry is removed before the click.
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
  // Three entries: the file choice of both imports, and the "not found" message.
  QCOMPARE(dialogs_->pointers, QList<Qt::CursorShape>(3, Qt::ArrowCursor));
  QCOMPARE(Pointer(), Qt::ArrowCursor);
  Pane("Memo1")->setPlainText(QString::fromUtf8(kBadPickupLine));
  BoxSeen box;
  CloseNextBox(box);
  QTest::mouseClick(Button("Button1"), Qt::LeftButton);
  QVERIFY(box.shown);
  QCOMPARE(box.pointer, Qt::ArrowCursor);
  QCOMPARE(Pointer(), Qt::ArrowCursor);
  // Override cursors form a stack in Qt, so a restore missed in one of the handlers above, the
  // failed conversion included, would leave an entry here.
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void WindowFileTest::convertError_nulInTypeText_boxShowsWholeMessage() {
  // The length is given because a C string would end at the NUL: 23 bytes up to and including it
  // and 33 after it make 56. The 1 is written \x31, since a plain 1 after \0 would join the octal
  // escape.
  const QString path =
      WriteFile(u"nul.map"_qs, QByteArray("<pickup id=\"p\" type=\"3\0\x31\" posX=\"1\" posY=\"2\" "
                                          "posZ=\"3\" />\n",
                                          56));
  form_->ImportMapFile(path, *Pane("Memo1"));
  BoxSeen box;
  CloseNextBox(box);

  QTest::mouseClick(Button("Button1"), Qt::LeftButton);

  QVERIFY(box.shown);
  QCOMPARE(box.text, u"'3"_qs % QChar(u'\0') % u"1' is not a valid integer value."_qs);
}

// Types a folder and a name into the real dialog and closes it while its completion list shows.
void WindowFileTest::fileDialog_closesItsCompletionListWithIt() {
  // Of these names m1 and m10 to m19 begin with the m1 typed below, so the completion list has 11
  // matches to show.
  for (int i = 0; i < 50; ++i) QVERIFY(!WriteFile(u"m%1.map"_qs.arg(i), "").isEmpty());
  QFileDialog dialog;
  dialog.setFileMode(QFileDialog::AnyFile);
  // Queued before ChooseFile blocks, and run by the dialog's own event loop.
  QTimer::singleShot(0, [this, &dialog] {
    auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs);
    QVERIFY(name != nullptr);
    name->setText(dir_.path() + u'/');
    // Typed key by key, since setText does not bring up the completer of a line edit.
    QTest::keyClicks(name, u"m1"_qs);
    QTRY_VERIFY(name->completer()->popup()->isVisible());
    // QFileDialog makes done protected and QDialog has it public; the call is virtual, so
    // QFileDialog's own version still runs.
    static_cast<QDialog&>(dialog).done(QDialog::Accepted);
  });

  QVERIFY(TUserDialogs().ChooseFile(dialog).has_value());

  QCompleter* completer = dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs)->completer();
  QVERIFY(!completer->popup()->isVisible());
  // The list may also be asked for after the dialog has gone, once its folder has been read.
  completer->setCompletionPrefix(dir_.path() + u"/m"_qs);
  completer->complete();
  // Gives a list that comes up late the time to show, so that the last check does not pass too
  // early.
  QTest::qWait(50);
  QVERIFY(!completer->popup()->isVisible());
}

int main(int argc, char* argv[]) {
  // The application object has to exist before the first widget. qExec returns 0 when all tests
  // pass, which becomes the exit code.
  TApplication application(argc, argv);
  WindowFileTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_file_test.moc"
