// Fixed text fields: an ANSI text of a record held in the archive as N UTF-16 units.

#include "attributes/ArchiveFields.h"

#include <KQCommon/platform/CodePage.h>
#include <KQCommon/platform/Exceptions.h>

#include "platform/Conversion.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsHighSurrogate(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Every supported code page needs at most four bytes for one UTF-16 unit.
constexpr int kMaxAnsiBytesPerUnit = 4;

// The UTF-16 text units[0 .. count), count at most kMaxTextFieldUnits, as ANSI text in text[textBytes], always zero-terminated.
// The text stops at the first zero unit; what does not fit is cut at a character boundary (a
// surrogate pair is one character); a character the code page cannot hold becomes its
// replacement character, as the conversion gives it.
void AnsiFromUnits(const WCHAR* units, int count, char* text, int textBytes) {
  const WCHAR* end = units;
  while (end - units < count && *end != 0) ++end;
  const int length = static_cast<int>(end - units);
  const int capacity = textBytes - 1;

  char converted[kMaxTextFieldUnits * kMaxAnsiBytesPerUnit];
  int used = 0;
  if (length > 0) {
    used = KQWideCharToMultiByteOrRaise(CP_ACP, units, length, converted, sizeof converted, nullptr, nullptr);
  }
  if (used > 0 && used <= capacity) {
    std::memcpy(text, converted, used);
    text[used] = '\0';
    return;
  }
  // Too long for the field (or not convertible at once): convert one character at a time and
  // keep the whole characters that fit. The supported code pages are stateless, so the pieces
  // are the bytes of the whole conversion.
  used = 0;
  for (int i = 0; i < length;) {
    const int step = IsHighSurrogate(units[i]) && i + 1 < length && IsLowSurrogate(units[i + 1]) ? 2 : 1;
    char piece[2 * kMaxAnsiBytesPerUnit];
    const int bytes = KQWideCharToMultiByteOrRaise(CP_ACP, units + i, step, piece, sizeof piece, nullptr, nullptr);
    if (bytes <= 0 || used + bytes > capacity) break;
    std::memcpy(text + used, piece, bytes);
    used += bytes;
    i += step;
  }
  text[used] = '\0';
}

}  // namespace

void StoreTextField(CArchive& ar, const char* text, int textBytes, int units) {
  const int length = static_cast<int>(strnlen(text, std::min(textBytes, units - 1)));
  WCHAR wide[kMaxTextFieldUnits] = {};
  int count = 0;
  if (length > 0) {
    // One byte never gives more than one unit, so the text fits in units - 1 units. A code page
    // that cannot convert at all leaves the field empty.
    count = KQMultiByteToWideCharOrRaise(CP_ACP, 0, text, length, wide, units - 1);
    if (count < 0) count = 0;
  }
  BYTE field[2 * kMaxTextFieldUnits] = {};
  for (int i = 0; i < count; ++i) {
    field[2 * i] = static_cast<BYTE>(wide[i] & 0xFF);
    field[2 * i + 1] = static_cast<BYTE>(wide[i] >> 8);
  }
  ar.Write(field, 2 * units);
}

void LoadTextField(CArchive& ar, char* text, int textBytes, int units) {
  BYTE field[2 * kMaxTextFieldUnits];
  const UINT size = 2 * units;
  if (ar.Read(field, size) != size) {
    throw CArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  }
  WCHAR wide[kMaxTextFieldUnits];
  for (int i = 0; i < units; ++i) {
    wide[i] = static_cast<WCHAR>(field[2 * i] | field[2 * i + 1] << 8);
  }
  AnsiFromUnits(wide, units, text, textBytes);
}
