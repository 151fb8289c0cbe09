/*
 * An exception that leaves a handler goes from notify to ShowError, which blocks in exec() until
 * the box is closed.
 */
#include "application.h"

#include <QMessageBox>

QString ErrorBoxText(QString message) {
  // "Failed" becomes "Failed.", while a closing "!" or ")" sorts before "." and stays as it is.
  if (!message.isEmpty() && message.back() > u'.') message += u'.';
  return message;
}

void ShowError(const std::exception& error) {
  QMessageBox box(QMessageBox::Critical, kApplicationTitle.toString(),
                  ErrorBoxText(QString::fromUtf8(error.what())), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationVersion(QStringLiteral(VTC_VERSION));
  setDesktopFileName(QStringLiteral(VTC_APP_ID));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowError(error);
  }
  // Reached only once an error has been shown: the event counts as not handled.
  return false;
}
