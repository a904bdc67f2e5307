#include "sound/ACMDriverList.h"

#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/Memory.h>

#include <cstring>
#include <new>

namespace {

void FreeFormat(tACMFORMATDETAILSA* record) {
  if (!record) return;
  KQFreeArray(reinterpret_cast<BYTE*>(record->pwfx));
  KQDelete(record);
}

// Copies each reported format into the driver's list. A report without a readable record or
// format block ends the driver's list.
BOOL AddFormat(HACMDRIVERID, ACMFORMATDETAILSA* details, DWORD_PTR instance, DWORD) {
  CACMDriver* driver = reinterpret_cast<CACMDriver*>(instance);
  if (!details || details->cbStruct < sizeof(ACMFORMATDETAILSA) || !details->pwfx ||
      details->cbwfx < sizeof(WAVEFORMATEX)) {
    return FALSE;
  }
  KQOwned<tACMFORMATDETAILSA> record(KQNew<tACMFORMATDETAILSA>(*details));
  record->pwfx = nullptr;
  KQOwned<BYTE[]> block(KQAllocArray<BYTE>(details->cbwfx));
  std::memcpy(block.get(), details->pwfx, details->cbwfx);
  record->pwfx = reinterpret_cast<WAVEFORMATEX*>(block.get());
  driver->formats.Add(record.get());
  record.release();  // the list holds the record now, and the record its block
  block.release();
  return TRUE;
}

// Lists the formats of an open driver, enumerated into a block as large as its largest format.
void ListOpenDriverFormats(HACMDRIVER open, CACMDriver* driver) {
  DWORD maxSize = 0;
  // A block smaller than the format record cannot describe a format. (A driver whose formats
  // are exactly the 18-byte record, such as A-law or IEEE float, is listed too.)
  if (acmMetrics(reinterpret_cast<HACMOBJ>(open), ACM_METRIC_MAX_SIZE_FORMAT, &maxSize) !=
          MMSYSERR_NOERROR ||
      (maxSize & 0xFFFF) < sizeof(WAVEFORMATEX)) {
    return;
  }
  const WORD size = static_cast<WORD>(maxSize & 0xFFFF);
  const KQOwned<BYTE[]> block(KQAllocArray<BYTE>(size));
  std::memset(block.get(), 0, size);
  WAVEFORMATEX* format = reinterpret_cast<WAVEFORMATEX*>(block.get());
  format->wFormatTag = WAVE_FORMAT_UNKNOWN;
  format->cbSize = static_cast<WORD>(size - sizeof(WAVEFORMATEX));
  ACMFORMATDETAILSA details{};
  details.cbStruct = sizeof details;
  details.pwfx = format;
  details.cbwfx = size;
  details.dwFormatTag = WAVE_FORMAT_UNKNOWN;
  acmFormatEnumA(open, &details, AddFormat, reinterpret_cast<DWORD_PTR>(driver), 0);
}

void ListFormats(CACMDriver* driver) {
  HACMDRIVER open = nullptr;
  if (acmDriverOpen(&open, driver->hadid, 0) != MMSYSERR_NOERROR) return;
  // The driver is closed however the listing ends, a failed allocation of the block included.
  try {
    ListOpenDriverFormats(open, driver);
  } catch (...) {
    acmDriverClose(open, 0);
    throw;
  }
  acmDriverClose(open, 0);
}

BOOL AddDriver(HACMDRIVERID id, DWORD_PTR instance, DWORD) {
  CACMDriverList* list = reinterpret_cast<CACMDriverList*>(instance);
  KQOwned<CACMDriver> driver(KQNew<CACMDriver>());
  driver->hadid = id;
  std::memset(&driver->details, 0, sizeof driver->details);
  driver->details.cbStruct = sizeof driver->details;
  acmDriverDetailsA(id, &driver->details, 0);
  list->m_drivers.Add(driver.get());
  ListFormats(driver.release());  // the list holds the driver now
  return TRUE;
}

}  // namespace

CACMDriverList::CACMDriverList() { acmDriverEnum(AddDriver, reinterpret_cast<DWORD_PTR>(this), 0); }

CACMDriverList::~CACMDriverList() { RemoveAll(); }

void CACMDriverList::RemoveAll() {
  for (INT_PTR i = 0; i < m_drivers.GetSize(); ++i) {
    CACMDriver* driver = m_drivers[i];
    for (INT_PTR j = 0; j < driver->formats.GetSize(); ++j) FreeFormat(driver->formats[j]);
    KQDelete(driver);
  }
  m_drivers.RemoveAll();
}

int CACMDriverList::FindDriver(const WAVEFORMATEX* source, int* formatIndex, int wantedTag) const {
  *formatIndex = -1;
  for (INT_PTR d = 0; d < m_drivers.GetSize(); ++d) {
    const CArray<tACMFORMATDETAILSA*>& formats = m_drivers[d]->formats;
    for (INT_PTR j = 0; j < formats.GetSize(); ++j) {
      const WAVEFORMATEX* f = formats[j]->pwfx;
      if (f->wFormatTag != source->wFormatTag || f->nChannels != source->nChannels ||
          f->wBitsPerSample != source->wBitsPerSample) {
        continue;
      }
      int candidate = -1;
      for (INT_PTR k = 0; k < formats.GetSize(); ++k) {
        const WAVEFORMATEX* t = formats[k]->pwfx;
        if (k == j || t->wFormatTag != wantedTag || t->nChannels != source->nChannels ||
            t->nSamplesPerSec > source->nSamplesPerSec) {
          continue;
        }
        // The highest rate wins: taking the lowest would send every source to the lowest
        // listed rate and lose everything above its half.
        if (candidate < 0 || formats[candidate]->pwfx->nSamplesPerSec <= t->nSamplesPerSec) {
          candidate = static_cast<int>(k);
        }
      }
      *formatIndex = candidate;
      return static_cast<int>(d);
    }
  }
  return -1;
}

const WAVEFORMATEX* CACMDriverList::PcmAtRate(WORD channels, WORD bits, DWORD rate) const {
  const uint64_t key =
      static_cast<uint64_t>(channels) << 48 | static_cast<uint64_t>(bits) << 32 | rate;
  std::lock_guard<std::mutex> lock(m_companionsMutex);
  try {
    std::unique_ptr<WAVEFORMATEX>& format = m_companions[key];
    if (!format) {
      const WORD align = static_cast<WORD>(channels * bits / 8);
      format.reset(new WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0});
    }
    return format.get();
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
}
