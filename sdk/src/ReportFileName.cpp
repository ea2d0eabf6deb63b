/*
 * Builds a report's file name from device, serial number, kind and time, and writes the finished
 * document to disk as text.
 */
#include "ReportFileName.h"

#include <cwchar>

#include "kvo/win/file.h"

namespace {

void ReplaceInvalidCharacters(CString& name) {
    CString valid;
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t c = name[i];
        valid += (c < 0x20 || c == 0x7F || std::wcschr(L"<>:\"/\\|?*", c)) ? L'_' : c;
    }
    name = valid;
}

}  // namespace

CString MakeReportFileName(const CString& deviceName, const CString& serialNumber, LPCTSTR kind, const CTime& time) {
    CString name;
    name.Format(L"%s_SN%s_%s_%s.rtf", deviceName.GetString(), serialNumber.GetString(), kind,
                time.Format(L"%Y%m%d%H%M%S").GetString());
    // Must run on the bare name, before a folder is joined to it, since path separators become `_`
    // too: serial `12/3` turns into `12_3`.
    ReplaceInvalidCharacters(name);
    return name;
}

bool SaveReportFile(const CString& path, const CString& document) {
    CStdioFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return false;
    try {
        file.WriteString(document);
        // Closed inside the try, as buffered text may fail to reach the disk only here.
        file.Close();
    } catch (CException* e) {
        e->Delete();
        file.Abort();
        return false;
    }
    return true;
}
