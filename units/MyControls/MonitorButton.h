// The push button of the monitor panels: drawn owner-drawn as a rounded
// frame (a 12 x 18 bitmap of the base runtime, stretched around the middle)
// with centred text. Its first WM_PAINT removes the owner-draw type, so from
// then on it paints as a standard push button.
#pragma once

#include <afxwin.h>

class CMonitorButton : public CButton {
public:
    CMonitorButton();
    ~CMonitorButton() override;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    // Frame and text of the rounded look, into the record's context.
    void DrawRounded(LPDRAWITEMSTRUCT lpDrawItemStruct);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

    CDC m_MemDC;
    CGdiObject* m_pOldObject = nullptr;

    // Shared by every button of the module; loaded on the first drawing.
    static CBitmap m_bmN;
    static CBitmap m_bmP;

private:
    static void LoadFrames();
};

// Sets item `id` of a monitor panel to `text` only when it differs, so that
// a refresh does not repaint the whole panel every time the runtime
// notifies it. A missing item is left alone.
void SetMonitorItemText(HWND dialog, int id, const CString& text);
