#include "user_dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>

#include "application.h"
#include "window_texts.h"

namespace {

// Keeps the windows of a dialog's name completion lists from showing while the dialog is
// closed. A list may show once the dialog's folder has been read, which can be after the dialog
// has gone; it would then stand over the main window and take its next click.
class TCompletionListCloser final : public QObject {
 public:
  static constexpr QLatin1StringView kName{"completionListCloser"};

  explicit TCompletionListCloser(QDialog& dialog) : QObject(&dialog), dialog_(dialog) {
    setObjectName(kName);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Hidden once the showing is done: hiding in the middle of it would leave it on the screen.
    if (event->type() == QEvent::Show && !dialog_.isVisible()) {
      QMetaObject::invokeMethod(static_cast<QWidget*>(watched), &QWidget::hide,
                                Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QDialog& dialog_;
};

// The completion lists of `dialog`: windows of their own, so no children of the dialog.
QList<QWidget*> CompletionLists(const QFileDialog& dialog) {
  QList<QWidget*> lists;
  for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
    if (QWidget* list = completer->popup()) lists.append(list);
  }
  return lists;
}

}  // namespace

std::optional<QString> TUserDialogs::ChooseFile(QFileDialog& dialog) {
  if (dialog.findChild<QObject*>(TCompletionListCloser::kName, Qt::FindDirectChildrenOnly) ==
      nullptr) {
    auto* closer = new TCompletionListCloser(dialog);  // owned by the dialog
    for (QWidget* list : CompletionLists(dialog)) list->installEventFilter(closer);
  }
  const int result = dialog.exec();
  // Whatever the dialog opened closes with it.
  for (QWidget* list : CompletionLists(dialog)) list->hide();
  if (result != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles().value(0);
}

void TUserDialogs::ShowMessage(const QString& text) {
  // Without a parent the box is centred on the screen rather than over the window.
  QMessageBox box(QMessageBox::NoIcon, Text(window::kApplicationTitle), text, QMessageBox::Ok);
  box.exec();
}
