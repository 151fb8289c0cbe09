/*
 * Turns the bytes of a map file into the text of a pane: ReadMapFile reads the whole file, and
 * MapText settles the line breaks before it decodes by the encoding that ReadAs reports. A failure
 * to open and a failure while reading both leave through ThrowCannotOpen, so callers meet one form
 * of message.
 */
#include "map_file.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "window_texts.h"

namespace {

[[noreturn]] void ThrowCannotOpen(const QString& path, const QString& cause) {
  const QString full_path = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  throw std::runtime_error(window::CannotOpenMessage(full_path.toStdString(), cause.toStdString()));
}

}  // namespace

QString MapText(const QByteArray& bytes) {
  // The panes split text at LF alone.
  const std::string text = window::WithLineBreaks(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "\n");
  const window::MapBytes map = window::ReadAs(text);
  const QByteArrayView view(map.text.data(), static_cast<qsizetype>(map.text.size()));
  if (map.encoding == window::MapBytes::Encoding::kUtf8) return QString::fromUtf8(view);
  QStringDecoder windows_1251("windows-1251");
  return windows_1251.decode(view);
}

QString ReadMapFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowCannotOpen(path, file.errorString());
  const QByteArray bytes = file.readAll();
  // readAll returns whatever it got even when the read breaks off, so only error() tells a cut-off
  // file from a whole one.
  if (file.error() != QFileDevice::NoError) ThrowCannotOpen(path, file.errorString());
  return MapText(bytes);
}
