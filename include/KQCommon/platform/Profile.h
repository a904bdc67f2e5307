/// @file
/// Reading private-profile (INI) files.
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// Copies the value of key in section of the INI file fileName (a library text) into out and
/// returns the number of bytes copied without the terminator. Section and key names compare
/// case-insensitively; white space around names and values is dropped, and one pair of matching
/// quotes around a value is removed. A value longer than size - 1 is truncated to size - 1
/// bytes (the result is then size - 1). A missing file, section or key gives defaultValue
/// (null: "") without its trailing blanks. A null key lists the section's keys, a null section
/// the file's sections, each zero-terminated with one more zero at the end (truncated lists
/// return size - 2). Lines starting with ';' are comments; the first of repeated sections or
/// keys counts. CR, LF and CR LF all end a line. Only a regular file of at most 1 MiB
/// (1,048,576 bytes) is read: anything else (a folder, a device, a pipe, a larger file) answers
/// as a missing file. Running out of memory gives 0 with ERROR_NOT_ENOUGH_MEMORY and an empty
/// value or list in out.
///
/// The file is read whole on every call and nothing is cached or locked, so any thread may call
/// it at any time; a file changed meanwhile is seen by the next call. Unlike Windows there is no
/// search of a Windows folder: a fileName without a folder is relative to the current directory.
/// Lines before the first section and lines without '=' are ignored; the file's bytes are
/// returned as they are, in no particular code page.
/// @param section section name, or null to list the sections.
/// @param key key name, or null to list the section's keys.
/// @param defaultValue text given when the key is missing; null is "".
/// @param out receives the value or list; a null `out` or a size of 0 gives 0 and writes nothing.
/// @param size bytes available at `out`, terminator included (a list needs at least 2; with 1
///        it gets one zero and the result 0).
/// @param fileName the INI file as a library text (mapped by KQHostPath).
/// @return bytes copied without the terminator. When the default is given (a missing file,
///         section or key) the last error is ERROR_FILE_NOT_FOUND, the only way to tell a missing
///         key from one whose value equals the default.
KQ_API DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                      char* out, DWORD size, const char* fileName);
