/// @file
/// Modules and the file system, in the library's path form.
///
/// Library texts use the backslash as separator and may begin with a drive ("D:"). KQHostPath is
/// the one mapping from a library text to a host path, used by every file-system call of the
/// library: each '\' becomes '/', and a leading drive "X:" (either case) is replaced by the host
/// folder mapped to that drive. By default every drive maps to "/", so "c:\Title\a.dat" is
/// "/Title/a.dat" and "D:" alone is "/". KQLibraryPath is the reverse: each '/' becomes '\', and
/// a host path inside a folder that a drive was explicitly mapped to begins with that drive
/// instead (the longest such folder wins), so "/opt/t/lib/libKQCommon.so" reads
/// "\opt\t\lib\libKQCommon.so" unless a drive was mapped to a folder holding it.
///
/// Unlike Windows, names are case-sensitive (they are the host's), nothing is normalised ("."
/// and ".." are passed on, repeated separators stay), and a relative text is relative to the
/// process's current directory with no per-drive current directory.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

/// The host path of a library text: backslashes become slashes and a leading drive "X:" becomes
/// the folder mapped to it (by default "/"), with exactly one slash where they meet.
/// @param libraryText zero-terminated library text; null gives "".
/// @return the host path. Reads the drive table under its lock, so any thread may call it while
///         another changes a mapping. @throws CMemoryException when memory runs out.
KQ_API CString KQHostPath(const char* libraryText);
/// The library text of a host path: slashes become backslashes, and a path inside a folder that a
/// drive was explicitly mapped to (the longest such folder) begins with "X:" instead of that
/// folder. Without such a mapping there is no drive: "/tmp/a" reads "\tmp\a".
/// @param hostPath zero-terminated host path; null gives "".
/// @return the library text; thread-safe like KQHostPath. @throws CMemoryException when memory
///         runs out.
KQ_API CString KQLibraryPath(const char* hostPath);
/// Maps drive 'A'..'Z' (either case) to a host folder; a null or empty folder restores the
/// default "/". The folder is taken as given (not checked to exist, not made absolute). The
/// table is process-wide and guarded by a lock; a change affects every later path of every
/// thread, so make it at start-up, before KQInitPath.
/// @return TRUE when the mapping was set. FALSE for a character that is not a drive letter (last
///         error untouched), and FALSE with ERROR_NOT_ENOUGH_MEMORY when memory runs out.
KQ_API BOOL KQSetDriveMapping(char drive, const char* hostFolder);

/// The module of the shared object holding the library (the executable when the library is
/// linked statically): its load address, which GetModuleFileNameA accepts. Null only if the host
/// cannot say which object holds the library's code. Any thread.
KQ_API HMODULE KQGetLibraryModule();
/// The module's full file name in the library's path form (see KQLibraryPath); a null module is
/// the executable. The name is the one the object was loaded under, made absolute against the
/// current directory but with links not resolved; the executable's comes from the host's
/// `/proc/self/exe`, which does resolve them. Any thread.
/// @param module a module handle (a load address, as from KQGetLibraryModule) or null.
/// @param out receives the zero-terminated name.
/// @param size bytes available at `out`, terminator included.
/// @return the length copied without the terminator. When the name does not fit it is truncated
///         to size - 1 bytes and terminated, the result is size and the last error is
///         ERROR_INSUFFICIENT_BUFFER. A null `out` or a size of 0 gives 0 with
///         ERROR_INSUFFICIENT_BUFFER. An unknown module gives 0 and ERROR_MOD_NOT_FOUND (`out`
///         untouched); running out of memory gives 0 with ERROR_NOT_ENOUGH_MEMORY and `out` "".
KQ_API DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size);

/// Whether a path exists and allows an access for this process, like the C run-time's `_access`
/// of Windows, on the host's permission check (real user, not effective).
/// @param path a library text (mapped by KQHostPath).
/// @param mode 0 existence, 2 write, 4 read, 6 both.
/// @return 0 when the path exists and allows the access; otherwise -1 with `errno` set by the
///         host (ENOENT, EACCES, ...), EINVAL for a null path or another mode, ENOMEM when memory
///         runs out. The last error is not touched.
KQ_API int _access(const char* path, int mode);

/// Creates one directory level (the parent must exist). The new folder gets the process's
/// default permissions (mode 0777 less the umask); the security attributes are ignored.
/// @param path a library text (mapped by KQHostPath).
/// @param securityAttributes ignored; pass null.
/// @return TRUE when the folder was made. On failure FALSE with the last error
///         ERROR_ALREADY_EXISTS (anything exists under that name, also a file),
///         ERROR_PATH_NOT_FOUND (a missing or non-folder parent, an empty path),
///         ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER (a null path), ERROR_WRITE_PROTECT,
///         ERROR_DISK_FULL, ERROR_FILENAME_EXCED_RANGE, or ERROR_NOT_ENOUGH_MEMORY when memory
///         runs out.
KQ_API BOOL CreateDirectoryA(const char* path, void* securityAttributes);

/// @name File attributes
/// Results of GetFileAttributesA. Only these values occur: no archive, hidden or system bits.
///@{
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;  ///< The path cannot be reached.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;         ///< A non-folder this process may not write.
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;        ///< A folder (given alone, whatever its permissions).
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;           ///< A non-folder this process may write.
///@}
/// The attributes of a file or directory, following symbolic links. Unlike Windows, read-only is
/// not a stored bit but whether this process may write the file now.
/// @param path a library text (mapped by KQHostPath).
/// @return FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_NORMAL or FILE_ATTRIBUTE_READONLY; when the
///         path cannot be reached INVALID_FILE_ATTRIBUTES with the last error (for example
///         ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND for a null or empty path or a non-folder
///         on the way, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY).
KQ_API DWORD GetFileAttributesA(const char* path);
