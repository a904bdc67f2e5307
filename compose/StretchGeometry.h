// Geometry shared by the stretches: the part of a destination rectangle that is drawn, the part
// of the source rectangle it shows, the row step of the field, and the cached scale tables.
#pragma once

#include <KQCommon/buffer/KQBuffer.h>

namespace kq_compose {

// What a stretch draws, once the request has been limited to both buffers, the clip rectangle
// and the field. Every extent is positive and every rectangle lies inside its buffer.
struct StretchGeometry {
  int dstLeft;
  int dstTop;
  int dstWidth;   // dw
  int dstHeight;  // dh: every line of the drawn rectangle, also those the field skips
  int srcLeft;
  int srcTop;
  int srcWidth;   // sw
  int srcHeight;  // sh
  int rowStep;    // 1 for both fields, else 2
  int rowCount;   // rows drawn: ceil(dh / rowStep)
};

// The rectangles of a stretch request.
struct StretchRequest {
  LONG left, top, right, bottom;              // destination rectangle
  LONG srcLeft, srcTop, srcRight, srcBottom;  // source rectangle
};

// Refuses a source without pixel memory and replaces a source right or bottom of -1 by the
// source's width or height.
bool CompleteStretchRequest(KQBuffer* source, StretchRequest* request);

// Limits the request to the destination, the clip rectangle and the field, carries the limits
// back to the source in proportion (products truncated toward zero) and clamps the source to its
// buffer. Returns false when nothing can be drawn. The arithmetic is 64-bit throughout, so no
// argument values overflow. Source extents beyond what a scale table can address (16,384 pixels
// across, 65,536 lines) are refused rather than drawn from wrapped positions.
bool ComputeStretchGeometry(const KQBuffer& destination, const KQBuffer& source,
                            const StretchRequest& request, const RECT* clip, FIELD field,
                            StretchGeometry* geometry);

// Grows the destination's cached scale tables to the drawn extents (never shrinking them) and
// fills them for this request: the horizontal one with byte offsets, the vertical one with lines.
void BuildScaleTables(CKQBuffer& destination, const StretchGeometry& geometry);

// True when the request's destination and source rectangles have the same size.
bool StretchIsSameSize(const StretchRequest& request);

}  // namespace kq_compose
