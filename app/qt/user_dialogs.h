// The modal dialogs the window shows; tests put a stub in their place so that nothing blocks.
#pragma once

#include <optional>

#include <QString>

class QFileDialog;

class TUserDialogs {
 public:
  virtual ~TUserDialogs() = default;

  // Shows the set-up file dialog; the chosen name, or nothing when the user cancels.
  virtual std::optional<QString> ChooseFile(QFileDialog& dialog);

  // A box with `text`, the application title, one OK button and no icon, in the middle of the
  // screen.
  virtual void ShowMessage(const QString& text);
};
