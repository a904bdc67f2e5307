// Loads scalars and counted strings from arbitrary bytes: every input must end at the end of the
// data with an archive error, never with any other failure.
#include <KQCommon/KQCommon.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const UINT codePages[] = {936, 1252, CP_UTF8};
  KQSetThreadCodePage(codePages[data[0] % 3]);
  std::vector<BYTE> bytes(data + 1, data + size);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load, 128 + data[0]);
  try {
    for (;;) {
      BYTE op;
      ar >> op;
      switch (op % 7) {
        case 0: { WORD v; ar >> v; break; }
        case 1: { int v; ar >> v; break; }
        case 2: { double v; ar >> v; break; }
        case 3: { float v; ar >> v; break; }
        case 4:
        case 5: {
          CString s;
          ar >> s;
          if (s.GetString()[s.GetLength()] != '\0') std::abort();
          break;
        }
        default: {
          BYTE buf[300];
          if (ar.Read(buf, op) > op) std::abort();
          break;
        }
      }
    }
  } catch (const CArchiveException& e) {
    if (e.m_cause != CArchiveException::endOfFile) std::abort();
  }
  return 0;
}
