/*
 * Binds a scan dialog's graph control during data exchange and puts a scan on the clipboard as
 * 8-bit text, RTF or a metafile. Both text forms share one helper that copies the converted bytes
 * into a global block. Whatever the clipboard accepts belongs to the system from then on; only a
 * refused handle is released here.
 */
#include "ScanDlgBase.h"

#include <richedit.h>

#include <cstring>
#include <string>

#include "kvo/win/codepage.h"

CScanDlgBase::CScanDlgBase(UINT nIDTemplate, UINT nGraphID, CWnd* pParent)
    : CHelpDlg(nIDTemplate, pParent), m_nGraphID(nGraphID) {}

CScanDlgBase::~CScanDlgBase() = default;

void CScanDlgBase::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, static_cast<int>(m_nGraphID), m_Graph);
}

void CScanDlgBase::ClearGraph() {
    m_Graph.Clear();
    m_Graph.SetCursorFormat(L"");
}

void CScanDlgBase::RedrawGraph() {
    // Before the first data exchange the graph has no window, and the request is ignored.
    if (m_Graph.GetSafeHwnd()) m_Graph.Redraw();
}

namespace {

// A movable, zero-filled, shareable block of the text's length + 4 bytes
// holding the 8-bit text and its zero; freed when the clipboard refuses it.
bool CopyAnsiToClipboard(UINT format, const CString& text) {
    // Registering a format answers 0 on failure, which ends the RTF copy here.
    if (format == 0) return false;
    const std::string bytes = kvo::win::toAnsi(std::wstring_view(text.GetString(), text.GetLength()));
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, bytes.size() + 4);
    if (!block) return false;
    if (void* p = ::GlobalLock(block)) {
        // The extra byte is the string's own zero; the zero-filled block leaves three more behind
        // it.
        std::memcpy(p, bytes.c_str(), bytes.size() + 1);
        ::GlobalUnlock(block);
    }
    if (::SetClipboardData(format, block)) return true;
    ::GlobalFree(block);
    return false;
}

}  // namespace

bool CScanDlgBase::CopyRtfToClipboard(const CString& text) {
    return CopyAnsiToClipboard(::RegisterClipboardFormatW(CF_RTF), text);
}

bool CScanDlgBase::CopyTextToClipboard(const CString& text) { return CopyAnsiToClipboard(CF_TEXT, text); }

bool CScanDlgBase::CopyGraphToClipboard() {
    HENHMETAFILE metafile = m_Graph.ExportEnhMetaFile(nullptr, nullptr);
    if (!metafile) return false;
    if (::SetClipboardData(CF_ENHMETAFILE, metafile)) return true;
    ::DeleteEnhMetaFile(metafile);
    return false;
}
