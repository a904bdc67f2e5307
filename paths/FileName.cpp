// File-name utilities and directory creation.
#include <KQCommon/paths/KQFileName.h>
#include <KQCommon/platform/Module.h>

namespace {

// Index of the last backslash, or of the last forward slash when there is no backslash; -1.
int LastSeparator(const CString& path) {
  const int backslash = path.ReverseFind('\\');
  return backslash >= 0 ? backslash : path.ReverseFind('/');
}

}  // namespace

CString KQGetFileName(const char* path) {
  const CString text(path);
  return text.Mid(LastSeparator(text) + 1);
}

CString KQGetFilePath(const char* path) {
  const CString text(path);
  return text.Left(LastSeparator(text) + 1);
}

CString KQGetFileExt(const char* path) {
  const CString text(path);
  const int dot = text.ReverseFind('.');
  return dot >= 0 ? text.Mid(dot + 1) : CString();
}

CString KQGetFileNameNoExt(const char* path) {
  const CString name = KQGetFileName(path);
  const int dot = name.Find('.');
  return dot >= 0 ? name.Left(dot) : name;
}

// One level per pass instead of one call per level, so that a path of any length cannot exhaust
// the stack; the levels tried and the result are those of the level-by-level definition.
int KQCreateDirectory(CString path, int start) {
  int position = start < 0 ? 0 : start;
  int result = 0;  // 1 from the first backslash found on
  for (;;) {
    const int doubled = path.Find("\\\\", position);
    if (doubled >= 0) position = doubled + 2;
    const int separator = path.Find('\\', position);
    if (separator < 0) {
      CreateDirectoryA(path, nullptr);
      return result;
    }
    CreateDirectoryA(path.Left(separator), nullptr);
    result = 1;
    position = separator + 1;
  }
}
