// Reading a map file as the text of a pane.
#pragma once

#include <QByteArray>
#include <QString>

// The text of a file's bytes with every CR LF, LF and lone CR as one LF. Valid UTF-8 (a leading
// byte-order mark dropped) is read as UTF-8, anything else as Windows-1251, which maps every
// byte to a character of its own.
QString MapText(const QByteArray& bytes);

// The text of the file at `path`. Throws std::runtime_error with the message
// `Cannot open file "<full path>". <cause>` when the file cannot be read.
QString ReadMapFile(const QString& path);
