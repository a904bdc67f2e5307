// Modules and the file system, in the library's path form.
//
// Library texts use the backslash as separator and may begin with a drive ("D:"). KQHostPath is
// the one mapping from a library text to a host path, used by every file-system call of the
// library: each '\' becomes '/', and a leading drive "X:" (either case) is replaced by the host
// folder mapped to that drive. By default every drive maps to "/", so "c:\Title\a.dat" is
// "/Title/a.dat" and "D:" alone is "/". KQLibraryPath is the reverse: each '/' becomes '\', and
// a host path inside a folder that a drive was explicitly mapped to begins with that drive
// instead (the longest such folder wins), so "/opt/t/lib/libKQCommon.so" reads
// "\opt\t\lib\libKQCommon.so" unless a drive was mapped to a folder holding it.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

KQ_API CString KQHostPath(const char* libraryText);
KQ_API CString KQLibraryPath(const char* hostPath);
// Maps drive 'A'..'Z' (either case) to a host folder; a null folder restores the default "/".
// Returns FALSE for a character that is not a drive letter (and, with ERROR_NOT_ENOUGH_MEMORY,
// when memory runs out).
KQ_API BOOL KQSetDriveMapping(char drive, const char* hostFolder);

// The shared object holding the library (the executable when the library is linked statically).
KQ_API HMODULE KQGetLibraryModule();
// The module's full file name in the library's path form; a null module is the executable.
// Returns the length copied without the terminator. When the name does not fit it is truncated
// to size - 1 bytes and terminated, the result is size and the last error is
// ERROR_INSUFFICIENT_BUFFER. An unknown module gives 0 and ERROR_MOD_NOT_FOUND.
KQ_API DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size);

// 0 when the path exists and allows the access: mode 0 existence, 2 write, 4 read, 6 both;
// otherwise -1 (errno ENOMEM when memory runs out).
KQ_API int _access(const char* path, int mode);

// Creates one directory level. On failure returns FALSE with the last error
// ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED (ERROR_NOT_ENOUGH_MEMORY
// when memory runs out).
KQ_API BOOL CreateDirectoryA(const char* path, void* securityAttributes);

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// The attributes of a file or directory, INVALID_FILE_ATTRIBUTES (and the last error) when it
// cannot be reached.
KQ_API DWORD GetFileAttributesA(const char* path);
