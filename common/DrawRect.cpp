#include <KQCommon/common/KQDrawRect.h>

void DrawRect(CDC* dc, CRect rect) {
  if (!dc) return;
  dc->MoveTo(rect.left, rect.top);
  dc->LineTo(rect.left, rect.bottom);
  dc->LineTo(rect.right, rect.bottom);
  dc->LineTo(rect.right, rect.top);
  dc->LineTo(rect.left, rect.top);
}
