// The parameter records that plug-ins and host exchange: a parameter's description and a
// parameter value. Kinds run from 10 to 16; other kinds carry no payload.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <cstddef>

struct PLG_PARAM_DESCRIBE {
  char szName[64];  // zero-terminated, at most 63 bytes of text
  LONG nKind;
  DWORD nValueA;
  // Settings in use by kind: 10 and 11 three words, 12 six, 13 and 14 one, 15 two, 16 four.
  DWORD dwParam[6];
};

// The payload members are direct members of the record, through anonymous structures in an
// anonymous union, which strict ISO C++ does not name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
struct PLG_PARAM_DATA {
  LONG nKind;
  DWORD nValueA;
  DWORD nValueB;
  union {
    LONG nInt;       // kinds 10 and 14
    float fFloat;    // kind 11
    double dDouble;  // kind 12
    struct {         // kind 13: an owned block of nTextSize bytes from KQAllocBytes
      DWORD nTextSize;
      char* pText;
    };
    struct {  // kind 15: the pointer is not owned; copies share its object
      DWORD nPtrValue;
      void* pPointer;
    };
    DWORD dwQuad[4];  // kind 16
  };
};
#pragma GCC diagnostic pop

static_assert(sizeof(PLG_PARAM_DESCRIBE) == 96 && offsetof(PLG_PARAM_DESCRIBE, dwParam) == 72,
              "PLG_PARAM_DESCRIBE layout");
static_assert(offsetof(PLG_PARAM_DATA, dDouble) == 16 && sizeof(PLG_PARAM_DATA) == 32,
              "PLG_PARAM_DATA layout");

// Copies the name (at most 63 bytes, always terminated), nKind, nValueA and the settings words
// src's kind uses; dst's other words stay.
KQ_API void Equal(PLG_PARAM_DESCRIBE& dst, const PLG_PARAM_DESCRIBE& src);

// Copies nKind, nValueA, nValueB and the value of src's kind; other kinds copy nothing more.
// A kind-13 copy gets its own block of src.nTextSize bytes (at least one) holding src's text cut
// to fit and always terminated; a null src.pText gives an empty text. A text dst owned before the
// call is released, whatever src's kind. Copying a record onto itself changes nothing.
KQ_API void Equal(PLG_PARAM_DATA& dst, const PLG_PARAM_DATA& src);
