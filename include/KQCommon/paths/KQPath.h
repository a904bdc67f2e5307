/**
 * @file
 * The installation's working directories: 28 directory kinds, a process-wide table of their
 * locations that the operator may re-point, and its data file "KQPath.Dat".
 *
 * Paths are library texts (backslash form). The table and the root directory are process-wide and
 * unguarded: fill and change them on one thread, and never look up while they change.
 *
 * Start-up: KQInitPath(0) once, before the first KQGetPath; until then the table is empty and
 * every lookup gives null. Shut-down: KQReleasePath.
 */
#pragma once

#include <KQCommon/platform/CString.h>

/// The directory kinds, each with its default path relative to the root (the names on disk are
/// as written). The underlying type is fixed so that any stored number is a valid value.
enum KQPathType : int {
  KQPATH_DRIVE = 0,  ///< The drive entry; default `c:\`, joined under the root like every other default.
  KQPATH_ROOT = 1,  ///< The root of the installation; default relative path empty (the root itself).
  KQPATH_PLUGIN_MOTION = 2,  ///< Motion plug-ins; default `Pluins\Motion`.
  KQPATH_PLUGIN_IMAGEFILE = 3,  ///< Image-file plug-ins; default `Pluins\ImageFile`.
  KQPATH_PLUGIN_MOVIE = 4,  ///< Movie plug-ins; default `Pluins\Movie`.
  KQPATH_PLUGIN_HARDWARE = 5,  ///< Hardware plug-ins; default `Pluins\Hardware`.
  KQPATH_PLUGIN_RENDERER = 6,  ///< Renderer plug-ins; default `Pluins\Renderer`.
  KQPATH_PLUGIN_PLAYER = 7,  ///< Player plug-ins; default `Pluins\Player`.
  KQPATH_PLUGIN_OBJECT = 8,  ///< Object plug-ins; default `Pluins\Object`.
  KQPATH_PLUGIN_DICTIONARY = 9,  ///< Dictionary plug-ins; default `Pluins\Dictionary`.
  KQPATH_INITFILE = 10,  ///< Configuration files (KQPath.Dat among them); default `InitFile`.
  KQPATH_PALETTE = 11,  ///< Palettes; default `Pallette`.
  KQPATH_PALETTE_TEXTURE = 12,  ///< Texture palette; default `Pallette\Texture`.
  KQPATH_PALETTE_MASK = 13,  ///< Mask palette; default `Pallette\Mask`.
  KQPATH_PALETTE_ALPHA = 14,  ///< Alpha-image palette; default `Pallette\Alpha`.
  KQPATH_PALETTE_MATERIAL = 15,  ///< Material palette; default `Pallette\Material`.
  KQPATH_PALETTE_TEMPLATE = 16,  ///< Template palette; default `Pallette\Template`.
  KQPATH_PRODUCTION = 17,  ///< The production folder, where shows are stored; default `Production\`.
  KQPATH_PRODUCTION_DIALOG = 18,  ///< Production: dialogs; default `Production\Dialog`.
  KQPATH_PRODUCTION_SCROLL = 19,  ///< Production: scrolls; default `Production\Scroll`.
  KQPATH_PRODUCTION_IMAGE = 20,  ///< Production: images; default `Production\Image`.
  KQPATH_PRODUCTION_TEXT = 21,  ///< Production: texts; default `Production\Text`.
  KQPATH_PRODUCTION_MOVIE = 22,  ///< Production: movies; default `Production\Movie`.
  KQPATH_PRODUCTION_TEMPLATE = 23,  ///< Production: templates; default `Production\Template`.
  KQPATH_PRODUCTION_PLAYTPL = 24,  ///< Production: play templates; default `Production\PlayTpl`.
  KQPATH_PRODUCTION_SCHTPL = 25,  ///< Production: schedule templates; default `Production\SchTpl`.
  KQPATH_TEMP = 26,  ///< Temporary files; default `Temp`.
  KQPATH_PRODUCTION_PLAYTEMPLATE = 27  ///< Production: play templates (long name); default `Production\PlayTemplate`.
};

/// The path of the first table entry of the kind, or null when the table has none (also before
/// KQInitPath). A directory that is missing or not readable and writable is created first
/// (every level; failures are silent). The text stays valid until the entry is changed or the
/// table is reloaded or released; copy it to keep it.
KQ_API const char* KQGetPath(KQPathType kind);
/// Replaces the path of the first entry of the kind with a copy of the text, unchecked (null is
/// ""); nothing is saved until KQSavePath. Texts returned by KQGetPath for the kind become
/// invalid.
/// @return 1, or 0 when the table has no entry of the kind; the table never grows here.
KQ_API int KQSetPath(KQPathType kind, const char* path);
/// The kind's default absolute path: the root, a backslash and the default relative path, with
/// the directory created when missing; "" for a kind without a default. Ignores the table.
KQ_API CString KQDefaultPath(KQPathType kind);
/// `base`, a backslash and the kind's default relative path (base and the backslash alone for a
/// kind without a default). Creates nothing and ignores the table.
KQ_API CString KQGetLocalPath(const CString& base, KQPathType kind);
/// Re-points the production folder and every production kind under it: the root loses its
/// trailing backslashes and replaces "Production" in the kinds' default relative paths. Kinds
/// missing from the table stay missing; nothing is saved until KQSavePath.
/// @return 1.
KQ_API int KQSetProductionPath(const char* root);

/// Sets the root to the folder of the library's own file and loads the table from the data
/// file, `InitFile\KQPath.Dat` under the root, writing it with the 28 defaults on a first start.
/// Call it once at start-up, on one thread, before the first lookup.
/// @param unused has no effect (pass 0).
/// @return 1 when the table was loaded; 0 when the data file could not be opened and was not
///         created (a data file that exists but cannot be read is never replaced), when the
///         library's own folder cannot be found (the table stays empty, nothing is written), or
///         when the data file is not a regular file (a folder, a pipe, a device: not read).
/// @throws CArchiveException (endOfFile) for a data file that ends early, keeping the entries
///         read before it.
/// @throws CFileException when writing the defaults fails; no data file is left.
KQ_API int KQInitPath(int unused);
/// Writes the table (the 28 defaults when it is empty) to the data file, replacing it: the table
/// goes to a new file in the same folder, which takes the data file's place only once written
/// and closed in full.
/// @return 1 when saved; 0 when the file cannot be created or replaced (the data file is not a
///         regular file, or may not be written).
/// @throws CFileException for a failed write (a full disk); the earlier data file, or none,
///         stays exactly as it was.
KQ_API int KQSavePath();
/// Saves first when `save` is non-zero (a failure to save raises as KQSavePath and keeps the
/// table), then empties the table; texts from KQGetPath become invalid. The root keeps its
/// value. Call it at shut-down.
KQ_API void KQReleasePath(int save);
