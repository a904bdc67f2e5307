// Replacing a file only once its new contents are written in full.
//
// The new contents go to a temporary file in the target's folder, which takes the target's name
// by one rename only when committed. A write that fails part-way (a full disk, an allocation)
// leaves the earlier file, or no file, exactly as it was, and the temporary file is removed.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

#include "platform/Containers.h"

class KQReplacementFile {
 public:
  KQReplacementFile() = default;
  // Removes the temporary file unless it was committed.
  ~KQReplacementFile();
  KQReplacementFile(const KQReplacementFile&) = delete;
  KQReplacementFile& operator=(const KQReplacementFile&) = delete;

  // Makes an empty temporary file beside target (a library text). A target that is a symbolic
  // link has the file it points to replaced, the link kept; the new file takes the permissions
  // of the one it replaces. FALSE with the last error, and nothing made, when the target cannot
  // be replaced: it exists but is not a regular file, or may not be written (as opening it for
  // writing would fail), or its folder cannot take a new file.
  BOOL Create(const char* target);
  // The temporary file, as a library text to open for writing.
  const CString& GetTemporaryPath() const { return m_temporary; }
  // Puts the temporary file in the target's place. FALSE with the last error when the rename
  // fails; the temporary file is removed either way.
  BOOL Commit();

 private:
  void Remove();

  CString m_temporary;
  KQText m_hostTemporary;
  KQText m_hostTarget;
  KQText m_hostFolder;
  bool m_pending = false;
};
