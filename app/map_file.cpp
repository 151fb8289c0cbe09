/*
 * Reads a map file whole and decodes it for a pane, throwing std::runtime_error with the full path
 * when opening or reading fails.
 */
#include "map_file.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// The panes split text at LF alone.
void UnifyLineBreaks(QByteArray& bytes) {
  if (!bytes.contains('\r')) return;
  char* out = bytes.data();
  const char* in = out;
  const char* const end = in + bytes.size();
  // Rewrites in place: each step writes one byte for one or two read, so `out` never passes `in`.
  // "a\r\n\rb" shrinks from 5 bytes to 4.
  for (; in != end; ++in) {
    if (*in != '\r') {
      *out++ = *in;
      continue;
    }
    *out++ = '\n';
    if (in + 1 != end && in[1] == '\n') ++in;
  }
  bytes.truncate(out - bytes.constData());
}

[[noreturn]] void ThrowCannotOpen(const QString& path, const QString& cause) {
  const QString full_path = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  const QString message = u"Cannot open file \"" % full_path % u"\". " % cause;
  throw std::runtime_error(message.toStdString());
}

}  // namespace

QString MapText(QByteArray bytes) {
  // Done on the bytes before the encoding is known, as CR and LF are the same single bytes in
  // both.
  UnifyLineBreaks(bytes);
  // Stateless, so that a sequence cut off at the end counts as invalid too.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder windows_1251("windows-1251");
  // One invalid sequence is enough to decode all the bytes anew.
  return windows_1251.decode(bytes);
}

QString ReadMapFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowCannotOpen(path, file.errorString());
  QByteArray bytes = file.readAll();
  // readAll reports no failure itself, so a partly read file is caught here.
  if (file.error() != QFileDevice::NoError) ThrowCannotOpen(path, file.errorString());
  return MapText(std::move(bytes));
}
