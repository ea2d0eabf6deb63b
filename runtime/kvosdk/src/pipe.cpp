/*
 * Gives pipes their common behaviour: a description made of type and address, a trace, error
 * reports and the storing of port lists. The base Write and Read move no bytes and return false,
 * so a derived pipe has to bring the transport. Trace lines and data dumps reach one sink, which
 * is called with the trace lock held, so another thread that replaces the sink waits for a running
 * call to end.
 */
#include "Pipe.h"

#include <cstdarg>

#include "KeyNode.h"
#include "SDKException.h"

CPipe::CPipe() = default;
CPipe::~CPipe() = default;

bool CPipe::SetConfig(CPipeConfig* config) {
    m_pConfig = config;
    return true;
}

CString& CPipe::GetDescription(CString& text) {
    CString address;
    GetAddressText(address);
    const CString type = GetTypeName();
    // The blank is added only between two texts: type "X" with address "COM3" gives "X COM3",
    // while either one alone stands without it.
    if (type.IsEmpty())
        text = address;
    else if (address.IsEmpty())
        text = type;
    else
        text.Format(L"%s %s", type.GetString(), address.GetString());
    return text;
}

bool CPipe::Write(const BYTE*, DWORD, DWORD* written) {
    if (written) *written = 0;
    return false;
}

bool CPipe::Read(BYTE*, DWORD, DWORD* read) {
    if (read) *read = 0;
    return false;
}

bool CPipe::Open() {
    CString description;
    GetDescription(description);
    CString line;
    line.Format(L"Opened %s", description.GetString());
    Trace(line);
    return true;
}

CString& CPipe::GetAddressText(CString& text) {
    text.Empty();
    return text;
}

void CPipe::SetTraceSink(TraceSink sink) {
    std::lock_guard g(m_TraceLock);
    m_TraceSink = std::move(sink);
}

void CPipe::SetTraceData(bool on) {
    std::lock_guard g(m_TraceLock);
    m_bTraceData = on;
}

void CPipe::Trace(LPCTSTR text) {
    if (!text) return;
    std::lock_guard g(m_TraceLock);
    if (m_TraceSink) m_TraceSink(text);
}

// Dumps need both a sink and the data switch. Sent bytes 0x02 0x4F come out as "> 02 4F"; the
// other direction starts with "<".
void CPipe::TraceData(int direction, const BYTE* data, DWORD length) {
    std::lock_guard g(m_TraceLock);
    if (!m_TraceSink || !m_bTraceData || !data) return;
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring line = direction == PIPE_TRACE_SENT ? L">" : L"<";
    for (DWORD i = 0; i < length; ++i) {
        line += L' ';
        line += digits[data[i] >> 4];
        line += digits[data[i] & 15];
    }
    m_TraceSink(line);
}

void CPipe::ReportError(CPipe* pipe, int reportClass, int severity, LONG code, DWORD systemError, UINT messageId,
                        ...) {
    // The texts are the runtime's resources (a module may override them).
    CString format;
    // The fallback has its code filled in already and holds no percent sign, so FormatV below
    // returns it unchanged.
    if (!format.LoadString(messageId)) format.Format(L"Pipe error %d.", static_cast<int>(code));
    CString text;
    va_list args;
    va_start(args, messageId);
    text.FormatV(format, args);
    va_end(args);

    CString source;
    if (pipe) {
        pipe->GetDescription(source);
        CString line;
        line.Format(L"Error %d/%d %ld (system error %lu): %s", reportClass, severity, static_cast<long>(code),
                    static_cast<unsigned long>(systemError), text.GetString());
        pipe->Trace(line);
    }
    // Comes last so that the trace line is already out; a null pipe gives no trace line and a null
    // source.
    CSDKException::Throw(code, systemError, text, source.IsEmpty() ? nullptr : source.GetString());
}

bool CPipe::WritePortList(CKeyNode* node, CPipeList& list, LPCTSTR typeName, long selected) {
    if (!node || !typeName || !*typeName) return false;
    CKeyNode* ports = node->AddChild(L"Ports");
    if (!ports) return false;
    // The list replaces what an earlier write left for this kind.
    ports->RemoveChild(typeName);
    CKeyNode* kind = ports->AddChild(typeName);
    if (!kind) return false;
    // Entries are named by index from "0" up. A failed AddChild ends the writing and leaves the
    // earlier entries in the node.
    for (int i = 0; i < list.GetCount(); ++i) {
        const CPipeAddress* address = list.GetAt(i);
        CKeyNode* entry = kind->AddChild(std::to_wstring(i).c_str());
        if (!entry) return false;
        entry->SetValue(L"Key", CString(address->m_strKey.c_str()));
        entry->SetValue(L"Text", address->m_strText);
        entry->SetValue(L"Selected", static_cast<long>(address->m_nValue == selected ? 1 : 0));
    }
    return true;
}
