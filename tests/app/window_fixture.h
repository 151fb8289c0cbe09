// What the window's tests share: a shown window with stubbed dialogs, the real error box closed
// from a timer once it shows, and map and script lines with what they convert to.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "application.h"
#include "conv.h"

// The pointer the program now shows over its windows.
inline Qt::CursorShape Pointer() {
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
inline void CloseNextBox(BoxSeen& seen) {
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen = {true,        box->windowTitle(),     box->text(),
            box->icon(), box->standardButtons(), box->frameGeometry(),
            Pointer()};
    box->accept();
  });
}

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

inline constexpr char kObjectLine[] =
    R"(<object id="o1" model="1337" interior="0" posX="10.5" posY="-3" posZ="4" rotX="0" )"
    R"(rotY="0" rotZ="90" />)";
inline constexpr char kObjectCall[] = "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);";
inline constexpr char kVehicleLine[] =
    R"(<vehicle id="veh1" model="411" plate="ABC" posX="1" posY="2" posZ="3" rotX="0" )"
    R"(rotY="0" rotZ="180" upgrades="1010" />)";
inline constexpr char kVehicleCall[] = "CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);";
inline constexpr char kPickupLine[] =
    R"(<pickup id="p1" type="health" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
inline constexpr char kPickupCall[] = "CreatePickup(1240,22,1.0,2.0,3.0);";
inline constexpr char kBadPickupLine[] =
    R"(<pickup id="p2" type="weapon" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
inline constexpr char kColouredVehicleLine[] =
    R"(<vehicle posX="1" posY="2" posZ="3" model="446" color="37 1 0 0" />)";
inline constexpr char kRemovalLine[] =
    R"(<removeWorldObject id="r" radius="76.971939" interior="0" model="4019" lodModel="4025" )"
    R"(posX="1777.8359" posY="-1773.9062" posZ="12.52344" rotX="0" rotY="0" rotZ="0">)"
    R"(</removeWorldObject>)";

// A call line and the map entry it gives back.
inline constexpr char kScriptVehicleCall[] = "AddStaticVehicleEx(411, 1, 2, 3, 180, 037, -1, 60);";
inline constexpr char kScriptVehicleEntry[] =
    R"x(    <vehicle id="vehicle (1)" model="411" color="37" posX="1" posY="2" posZ="3" rotX="0" )x"
    R"x(rotY="0" rotZ="180" />)x";

inline QString Lines(std::initializer_list<const char*> lines) {
  QStringList list;
  for (const char* line : lines) list.append(QString::fromUtf8(line));
  return list.join(u'\n');
}

// A shown window whose file dialog and message box are stubs; each test slot class derives from
// it and calls Open() from init() and Close() from cleanup().
class WindowFixture : public QObject {
 protected:
  void Open() {
    QVERIFY(dir_.isValid());
    form_ = std::make_unique<TForm1>();
    auto dialogs = std::make_unique<StubDialogs>();
    dialogs_ = dialogs.get();
    form_->setDialogs(std::move(dialogs));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void Close() { form_.reset(); }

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
  QComboBox* FormatList() { return form_->findChild<QComboBox*>(u"ComboBox1"_qs); }
  // Clicks the box itself, as a user ticks or unticks it.
  void ClickBox(const QString& name) {
    QCheckBox* box = Box(name);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, mark.center());
  }
  // Writes a file of the test's own folder; its path, or an empty string when it cannot.
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
  }

  QTemporaryDir dir_;
  std::unique_ptr<TForm1> form_;
  StubDialogs* dialogs_ = nullptr;  // owned by the form
};
