// CScanDlgBase: what the detector modules' scan dialogs share. A module's
// scan dialog (a modal dialog of its own template, opened by its monitor on
// the window thread) derives from it: the graph bound to the template's
// "MFCSimpleGraph" control, clearing and redrawing it, and the three forms a
// scan goes to the clipboard in. The picture of a scan in an RTF document
// is EmfToRtfPicture (units/MySimpleGraph/EmfRtfPicture.h).
//
// The copy helpers work on a clipboard the caller has opened and emptied;
// each answers whether the clipboard took its data (what it refused is
// freed here).
#pragma once

#include "EmfRtfPicture.h"
#include "HelpDlg.h"
#include "SimpleGraph.h"

class CScanDlgBase : public CHelpDlg {
public:
    ~CScanDlgBase() override;

    CSimpleGraph m_Graph;

protected:
    // `nGraphID`: the graph control of the template.
    CScanDlgBase(UINT nIDTemplate, UINT nGraphID, CWnd* pParent = nullptr);

    void DoDataExchange(CDataExchange* pDX) override;

    // Plots, vertical lines and the overlay text removed, the cursor read-out
    // switched off; the range, titles and legend setting stay.
    void ClearGraph();
    // Repaints the graph now.
    void RedrawGraph();

    // `text` in the ANSI code page, with its terminating zero, under the
    // registered "Rich Text Format" / the standard 8-bit text format.
    static bool CopyRtfToClipboard(const CString& text);
    static bool CopyTextToClipboard(const CString& text);
    // The graph as an enhanced metafile of its own size.
    bool CopyGraphToClipboard();

private:
    const UINT m_nGraphID;
};
