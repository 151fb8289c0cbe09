// Reading a map file as the text of a pane, and a format file as the engine takes it.
#pragma once

#include <string>
#include <string_view>

// The text of a file's bytes as a pane holds it, every line ended by CR LF. Valid UTF-8 (a
// leading byte-order mark dropped) is read as UTF-8, anything else as Windows-1251.
std::wstring MapText(std::string_view bytes);

// The text of the file at `path`. Throws std::runtime_error with the message
// `Cannot open file "<full path>". <cause>` when the file cannot be read, and one that says so
// when it holds a NUL, which a pane cannot hold.
std::wstring ReadMapFile(const std::wstring& path);

// The UTF-8 text of the format file at `path`, its bytes read as a map file's are. Throws
// std::runtime_error with the message `Cannot open file "<full path>". <cause>` when the file
// cannot be read.
std::string ReadFormatFile(const std::wstring& path);
