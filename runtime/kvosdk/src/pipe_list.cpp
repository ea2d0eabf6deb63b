/*
 * Keeps an owned list of pipe addresses, lent out by GetAt until the list is cleared or destroyed,
 * and a pipe pointer whose lock covers reading and setting it but not the use of the pipe.
 */
#include "Pipe.h"

CPipeAddress::CPipeAddress(const char* key, LPCTSTR text, long kind, long value)
    : m_strKey(key ? key : ""), m_strText(text ? text : L""), m_nKind(kind), m_nValue(value) {}

CPipeList::CPipeList(int blockSize) {
    if (blockSize > 0) m_Items.reserve(static_cast<std::size_t>(blockSize));
}

CPipeList::~CPipeList() = default;

void CPipeList::Add(CPipeAddress* address) {
    if (address) m_Items.emplace_back(address);
}

CPipeAddress* CPipeList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_Items[static_cast<std::size_t>(index)].get();
}

void CPipeList::RemoveAll() { m_Items.clear(); }

IPipe* CPipeProxy::GetPipe() const {
    std::lock_guard g(m_Lock);
    return m_pPipe;
}

void CPipeProxy::SetPipe(IPipe* pipe) {
    std::lock_guard g(m_Lock);
    m_pPipe = pipe;
}
