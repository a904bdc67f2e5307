// Anti-aliased shapes drawn into frame buffers. Every shape is rendered into a scratch layer with
// its edge coverage in the alpha channel and laid over the target with the library's own blend,
// so shapes stack the way title layers do.
#pragma once

#include <KQCommon/KQCommon.h>

void FillRoundRect(CKQBuffer& target, const RECT& rect, int radius, DWORD colour);
void FillCircle(CKQBuffer& target, int centreX, int centreY, int radius, DWORD colour);
