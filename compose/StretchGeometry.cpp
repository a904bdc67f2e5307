#include "compose/StretchGeometry.h"

#include <KQCommon/kernels/KQKernels.h>
#include <KQCommon/platform/Memory.h>

#include <algorithm>
#include <cstdint>

namespace kq_compose {
namespace {

// The largest source extents a scale table can address: 16-bit byte offsets across, 16-bit
// line indexes down.
constexpr int64_t kMaxScaledSourceWidth = 16384;
constexpr int64_t kMaxScaledSourceHeight = 65536;

// How much of the source a cut of `cut` destination pixels hides, truncated toward zero.
// |cut| never exceeds the destination extent, so the product stays within the source extent.
int64_t CarriedBack(int64_t cut, double ratio) {
  return static_cast<int64_t>(static_cast<double>(cut) * ratio);
}

void GrowTable(DWORD*& table, int& capacity, int needed) {
  if (capacity >= needed) return;
  // Dropped before the new block is asked for, so a failed request leaves no stale capacity.
  KQFreeArray(table);
  table = nullptr;
  capacity = 0;
  table = KQAllocArray<DWORD>(static_cast<uint64_t>(needed));
  capacity = needed;
}

}  // namespace

bool CompleteStretchRequest(KQBuffer* source, StretchRequest* request) {
  if (!source || !source->m_pBits) return false;
  if (request->srcRight == -1) request->srcRight = source->m_nWidth;
  if (request->srcBottom == -1) request->srcBottom = source->m_nHeight;
  return true;
}

bool StretchIsSameSize(const StretchRequest& r) {
  return int64_t{r.right} - r.left == int64_t{r.srcRight} - r.srcLeft &&
         int64_t{r.bottom} - r.top == int64_t{r.srcBottom} - r.srcTop;
}

bool ComputeStretchGeometry(const KQBuffer& destination, const KQBuffer& source,
                            const StretchRequest& request, const RECT* clip, FIELD field,
                            StretchGeometry* geometry) {
  int64_t left = request.left, top = request.top, right = request.right, bottom = request.bottom;
  int64_t srcLeft = request.srcLeft, srcTop = request.srcTop, srcRight = request.srcRight,
          srcBottom = request.srcBottom;

  // A ratio that is not positive, or a destination rectangle of no extent (which could only
  // give an empty visible rectangle), draws nothing. Testing the extents first keeps
  // divisions by zero out of the ratios.
  if (right - left <= 0 || bottom - top <= 0 || srcRight - srcLeft <= 0 ||
      srcBottom - srcTop <= 0) {
    return false;
  }
  const double xr = static_cast<double>(srcRight - srcLeft) / static_cast<double>(right - left);
  const double yr = static_cast<double>(srcBottom - srcTop) / static_cast<double>(bottom - top);

  const RECT bounds{0, 0, destination.m_nWidth, destination.m_nHeight};
  const RECT wanted{request.left, request.top, request.right, request.bottom};
  RECT visible;
  if (!destination.m_pBits || !IntersectRect(&visible, &wanted, &bounds)) return false;
  if (clip && !IntersectRect(&visible, &visible, clip)) return false;

  // The parity of a line is that of its index in the destination buffer (visible.top >= 0).
  int rowStep = 2;
  if (field == FIELD_ODD) {
    if (visible.top % 2 == 0) ++visible.top;
  } else if (field == FIELD_EVEN) {
    if (visible.top % 2 != 0) ++visible.top;
  } else if (field == FIELD_BOTH) {
    rowStep = 1;
  }
  if (visible.top >= visible.bottom) return false;  // no line of the field is visible

  if (left < visible.left) {
    srcLeft += CarriedBack(visible.left - left, xr);
    left = visible.left;
  }
  if (right > visible.right) {
    srcRight -= CarriedBack(right - visible.right, xr);
    right = visible.right;
  }
  if (top < visible.top) {
    srcTop += CarriedBack(visible.top - top, yr);
    top = visible.top;
  }
  if (bottom > visible.bottom) {
    srcBottom -= CarriedBack(bottom - visible.bottom, yr);
    bottom = visible.bottom;
  }

  // The destination rectangle is now the visible one. The source keeps only its part inside
  // the source buffer, stretched over the whole destination rectangle; clamping never turns an
  // empty or inverted rectangle into a non-empty one, so one test covers both.
  srcLeft = std::max<int64_t>(srcLeft, 0);
  srcTop = std::max<int64_t>(srcTop, 0);
  srcRight = std::min<int64_t>(srcRight, source.m_nWidth);
  srcBottom = std::min<int64_t>(srcBottom, source.m_nHeight);
  if (srcLeft >= srcRight || srcTop >= srcBottom) return false;
  if (srcRight - srcLeft > kMaxScaledSourceWidth || srcBottom - srcTop > kMaxScaledSourceHeight) {
    return false;
  }

  geometry->dstLeft = static_cast<int>(left);
  geometry->dstTop = static_cast<int>(top);
  geometry->dstWidth = static_cast<int>(right - left);
  geometry->dstHeight = static_cast<int>(bottom - top);
  geometry->srcLeft = static_cast<int>(srcLeft);
  geometry->srcTop = static_cast<int>(srcTop);
  geometry->srcWidth = static_cast<int>(srcRight - srcLeft);
  geometry->srcHeight = static_cast<int>(srcBottom - srcTop);
  geometry->rowStep = rowStep;
  geometry->rowCount = (geometry->dstHeight + rowStep - 1) / rowStep;
  return true;
}

void BuildScaleTables(CKQBuffer& destination, const StretchGeometry& g) {
  GrowTable(destination.m_pScaleX, destination.m_nScaleXSize, g.dstWidth);
  GrowTable(destination.m_pScaleY, destination.m_nScaleYSize, g.dstHeight);
  CreateBiLinerScaleTable(destination.m_pScaleX, g.srcWidth, g.dstWidth, 1);
  CreateBiLinerScaleTable(destination.m_pScaleY, g.srcHeight, g.dstHeight, 0);
}

}  // namespace kq_compose
