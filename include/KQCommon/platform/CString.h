// The byte string of the class library: value semantics, text in the thread's ANSI code page.
// Positions and counts are bytes. An invalid position or count raises CInvalidArgException;
// searches that start outside the string simply find nothing.
#pragma once

#include <KQCommon/platform/Memory.h>
#include <KQCommon/platform/WinTypes.h>

#include <string>

class KQ_API CString {
 public:
  CString() = default;
  CString(const char* text);  // NOLINT: implicit as in the class library; null gives ""
  // byteCount bytes of text; a negative count, or a null text with a positive count, is invalid.
  CString(const char* text, int byteCount);
  // unitCount UTF-16 units, converted to the thread's ANSI code page (unmappable characters
  // become '?'); a negative count, or a null text with a positive count, is invalid.
  CString(const WCHAR* utf16, int unitCount);
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* text);

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  const char* GetString() const { return m_str.c_str(); }
  operator const char*() const { return m_str.c_str(); }  // NOLINT: implicit as in the class library

  // 0 <= index <= length; the index of the length reads the terminating zero.
  char GetAt(int index) const;
  char operator[](int index) const { return GetAt(index); }
  // 0 <= index < length.
  void SetAt(int index, char ch);

  CString& operator+=(const CString& text);
  CString& operator+=(const char* text);
  CString& operator+=(char ch);

  // strcmp-style ordering; a null text compares as "".
  int Compare(const char* text) const;
  int CompareNoCase(const char* text) const;

  // Index of the first match at or after start, -1 when there is none (or start is outside).
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;

  // Counts beyond the string give the whole rest; negative counts or starts are invalid.
  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;

  // Replaces every occurrence, case-sensitive, scanning left to right without overlap; returns
  // the number of replacements. An empty or null old text replaces nothing; a null new text is "".
  int Replace(const char* oldText, const char* newText);
  int Replace(char oldCh, char newCh);

  CString& TrimRight();                 // trailing white space
  CString& TrimRight(const char* set);  // trailing bytes found in set
  CString& TrimRight(char ch);
  CString& TrimLeft();
  CString& Trim();
  CString& MakeLower();  // ASCII letters only
  CString& MakeUpper();

  // A writable buffer of at least minLength bytes plus a terminator, holding the current text.
  // Until ReleaseBuffer the length counts the whole buffer. ReleaseBuffer(-1) takes the text up
  // to the first zero byte; a length beyond the buffer is invalid.
  char* GetBuffer(int minLength);
  char* GetBuffer() { return GetBuffer(0); }
  void ReleaseBuffer(int newLength = -1);

 private:
  using Storage = std::basic_string<char, std::char_traits<char>, KQAllocator<char>>;
  explicit CString(Storage&& s) : m_str(std::move(s)) {}
  Storage m_str;
};

inline CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
inline CString operator+(const CString& a, const char* b) {
  CString r(a);
  r += b;
  return r;
}
inline CString operator+(const char* a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
inline CString operator+(const CString& a, char b) {
  CString r(a);
  r += b;
  return r;
}
inline CString operator+(char a, const CString& b) {
  CString r(&a, 1);
  r += b;
  return r;
}

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
