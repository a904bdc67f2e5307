// Reading private-profile (INI) files.
#pragma once

#include <KQCommon/platform/WinTypes.h>

// Copies the value of key in section of the INI file fileName (a library text) into out and
// returns the number of bytes copied without the terminator. Section and key names compare
// case-insensitively; white space around names and values is dropped, and one pair of matching
// quotes around a value is removed. A value longer than size - 1 is truncated to size - 1
// bytes (the result is then size - 1). A missing file, section or key gives defaultValue
// (null: "") without its trailing blanks. A null key lists the section's keys, a null section
// the file's sections, each zero-terminated with one more zero at the end (truncated lists
// return size - 2). Lines starting with ';' are comments; the first of repeated sections or
// keys counts. CR, LF and CR LF all end a line. Only a regular file of at most 1 MiB (1,048,576 bytes) is read:
// anything else (a folder, a device, a pipe, a larger file) answers as a missing file. Running
// out of memory gives 0 with ERROR_NOT_ENOUGH_MEMORY and an empty value or list in out.
KQ_API DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                      char* out, DWORD size, const char* fileName);
