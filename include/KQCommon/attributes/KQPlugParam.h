/**
 * @file
 * The parameter records that plug-ins and host exchange: a parameter's description and a
 * parameter value. Kinds run from 10 to 16; other kinds carry no payload. Copy them with Equal,
 * never byte for byte: a kind-13 value owns a block.
 */
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <cstddef>

/// The description of one parameter a plug-in offers (96 bytes).
struct PLG_PARAM_DESCRIBE {
  char szName[64];  ///< Zero-terminated, at most 63 bytes of text.
  LONG nKind;       ///< The parameter's kind, 10 to 16 (see PLG_PARAM_DATA).
  DWORD nValueA;    ///< The application's.
  /// Settings in use by kind: 10 and 11 three words, 12 six, 13 and 14 one, 15 two, 16 four.
  DWORD dwParam[6];
};

// The payload members are direct members of the record, through anonymous structures in an
// anonymous union, which strict ISO C++ does not name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
/// The value of one parameter (32 bytes). The record has no destructor: a kind-13 text block
/// is the owner's to release (KQFreeBytes) when the record is dropped.
struct PLG_PARAM_DATA {
  LONG nKind;      ///< 10 to 16: which member of the payload holds the value; others: none.
  DWORD nValueA;   ///< The application's.
  DWORD nValueB;   ///< The application's.
  union {
    LONG nInt;       ///< Kinds 10 and 14: an integer.
    float fFloat;    ///< Kind 11: a single-precision value.
    double dDouble;  ///< Kind 12: a double-precision value.
    struct {         // kind 13: an owned block of nTextSize bytes from KQAllocBytes
      DWORD nTextSize;  ///< Kind 13: size in bytes of the block pText points to.
      char* pText;      ///< Kind 13: an owned block of nTextSize bytes from KQAllocBytes.
    };
    struct {  // kind 15: the pointer is not owned; copies share its object
      DWORD nPtrValue;  ///< Kind 15: the application's.
      void* pPointer;   ///< Kind 15: not owned; copies share its object.
    };
    DWORD dwQuad[4];  ///< Kind 16: four words.
  };
};
#pragma GCC diagnostic pop

static_assert(sizeof(PLG_PARAM_DESCRIBE) == 96 && offsetof(PLG_PARAM_DESCRIBE, dwParam) == 72,
              "PLG_PARAM_DESCRIBE layout");
static_assert(offsetof(PLG_PARAM_DATA, dDouble) == 16 && sizeof(PLG_PARAM_DATA) == 32,
              "PLG_PARAM_DATA layout");

/// Copies the name (at most 63 bytes, always terminated), nKind, nValueA and the settings words
/// src's kind uses; dst's other words stay. Copying a record onto itself changes nothing.
KQ_API void Equal(PLG_PARAM_DESCRIBE& dst, const PLG_PARAM_DESCRIBE& src);

/// Copies nKind, nValueA, nValueB and the value of src's kind; other kinds copy nothing more.
/// A kind-13 copy gets its own block of src.nTextSize bytes (at least one) holding src's text
/// cut to fit and always terminated; a null src.pText gives an empty text. A text dst owned
/// before the call is released, whatever src's kind (unless it is src's own block). Copying a
/// record onto itself changes nothing.
/// @throws CMemoryException when the new text block cannot be allocated; dst is then unchanged.
KQ_API void Equal(PLG_PARAM_DATA& dst, const PLG_PARAM_DATA& src);
