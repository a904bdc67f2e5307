/**
 * @file
 * File-name utilities and directory creation.
 *
 * Paths are library texts: backslash-separated, optionally beginning with a drive ("D:"). The four
 * string functions work on bytes and never touch the file system; a null path is taken as "".
 * All of them run on the calling thread and take no lock.
 */
#pragma once

#include <KQCommon/platform/CString.h>

/// The part after the last separator (the whole text when there is none). The last separator is
/// the last backslash; only a text without any backslash falls back to its last forward slash.
KQ_API CString KQGetFileName(const char* path);
/// The part up to and including the last separator; "" when there is none.
KQ_API CString KQGetFilePath(const char* path);
/// The part after the last dot anywhere in the text, separators ignored; "" without a dot.
KQ_API CString KQGetFileExt(const char* path);
/// The name part (as KQGetFileName) cut before its first dot.
KQ_API CString KQGetFileNameNoExt(const char* path);

/// Creates every missing level of a directory path, trying from the start position on each
/// prefix that ends before a backslash, shortest first, and finally the whole path. A doubled
/// backslash at or after the position being examined moves that position behind it, which steps
/// over the opening of a network path `\\server\share`. Only backslashes separate levels.
/// Creation failures are passed over silently: check the directory afterwards when it matters.
/// @param path a library text (a drive maps to its host folder, see KQHostPath).
/// @param start byte position from which separators count; a negative start counts as 0.
/// @return 1 when the path held a backslash at or after start (past any doubled backslash),
///         otherwise 0; neither says whether a directory was created.
KQ_API int KQCreateDirectory(CString path, int start);
