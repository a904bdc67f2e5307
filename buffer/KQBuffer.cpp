#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/platform/Memory.h>

namespace {

// Pixel count of a width x height block; the allocator refuses what does not fit in 32 bits.
uint64_t PixelCount(int width, int height) {
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

void ForgetPixels(KQBuffer& b) {
  b.m_pBits = nullptr;
  b.m_nWidth = b.m_nHeight = b.m_nPitch = 0;
}

}  // namespace

int KQBuffer::Reallocate(int width, int height) {
  if (m_pBits) {
    KQFreeArray(m_pBits);
    m_pBits = nullptr;
  }
  m_nWidth = m_nPitch = width;
  m_nHeight = height;
  m_pBits = KQAllocArray<DWORD>(width > 0 && height > 0 ? PixelCount(width, height) : 0);
  return 1;
}

CKQBuffer::CKQBuffer() = default;

CKQBuffer::CKQBuffer(int width, int height) {
  Create(width, height, 0);
  m_bAutoDelete = 1;
}

CKQBuffer::CKQBuffer(int width, int height, DWORD* bits) {
  m_nWidth = m_nPitch = width;
  m_nHeight = height;
  m_pBits = bits;
}

CKQBuffer::CKQBuffer(KQBuffer* record) { Attach(record); }

CKQBuffer::CKQBuffer(const CKQBuffer& other) : KQBuffer(other) {}

CKQBuffer& CKQBuffer::operator=(const CKQBuffer& other) {
  if (this != &other) {
    Release();
    KQBuffer::operator=(other);
    m_bAutoDelete = 0;
  }
  return *this;
}

CKQBuffer::~CKQBuffer() { Release(); }

void CKQBuffer::Create(LONG width, LONG height, DWORD flags) {
  m_nReserved = 1;
  if (m_bAutoDelete) KQFreeArray(m_pBits);
  m_pBits = nullptr;
  if (width <= 0 || height <= 0) {
    ForgetPixels(*this);
    return;
  }
  m_nWidth = m_nPitch = width;
  m_nHeight = height;
  const uint64_t count = PixelCount(width, height);
  DWORD* bits = KQAllocArray<DWORD>(count);
  for (uint64_t i = 0; i < count; ++i) bits[i] = 0;
  m_pBits = bits;
  m_dwFlags = flags;
  m_bAutoDelete = 1;
}

void CKQBuffer::Release() {
  if (m_bAutoDelete && m_pBits) {
    KQFreeArray(m_pBits);
    ForgetPixels(*this);
  }
  Empty();
}

void CKQBuffer::ReleaseBuffer() {
  KQFreeArray(m_pBits);
  ForgetPixels(*this);
}

int CKQBuffer::Attach(KQBuffer* record) {
  if (!record) return 0;
  m_nWidth = record->m_nWidth;
  m_nHeight = record->m_nHeight;
  m_nPitch = record->m_nPitch;
  m_pBits = record->m_pBits;
  m_dwFlags = record->m_dwFlags;
  m_bAutoDelete = 0;
  Empty();
  return 1;
}

void CKQBuffer::SetAutoDeleteBuffer(int autoDelete) { m_bAutoDelete = autoDelete; }

void CKQBuffer::Empty() {
  KQFreeArray(m_pScaleX);
  KQFreeArray(m_pScaleY);
  m_pScaleX = m_pScaleY = nullptr;
  m_nScaleXSize = m_nScaleYSize = 0;
}

void CKQBuffer::TrasfromRectToVisible(CRect& rect) {
  const RECT bounds{0, 0, m_nWidth, m_nHeight};
  const RECT requested = rect;
  IntersectRect(&rect, &requested, &bounds);
}
