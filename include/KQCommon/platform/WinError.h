/// @file
/// The calling thread's last-error code and the Windows error codes the library reports.
///
/// The codes have their Windows numbers, so a value read from GetLastError may be compared with
/// the Windows documentation. Host errors are mapped onto them where the library meets the host
/// (ENOENT is ERROR_FILE_NOT_FOUND, ENOTDIR ERROR_PATH_NOT_FOUND, EACCES, EPERM and EISDIR
/// ERROR_ACCESS_DENIED, ENOSPC, EDQUOT and EFBIG ERROR_DISK_FULL, EIO ERROR_IO_DEVICE, an error
/// without a counterpart ERROR_GEN_FAILURE).
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// @name Error codes
/// Values of the last error (GetLastError) and of CFileException::m_lOsError, with their
/// Windows numbers. The library reports only these.
///@{
constexpr DWORD ERROR_SUCCESS = 0;  ///< No error.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;  ///< The file does not exist; also a key missing from an INI file.
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;  ///< A folder on the way is missing or not a folder, or the path is empty.
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;  ///< The process or the system has no file descriptor left.
constexpr DWORD ERROR_ACCESS_DENIED = 5;  ///< Permission denied, or a folder where a file was expected.
constexpr DWORD ERROR_INVALID_HANDLE = 6;  ///< An unknown, deleted or closed handle or file.
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;  ///< Memory ran out in a service that reports by its result.
constexpr DWORD ERROR_WRITE_PROTECT = 19;  ///< The file system is read-only.
constexpr DWORD ERROR_GEN_FAILURE = 31;  ///< A host error without a closer counterpart.
constexpr DWORD ERROR_SHARING_VIOLATION = 32;  ///< The file is busy (a running executable, a busy device).
constexpr DWORD ERROR_HANDLE_EOF = 38;  ///< The end of the file was reached.
constexpr DWORD ERROR_NOT_SUPPORTED = 50;  ///< The operation is not offered for this object (for example waiting for the events of a window the host attached).
constexpr DWORD ERROR_FILE_EXISTS = 80;  ///< The target file already exists.
constexpr DWORD ERROR_INVALID_PARAMETER = 87;  ///< A null pointer, a value out of range or an unsupported code page.
constexpr DWORD ERROR_DISK_FULL = 112;  ///< No space left, a quota reached, or a file too large for the file system.
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;  ///< The result does not fit the caller's buffer.
constexpr DWORD ERROR_INVALID_NAME = 123;  ///< The name is not a valid path.
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;  ///< No loaded module has this handle.
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;  ///< A seek before the start of a file.
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;  ///< The folder is not empty.
constexpr DWORD ERROR_BUSY = 170;  ///< The object is in use (for example a bitmap selected into a device context).
constexpr DWORD ERROR_ALREADY_EXISTS = 183;  ///< Something already exists under the name (a folder or a file).
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;  ///< The path or one of its names is too long for the host.
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;  ///< Invalid bytes for the code page, with MB_ERR_INVALID_CHARS.
constexpr DWORD ERROR_IO_DEVICE = 1117;  ///< A hardware input/output error.
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;  ///< The X display cannot be opened or has gone.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;  ///< An unknown or destroyed window handle.
///@}

/// The calling thread's last-error code: the value the last failing call of the library on this
/// thread set (each thread has its own, initially ERROR_SUCCESS). Successful calls mostly leave
/// it as it was, as on Windows, so read it only after a call reported failure.
KQ_API DWORD GetLastError();
/// Sets the calling thread's last-error code; other threads do not see it.
KQ_API void SetLastError(DWORD error);
