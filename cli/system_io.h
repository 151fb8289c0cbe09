// What map2script needs of the operating system, written once for each system.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace system_io {

// The command line, argv[0] first, in UTF-8 whatever the system's own encoding of it.
std::vector<std::string> Arguments(int argc, char** argv);

// Opens the file named in UTF-8 for reading its bytes; nullptr with errno set when it cannot.
std::FILE* OpenForReading(const std::string& path);

// Makes the standard streams carry bytes unchanged, with no line-end or end-of-file
// translation, and lets large reads and writes on them go through in large pieces.
void UseBinaryStandardStreams();

// The system's text for the cause of the failure that set `error` (an errno value) just now.
std::string SystemText(int error);

// Writes a UTF-8 message to standard error, readable on a console whatever its code page.
void WriteError(std::string_view text);

}  // namespace system_io
