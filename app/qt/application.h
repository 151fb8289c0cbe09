// The application object: its title, Qt's own texts in Russian, and the one place where errors
// from handlers are shown.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QString>
#include <QTranslator>

// One of the program's own UTF-8 texts as Qt holds it.
inline QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The text of the error box for an error's message: a full stop is added when the message's
// last character sorts after ".".
QString ErrorBoxText(const QString& message);

// While it lives, the pointer over every window of the program has `shape`. They nest: the
// busy pointer while a handler works, the normal one over a box or dialog the handler shows.
class TPointerShape {
 public:
  explicit TPointerShape(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
  ~TPointerShape() { QApplication::restoreOverrideCursor(); }
  TPointerShape(const TPointerShape&) = delete;
  TPointerShape& operator=(const TPointerShape&) = delete;
};

// The one place where an error that ended a handler is shown: a modal box with the stop icon and
// one OK button, under the normal pointer. The program then goes on.
void ShowError(const std::exception& error);

// Wraps a handler so that the busy pointer shows while it runs, and an error it throws is shown
// as it leaves the handler: Qt's own code between the event loop and the handler is built
// without unwinding cleanups, so an exception must not pass through it.
template <class Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)] {
    try {
      const TPointerShape busy(Qt::WaitCursor);
      handler();
    } catch (const std::exception& error) {
      ShowError(error);
    }
  };
}

class TApplication final : public QApplication {
 public:
  TApplication(int& argc, char** argv);

  // The last stop for an error from any other event handler, such as running out of memory while
  // a pane lays out its text: shown like a handler's error rather than ending the program.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QTranslator qt_texts_;  // Qt's own texts in Russian
};
