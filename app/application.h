// The application object: its title, and the one place where errors from handlers are shown.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringView>

// The caption of the window and the title of every box the program shows.
inline constexpr QStringView kApplicationTitle = u"Vornic-Telmar converter";

// The text of the error box for an error's message: a full stop is added when the message's
// last character sorts after ".".
QString ErrorBoxText(QString message);

class TApplication final : public QApplication {
 public:
  TApplication(int& argc, char** argv);

  // Qt lets no exception cross its event loop, so whatever escapes a handler stops here and is
  // shown in a modal error box; the program goes on.
  bool notify(QObject* receiver, QEvent* event) override;
};
