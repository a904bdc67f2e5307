// The installation's working directories: 28 directory kinds, a process-wide table of their
// locations that the operator may re-point, and its data file "KQPath.Dat".
//
// Paths are library texts (backslash form). The table and the root directory are process-wide and
// unguarded: fill and change them on one thread, and never look up while they change.
#pragma once

#include <KQCommon/platform/CString.h>

// The directory kinds. The underlying type is fixed so that any stored number is a valid value.
enum KQPathType : int {
  KQPATH_DRIVE = 0,
  KQPATH_ROOT = 1,
  KQPATH_PLUGIN_MOTION = 2,
  KQPATH_PLUGIN_IMAGEFILE = 3,
  KQPATH_PLUGIN_MOVIE = 4,
  KQPATH_PLUGIN_HARDWARE = 5,
  KQPATH_PLUGIN_RENDERER = 6,
  KQPATH_PLUGIN_PLAYER = 7,
  KQPATH_PLUGIN_OBJECT = 8,
  KQPATH_PLUGIN_DICTIONARY = 9,
  KQPATH_INITFILE = 10,
  KQPATH_PALETTE = 11,
  KQPATH_PALETTE_TEXTURE = 12,
  KQPATH_PALETTE_MASK = 13,
  KQPATH_PALETTE_ALPHA = 14,
  KQPATH_PALETTE_MATERIAL = 15,
  KQPATH_PALETTE_TEMPLATE = 16,
  KQPATH_PRODUCTION = 17,
  KQPATH_PRODUCTION_DIALOG = 18,
  KQPATH_PRODUCTION_SCROLL = 19,
  KQPATH_PRODUCTION_IMAGE = 20,
  KQPATH_PRODUCTION_TEXT = 21,
  KQPATH_PRODUCTION_MOVIE = 22,
  KQPATH_PRODUCTION_TEMPLATE = 23,
  KQPATH_PRODUCTION_PLAYTPL = 24,
  KQPATH_PRODUCTION_SCHTPL = 25,
  KQPATH_TEMP = 26,
  KQPATH_PRODUCTION_PLAYTEMPLATE = 27
};

// The path of the first table entry of the kind, or null when the table has none. A directory
// that is missing or not readable and writable is created first (every level; failures are
// silent). The text stays valid until the entry is changed or the table is reloaded or released.
KQ_API const char* KQGetPath(KQPathType kind);
// Replaces the path of the first entry of the kind with a copy of the text, unchecked (null is
// ""). Returns 1, or 0 when the table has no entry of the kind; the table never grows here.
KQ_API int KQSetPath(KQPathType kind, const char* path);
// The kind's default absolute path: the root, a backslash and the default relative path, with
// the directory created when missing; "" for a kind without a default.
KQ_API CString KQDefaultPath(KQPathType kind);
// base, a backslash and the kind's default relative path (base and the backslash alone for a
// kind without a default). Creates nothing and ignores the table.
KQ_API CString KQGetLocalPath(const CString& base, KQPathType kind);
// Re-points the production folder and every production kind under it: the root loses its
// trailing backslashes and replaces "Production" in the kinds' default relative paths. Kinds
// missing from the table stay missing. Returns 1.
KQ_API int KQSetProductionPath(const char* root);

// Sets the root to the folder of the library's own file and loads the table from the data file,
// InitFile\KQPath.Dat under the root, writing it with the 28 defaults on a first start. Returns
// 1 when the table was loaded, 0 when the data file could not be opened and was not created (a
// data file that exists but cannot be read is never replaced). A data file that ends early raises
// CArchiveException (endOfFile), keeping the entries read before it; a failed write of the
// defaults raises CFileException and leaves no data file. When the library's own folder cannot
// be found, returns 0 with the table empty and writes nothing. A data file that is not a regular
// file (a folder, a pipe, a device) is not read: 0. The argument has no effect.
KQ_API int KQInitPath(int unused);
// Writes the table (the 28 defaults when it is empty) to the data file, replacing it: the table
// goes to a new file in the same folder, which takes the data file's place only once written
// and closed in full. Returns 0 when the file cannot be created or replaced (the data file is
// not a regular file, or may not be written); a failed write (a full disk) raises
// CFileException, and the earlier data file, or none, stays exactly as it was.
KQ_API int KQSavePath();
// Saves first when save is non-zero (a failure to save raises and keeps the table), then empties
// the table. The root keeps its value.
KQ_API void KQReleasePath(int save);
