// Anti-aliased shapes and block-letter text drawn into frame buffers. Every shape is rendered
// into a scratch layer with its edge coverage in the alpha channel and laid over the target with
// the library's own blend, so shapes stack the way title layers do.
#pragma once

#include <KQCommon/KQCommon.h>

#include <string>

void FillRoundRect(CKQBuffer& target, const RECT& rect, int radius, DWORD colour);
void FillCircle(CKQBuffer& target, int centreX, int centreY, int radius, DWORD colour);
// Upper-case letters, digits, space and ".-:" in a 5 x 7 dot font, `dot` pixels a cell.
void DrawBlockText(CKQBuffer& target, int left, int top, int dot, const std::string& text, DWORD colour);
int BlockTextWidth(int dot, const std::string& text);
