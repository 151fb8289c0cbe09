#include "application.h"

#include <exception>

#include <QMessageBox>

namespace {

void ShowErrorBox(const QString& text) {
  QMessageBox box(QMessageBox::Critical, kApplicationTitle.toString(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace

QString ErrorBoxText(QString message) {
  if (!message.isEmpty() && message.back() > u'.') message += u'.';
  return message;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationVersion(QStringLiteral(VTC_VERSION));
  setDesktopFileName(QStringLiteral(VTC_APP_ID));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowErrorBox(ErrorBoxText(QString::fromUtf8(error.what())));
  }
  return false;
}
