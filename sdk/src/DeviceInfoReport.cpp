#include "DeviceInfoReport.h"

#include "ReportRtf.h"

CString DeviceInfoReport::ToRtf(LPCTSTR title) const {
    CString doc = RtfDocumentStart(title, L"Device Info List", 20);
    doc += L"\\par\n\\pard\\tx2300\\tx5000\n{\\ul\\b Name\\tab Value}\\par\n";
    if (m_Items.empty()) doc += RtfNoDataLine();
    for (size_t i = 0; i < m_Items.size(); ++i) {
        // An empty line above every heading but a first one.
        if (i > 0 && m_Items[i].IsHeader()) doc += L"\\par ";
        doc += m_Items[i].ToRtf();
    }
    doc += L"}";
    return doc;
}
