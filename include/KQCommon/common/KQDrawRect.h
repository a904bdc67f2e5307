// Outline of a rectangle on a device context.
#pragma once

#include <KQCommon/platform/Gdi.h>

// Draws the outline with the context's current pen: a move to (left, top), then lines to
// (left, bottom), (right, bottom), (right, top) and back to (left, top). The right column and the
// bottom row of the outline lie at rect.right and rect.bottom; the current position ends at
// (left, top).
KQ_API void DrawRect(CDC* dc, CRect rect);
