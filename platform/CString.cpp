/*
 * Implements a byte string over m_str with int lengths and indexes. Appending and replacing check
 * the new length against INT_MAX before m_str changes, so a refused operation leaves the text as
 * it was. Lengths count stored bytes, zero bytes included, while the comparisons stop at the first
 * zero byte. Direct writing goes through GetBuffer and must end with ReleaseBuffer, which settles
 * the length.
 */
#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/CodePage.h>
#include <KQCommon/platform/Exceptions.h>

#include "platform/Conversion.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

// Lengths are int, as in the class library: a longer text cannot be held.
int CheckedLength(size_t length) {
  if (length > static_cast<size_t>(INT_MAX)) throw CMemoryException();
  return static_cast<int>(length);
}

// The cast matters: isspace is undefined for negative values, which bytes from 0x80 up become
// where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

CString::CString(const char* text) {
  if (text) m_str.assign(text, static_cast<size_t>(CheckedLength(std::strlen(text))));
}

CString::CString(const char* text, int byteCount) {
  if (byteCount < 0 || (!text && byteCount > 0)) throw CInvalidArgException();
  if (byteCount > 0) m_str.assign(text, static_cast<size_t>(byteCount));
}

// Converts to the calling thread's code page, so the same units can give different bytes on
// different threads.
CString::CString(const WCHAR* utf16, int unitCount) {
  if (unitCount < 0 || (!utf16 && unitCount > 0)) throw CInvalidArgException();
  if (unitCount == 0) return;
  // The first call has no destination and only measures; the second fills a string of exactly that
  // size.
  const int bytes = KQWideCharToMultiByteOrRaise(CP_ACP, utf16, unitCount, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;  // the thread's code page cannot convert at all
  m_str.resize(static_cast<size_t>(bytes));
  KQWideCharToMultiByteOrRaise(CP_ACP, utf16, unitCount, &m_str[0], bytes, nullptr, nullptr);
}

CString& CString::operator=(const char* text) {
  // text may point into this string.
  Storage copy;
  if (text) copy.assign(text, static_cast<size_t>(CheckedLength(std::strlen(text))));
  m_str.swap(copy);
  return *this;
}

char CString::GetAt(int index) const {
  // The index equal to the length is allowed and reads the terminating zero; SetAt refuses it.
  if (index < 0 || index > GetLength()) throw CInvalidArgException();
  return m_str.c_str()[index];
}

void CString::SetAt(int index, char ch) {
  if (index < 0 || index >= GetLength()) throw CInvalidArgException();
  m_str[static_cast<size_t>(index)] = ch;
}

CString& CString::operator+=(const CString& text) {
  CheckedLength(m_str.size() + text.m_str.size());
  m_str += text.m_str;
  return *this;
}

CString& CString::operator+=(const char* text) {
  if (!text) return *this;
  const size_t n = std::strlen(text);
  CheckedLength(m_str.size() + n);
  m_str.append(text, n);  // append copes with text inside this string
  return *this;
}

CString& CString::operator+=(char ch) {
  CheckedLength(m_str.size() + 1);
  m_str += ch;
  return *this;
}

int CString::Compare(const char* text) const { return std::strcmp(GetString(), text ? text : ""); }

// Folds case by the C locale, unlike MakeLower and MakeUpper. Equal bytes that are zero mean both
// texts ended together; "abc" against "ABD" gives 'c' - 'd', which is -1.
int CString::CompareNoCase(const char* text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(GetString());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    const int ca = std::tolower(*a), cb = std::tolower(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

int CString::Find(char ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  const size_t at = m_str.find(ch, static_cast<size_t>(start));
  return at == Storage::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const {
  // A start equal to the length is accepted here, unlike in the character search, so an empty sub
  // is found at the very end.
  if (!sub || start < 0 || start > GetLength()) return -1;
  const size_t at = m_str.find(sub, static_cast<size_t>(start));
  return at == Storage::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
  const size_t at = m_str.rfind(ch);
  return at == Storage::npos ? -1 : static_cast<int>(at);
}

// A count beyond the length gives the whole text, as substr clamps it.
CString CString::Left(int count) const {
  if (count < 0) throw CInvalidArgException();
  return CString(m_str.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
  if (count < 0) throw CInvalidArgException();
  // Clamped first, or the subtraction below would wrap around for a count beyond the length.
  const size_t n = std::min(m_str.size(), static_cast<size_t>(count));
  return CString(m_str.substr(m_str.size() - n));
}

CString CString::Mid(int first) const {
  if (first < 0) throw CInvalidArgException();
  // substr raises std::out_of_range for a start beyond the end, so such a start yields an empty
  // string here.
  if (first >= GetLength()) return CString();
  return CString(m_str.substr(static_cast<size_t>(first)));
}

CString CString::Mid(int first, int count) const {
  if (first < 0 || count < 0) throw CInvalidArgException();
  if (first >= GetLength()) return CString();
  return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

// Builds the result aside and never rescans replaced text: "aaa" with "aa" replaced by "b" becomes
// "ba", count 1. Both arguments may point into this string, since it changes only at the final
// swap.
int CString::Replace(const char* oldText, const char* newText) {
  // An empty search text would match without advancing, and the loop would never end.
  if (!oldText || !*oldText) return 0;
  const size_t oldLen = std::strlen(oldText);
  const char* replacement = newText ? newText : "";
  const size_t newLen = std::strlen(replacement);
  Storage result;
  int count = 0;
  size_t from = 0;
  for (size_t at; (at = m_str.find(oldText, from, oldLen)) != Storage::npos; from = at + oldLen) {
    result.append(m_str, from, at - from);
    result.append(replacement, newLen);
    CheckedLength(result.size());
    ++count;
  }
  if (count == 0) return 0;
  result.append(m_str, from, Storage::npos);
  CheckedLength(result.size());
  m_str.swap(result);
  return count;
}

int CString::Replace(char oldCh, char newCh) {
  int count = 0;
  for (char& c : m_str) {
    if (c == oldCh) {
      c = newCh;
      ++count;
    }
  }
  return count;
}

CString& CString::TrimRight() {
  size_t n = m_str.size();
  while (n > 0 && IsSpace(m_str[n - 1])) --n;
  m_str.resize(n);
  return *this;
}

CString& CString::TrimRight(const char* set) {
  if (!set) return *this;
  size_t n = m_str.size();
  while (n > 0 && m_str[n - 1] != '\0' && std::strchr(set, m_str[n - 1])) --n;
  m_str.resize(n);
  return *this;
}

CString& CString::TrimRight(char ch) {
  size_t n = m_str.size();
  while (n > 0 && m_str[n - 1] == ch) --n;
  m_str.resize(n);
  return *this;
}

CString& CString::TrimLeft() {
  size_t n = 0;
  while (n < m_str.size() && IsSpace(m_str[n])) ++n;
  m_str.erase(0, n);
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

// Changes ASCII letters only, whatever the locale, so bytes from 0x80 up stay intact.
CString& CString::MakeLower() {
  for (char& c : m_str) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return *this;
}

CString& CString::MakeUpper() {
  for (char& c : m_str) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return *this;
}

// Never shortens the text. Added bytes are zero and count as length until ReleaseBuffer: "ab" with
// minLength 10 has length 10, and after "hello" and its zero are written, ReleaseBuffer(-1) makes
// it 5.
char* CString::GetBuffer(int minLength) {
  if (minLength < 0) throw CInvalidArgException();
  if (static_cast<size_t>(minLength) > m_str.size()) m_str.resize(static_cast<size_t>(minLength));
  return &m_str[0];
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    newLength = static_cast<int>(std::strlen(m_str.c_str()));
  } else if (static_cast<size_t>(newLength) > m_str.size()) {
    // A length beyond the buffer is refused, because resize would extend the text with zero bytes
    // the caller never wrote.
    throw CInvalidArgException();
  }
  m_str.resize(static_cast<size_t>(newLength));
}
