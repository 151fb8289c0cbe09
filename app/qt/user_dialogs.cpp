#include "user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "application.h"
#include "window_texts.h"

std::optional<QString> TUserDialogs::ChooseFile(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles().value(0);
}

void TUserDialogs::ShowMessage(const QString& text) {
  // Without a parent the box is centred on the screen rather than over the window.
  QMessageBox box(QMessageBox::NoIcon, Text(window::kApplicationTitle), text, QMessageBox::Ok);
  box.exec();
}
