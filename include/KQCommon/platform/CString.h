/// @file
/// The byte string of the class library: value semantics, text in the thread's ANSI code page.
/// Positions and counts are bytes. An invalid position or count raises CInvalidArgException;
/// searches that start outside the string simply find nothing.
///
/// Storage comes from the library's allocator, so running out of memory raises
/// CMemoryException, as does a text longer than 2^31 - 1 bytes (lengths are int). A CString is
/// a plain value: distinct objects may be used on distinct threads at once, one object from one
/// thread at a time (no copy-on-write sharing between copies, unlike the class library). Only
/// the UTF-16 constructor and the archive's wide form look at the thread's code page
/// (CodePage.h); everything else handles bytes, so a multi-byte character may be cut by a count.
#pragma once

#include <KQCommon/platform/Memory.h>
#include <KQCommon/platform/WinTypes.h>

#include <string>

/// The class library's byte string (its CStringT over bytes): a growable, zero-terminated
/// sequence of bytes with value semantics. It may hold zero bytes inside (from a counted
/// constructor or SetAt); the zero-terminated view and the comparisons then stop at the first.
class KQ_API CString {
 public:
  /// The empty string.
  CString() = default;
  /// A copy of a zero-terminated text; null gives "". Implicit, as in the class library.
  /// @throws CMemoryException when memory runs out.
  CString(const char* text);  // NOLINT: implicit as in the class library; null gives ""
  /// byteCount bytes of text; a negative count, or a null text with a positive count, is invalid.
  /// The bytes are copied as they are, zero bytes included.
  /// @throws CInvalidArgException for an invalid count; CMemoryException when memory runs out.
  CString(const char* text, int byteCount);
  /// unitCount UTF-16 units, converted to the thread's ANSI code page (unmappable characters
  /// become '?'); a negative count, or a null text with a positive count, is invalid.
  ///
  /// When the thread's code page is UTF-8, unpaired surrogates become U+FFFD instead; a code
  /// page the host cannot convert gives "". A zero unit is converted like any other (the string
  /// then holds a zero byte).
  /// @throws CInvalidArgException for an invalid count; CMemoryException when memory runs out.
  CString(const WCHAR* utf16, int unitCount);
  /// A copy. @throws CMemoryException when memory runs out.
  CString(const CString&) = default;
  /// Takes the other string's bytes, leaving it empty or unspecified but valid.
  CString(CString&&) noexcept = default;
  /// Copies another string. @throws CMemoryException when memory runs out (this string is then unchanged).
  CString& operator=(const CString&) = default;
  /// Takes the other string's bytes.
  CString& operator=(CString&&) noexcept = default;
  /// Copies a zero-terminated text, which may point into this string; null gives "".
  /// @throws CMemoryException when memory runs out (this string is then unchanged).
  CString& operator=(const char* text);

  /// The length in bytes, without the terminator.
  int GetLength() const { return static_cast<int>(m_str.size()); }
  /// TRUE when the length is 0.
  BOOL IsEmpty() const { return m_str.empty(); }
  /// Makes the string empty.
  void Empty() { m_str.clear(); }
  /// The zero-terminated bytes, valid until the string is next changed or destroyed.
  const char* GetString() const { return m_str.c_str(); }
  /// Same as GetString; implicit, so a CString may be passed wherever a `const char*` is taken.
  operator const char*() const { return m_str.c_str(); }  // NOLINT: implicit as in the class library

  /// The byte at `index`, 0 <= index <= length; the index of the length reads the terminating zero.
  /// @throws CInvalidArgException for an index outside that range.
  char GetAt(int index) const;
  /// Same as GetAt (read only; use SetAt to change a byte).
  char operator[](int index) const { return GetAt(index); }
  /// Replaces the byte at `index`, 0 <= index < length.
  /// @throws CInvalidArgException for an index outside that range.
  void SetAt(int index, char ch);

  /// Appends another string. @throws CMemoryException when memory runs out or the result would
  /// pass 2^31 - 1 bytes.
  CString& operator+=(const CString& text);
  /// Appends a zero-terminated text, which may point into this string; null appends nothing.
  /// @throws CMemoryException as above.
  CString& operator+=(const char* text);
  /// Appends one byte (a zero byte too). @throws CMemoryException as above.
  CString& operator+=(char ch);

  /// strcmp-style ordering; a null text compares as "".
  /// @return negative, 0 or positive as this string sorts before, equal to or after `text`,
  ///         comparing bytes as unsigned values up to the first zero byte.
  int Compare(const char* text) const;
  /// Compare after folding each byte to lower case with the C library's `tolower` of the
  /// current locale (in the "C" locale: the ASCII letters only). Unlike Windows, no code-page
  /// or Unicode case rules apply.
  int CompareNoCase(const char* text) const;

  /// Index of the first match at or after start, -1 when there is none (or start is outside).
  /// @param ch the byte to find. @param start first index searched, 0 <= start < length.
  int Find(char ch, int start = 0) const;
  /// Index of the first occurrence of `sub` at or after start, -1 when there is none, for a null
  /// `sub`, or when start is negative or beyond the length. An empty `sub` is found at start.
  /// @param sub zero-terminated text to find. @param start first index searched, 0 <= start <= length.
  int Find(const char* sub, int start = 0) const;
  /// Index of the last occurrence of the byte `ch`, -1 when there is none.
  int ReverseFind(char ch) const;

  /// The first `count` bytes. Counts beyond the string give the whole rest; negative counts or
  /// starts are invalid (CInvalidArgException), here and in Right and Mid.
  /// @throws CMemoryException when memory runs out.
  CString Left(int count) const;
  /// The last `count` bytes (the whole string when count passes the length).
  CString Right(int count) const;
  /// The bytes from index `first` to the end; "" when first is at or beyond the length.
  CString Mid(int first) const;
  /// Up to `count` bytes from index `first`; "" when first is at or beyond the length.
  CString Mid(int first, int count) const;

  /// Replaces every occurrence, case-sensitive, scanning left to right without overlap; returns
  /// the number of replacements. An empty or null old text replaces nothing; a null new text is "".
  /// @throws CMemoryException when memory runs out or the result would pass 2^31 - 1 bytes (the
  ///         string is then unchanged).
  int Replace(const char* oldText, const char* newText);
  /// Replaces every byte `oldCh` by `newCh`. @return the number of bytes replaced (also when the
  /// two are equal).
  int Replace(char oldCh, char newCh);

  /// Removes trailing white space (bytes for which the C library's `isspace` holds: space, tab,
  /// CR, LF, vertical tab, form feed in the "C" locale). @return this string.
  CString& TrimRight();                 // trailing white space
  /// Removes trailing bytes found in the zero-terminated `set` (a null set removes nothing; a
  /// zero byte is never removed). @return this string.
  CString& TrimRight(const char* set);  // trailing bytes found in set
  /// Removes trailing bytes equal to `ch`. @return this string.
  CString& TrimRight(char ch);
  /// Removes leading white space (as TrimRight()). @return this string.
  CString& TrimLeft();
  /// Removes leading and trailing white space. @return this string.
  CString& Trim();
  /// Lower-cases the ASCII letters A to Z; every other byte stays. @return this string.
  CString& MakeLower();  // ASCII letters only
  /// Upper-cases the ASCII letters a to z; every other byte stays. @return this string.
  CString& MakeUpper();

  /// A writable buffer of at least minLength bytes plus a terminator, holding the current text.
  /// Until ReleaseBuffer the length counts the whole buffer. ReleaseBuffer(-1) takes the text up
  /// to the first zero byte; a length beyond the buffer is invalid.
  ///
  /// Bytes added beyond the old text are zero. The pointer is valid until the next change of the
  /// string (ReleaseBuffer included).
  /// @param minLength bytes the caller may write, not counting the terminator; 0 or more.
  /// @return max(minLength, GetLength()) writable bytes, followed by a terminator.
  /// @throws CInvalidArgException for a negative minLength; CMemoryException when memory runs out.
  char* GetBuffer(int minLength);
  /// GetBuffer(0): the current text, writable in place.
  char* GetBuffer() { return GetBuffer(0); }
  /// Ends writing through GetBuffer and sets the length.
  /// @param newLength the new length in bytes, at most the buffer's length; -1 (or any negative
  ///        value) takes the text up to the first zero byte.
  /// @throws CInvalidArgException for a length beyond the buffer.
  void ReleaseBuffer(int newLength = -1);

 private:
  using Storage = std::basic_string<char, std::char_traits<char>, KQAllocator<char>>;
  explicit CString(Storage&& s) : m_str(std::move(s)) {}
  Storage m_str;
};

/// @name Concatenation and comparison
/// Free operators over CString and zero-terminated texts (a null text is ""). Concatenation
/// raises CMemoryException when memory runs out; comparisons use Compare.
///@{

/// `a` followed by `b`.
inline CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
/// `a` followed by the text `b`.
inline CString operator+(const CString& a, const char* b) {
  CString r(a);
  r += b;
  return r;
}
/// The text `a` followed by `b`.
inline CString operator+(const char* a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
/// `a` followed by the byte `b`.
inline CString operator+(const CString& a, char b) {
  CString r(a);
  r += b;
  return r;
}
/// The byte `a` followed by `b`.
inline CString operator+(char a, const CString& b) {
  CString r(&a, 1);
  r += b;
  return r;
}

/// Equal bytes up to the first zero byte (case-sensitive).
inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
/// Equal to the text `b` (null: "").
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
/// Equal to the text `a` (null: "").
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
/// Not equal.
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
/// Not equal to the text `b`.
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
/// Not equal to the text `a`.
inline bool operator!=(const char* a, const CString& b) { return !(a == b); }
/// Byte order (Compare), so a CString may key a `std::map` or `std::set`.
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
///@}
