// Copies of the plug-in parameter records: a kind-13 value gets a text block of its own, the
// kind-15 pointer is shared.

#include <KQCommon/attributes/KQPlugParam.h>

#include <KQCommon/platform/Memory.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr LONG kTextKind = 13;

int SettingsWordsInUse(LONG kind) {
  switch (kind) {
    case 10:
    case 11:
      return 3;
    case 12:
      return 6;
    case 13:
    case 14:
      return 1;
    case 15:
      return 2;
    case 16:
      return 4;
    default:
      return 0;
  }
}

// A block of max(size, 1) bytes holding text cut to fit and zero-terminated; null text gives an
// empty one. Reads at most size - 1 bytes of text.
char* CopyTextBlock(const char* text, DWORD& size) {
  size = std::max<DWORD>(size, 1);
  char* block = KQAllocArray<char>(size);
  const size_t length = text ? strnlen(text, size - 1) : 0;
  if (length > 0) std::memcpy(block, text, length);
  block[length] = '\0';
  return block;
}

}  // namespace

void Equal(PLG_PARAM_DESCRIBE& dst, const PLG_PARAM_DESCRIBE& src) {
  if (&dst == &src) return;
  const size_t length = strnlen(src.szName, sizeof src.szName - 1);
  std::memcpy(dst.szName, src.szName, length);
  dst.szName[length] = '\0';
  dst.nKind = src.nKind;
  dst.nValueA = src.nValueA;
  std::memcpy(dst.dwParam, src.dwParam, SettingsWordsInUse(src.nKind) * sizeof(DWORD));
}

void Equal(PLG_PARAM_DATA& dst, const PLG_PARAM_DATA& src) {
  if (&dst == &src) return;
  // The new block first: a failed allocation leaves dst as it was, and src's text is read
  // before anything of dst is released, even when both name the same block.
  DWORD textSize = src.nTextSize;
  char* text = src.nKind == kTextKind ? CopyTextBlock(src.pText, textSize) : nullptr;

  if (dst.nKind == kTextKind) {
    // Records that were copied byte for byte share a block; it then stays with src.
    if (!(src.nKind == kTextKind && src.pText == dst.pText)) KQFreeArray(dst.pText);
    dst.nTextSize = 0;
    dst.pText = nullptr;
  }
  dst.nKind = src.nKind;
  dst.nValueA = src.nValueA;
  dst.nValueB = src.nValueB;
  switch (src.nKind) {
    case 10:
    case 14:
      dst.nInt = src.nInt;
      break;
    case 11:
      std::memcpy(&dst.fFloat, &src.fFloat, sizeof dst.fFloat);  // every bit, NaN payloads too
      break;
    case 12:
      std::memcpy(&dst.dDouble, &src.dDouble, sizeof dst.dDouble);
      break;
    case kTextKind:
      dst.nTextSize = textSize;
      dst.pText = text;
      break;
    case 15:
      dst.nPtrValue = src.nPtrValue;
      dst.pPointer = src.pPointer;
      break;
    case 16:
      std::memcpy(dst.dwQuad, src.dwQuad, sizeof dst.dwQuad);
      break;
    default:  // no value
      break;
  }
}
