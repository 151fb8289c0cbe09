#include "application.h"

#include <QLibraryInfo>
#include <QMessageBox>

#include "window_texts.h"

QString ErrorBoxText(const QString& message) {
  return Text(window::ErrorBoxText(message.toStdString()));
}

void ShowError(const std::exception& error) {
  // Declared before the box, so the arrow pointer outlasts it and the former pointer returns
  // afterwards.
  const TPointerShape normal(Qt::ArrowCursor);
  QMessageBox box(QMessageBox::Critical, Text(window::kApplicationTitle),
                  Text(window::ErrorBoxText(window::ErrorMessage(error))), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationVersion(QStringLiteral(VTC_VERSION));
  setDesktopFileName(QStringLiteral(VTC_APP_ID));
  // The window is Russian, and so are the dialogs and menus that Qt makes for it; where the
  // translations are missing, they stay English.
  if (qt_texts_.load(QStringLiteral("qtbase_ru"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qt_texts_);
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    // Caught below Qt's event loop, so exec() in main keeps running after the box closes.
    ShowError(error);
  }
  return false;
}
