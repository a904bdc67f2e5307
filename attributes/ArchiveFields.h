// Shared pieces of the attribute-record operators: the fixed UTF-16 text fields and the two
// directions of one field list. Each record lists its archive fields once, in a template over
// the direction, so the storing and the loading order cannot drift apart.
#pragma once

#include <KQCommon/platform/Archive.h>
#include <KQCommon/platform/WinTypes.h>

// The longest fixed text field of the records, in UTF-16 units.
constexpr int kMaxTextFieldUnits = 260;

// Converts the ANSI text (at most textBytes bytes, up to its first zero byte) with the thread's
// code page and writes it as exactly `units` UTF-16 units: the text, a zero unit, zero units to
// the end. A text too long for the field is cut at units - 1 bytes.
void StoreTextField(CArchive& ar, const char* text, int textBytes, int units);

// Reads a field of `units` units (raising endOfFile, with text unchanged, when the data ends
// inside it) and puts its text, converted to the thread's code page, into text[textBytes].
void LoadTextField(CArchive& ar, char* text, int textBytes, int units);

struct ArchiveStorer {
  CArchive& ar;
  template <class T>
  void operator()(const T& value) {
    ar << value;
  }
  void Text(const char* text, int textBytes, int units) { StoreTextField(ar, text, textBytes, units); }
};

struct ArchiveLoader {
  CArchive& ar;
  template <class T>
  void operator()(T& value) {
    ar >> value;
  }
  void Text(char* text, int textBytes, int units) { LoadTextField(ar, text, textBytes, units); }
};
