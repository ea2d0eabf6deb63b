// CStatusDisplay: the status field of a property control (its dialog item
// of role 4). It shows the caption followed by the subdevice's state text,
// on a background that tells ready, busy and error apart, or a message the
// runtime sends instead of the state.
#pragma once

#include <afxwin.h>

class IState;

class KVO_API CStatusDisplay : public CStatic {
    DECLARE_DYNAMIC(CStatusDisplay)
public:
    enum Look { LOOK_NONE, LOOK_READY, LOOK_BUSY, LOOK_ERROR, LOOK_INFO, LOOK_WARNING };
    // Message kinds of ShowMessage's second value.
    enum { MESSAGE_INFO = 0, MESSAGE_WARNING = 1, MESSAGE_ERROR = 2 };

    CStatusDisplay();
    ~CStatusDisplay() override;

    // The text put before every state text ("Tavra Status: ").
    void SetCaption(LPCTSTR caption);
    const CString& GetCaption() const { return m_strCaption; }

    // A message instead of the state: `wParam` is the string id of its text
    // (module, then the runtimes; an unknown id shows "Message <id>"),
    // `lParam` its kind (MESSAGE_*; others count as information).
    void ShowMessage(WPARAM wParam, LPARAM lParam);
    // The state's text and look; null shows "Not Connected".
    void ShowState(IState* pState);

    Look GetLook() const { return m_Look; }
    const CString& GetShownText() const { return m_strShown; }
    static COLORREF GetLookColor(Look look);

    void OnPaint();

protected:
    void Show(const CString& text, Look look);

    CString m_strCaption;
    CString m_strShown;
    Look m_Look = LOOK_NONE;
    DECLARE_MESSAGE_MAP()
};
