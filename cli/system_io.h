// What the commands need of the operating system, written once for each system.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace system_io {

// The command line, argv[0] first, in UTF-8 whatever the system's own encoding of it.
std::vector<std::string> Arguments(int argc, char** argv);

// The files that `argument`, a file named on the command line in UTF-8, stands for. Windows'
// command prompt hands "*" and "?" over as they stand, and each program matches them itself, as
// the system's own commands do: there a pattern in the argument's last part gives the files it
// matches, other than folders and hidden or system files, sorted by name, each after the
// argument's folder part; one that matches nothing stays as written, so that the error names it.
// Elsewhere the shell has matched them already, and the argument stays as it is.
std::vector<std::string> FilesMatching(const std::string& argument);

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
