// The device-context and pen classes over the handle functions.
#include <KQCommon/platform/Gdi.h>

CPen::CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }

CPen::~CPen() { DeleteObject(); }

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
  if (m_hObject) return FALSE;  // one pen per object, as in the class library
  m_hObject = ::CreatePen(style, width, colour);
  return m_hObject != nullptr;
}

BOOL CPen::DeleteObject() {
  if (!m_hObject) return FALSE;
  const BOOL deleted = ::DeleteObject(m_hObject);
  if (deleted) m_hObject = nullptr;
  return deleted;
}

CDC::~CDC() { DeleteDC(); }

BOOL CDC::Attach(HDC dc) {
  if (m_hDC || !dc) return FALSE;
  m_hDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = nullptr;
  return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (m_hDC) return FALSE;
  m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  return m_hDC != nullptr;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }

HGDIOBJ CDC::SelectObject(CPen* pen) { return ::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr); }

CPoint CDC::MoveTo(int x, int y) {
  POINT previous{0, 0};
  MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }

CPoint CDC::GetCurrentPosition() const {
  POINT position{0, 0};
  GetCurrentPositionEx(m_hDC, &position);
  return position;
}
