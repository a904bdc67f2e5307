/**
 * @file
 * DrawRect: the outline of a rectangle on a device context.
 */
#pragma once

#include <KQCommon/platform/Gdi.h>

/// Draws the outline of `rect` with the context's current pen, on the calling thread: a move to
/// (left, top), then lines to (left, bottom), (right, bottom), (right, top) and back to
/// (left, top). Unlike the library's rectangles elsewhere, the right column and the bottom row
/// of the outline lie *at* rect.right and rect.bottom. The current position ends at (left, top).
/// @param dc a device context the caller owns, with a pen selected.
/// @param rect the rectangle, by value.
KQ_API void DrawRect(CDC* dc, CRect rect);
