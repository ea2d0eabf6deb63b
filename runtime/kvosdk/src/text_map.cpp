/*
 * Keeps texts by integer id; a failed lookup leaves the caller's text untouched, and setting an id
 * again replaces its text.
 */
#include "DataClass.h"

bool CTextMap::Lookup(int id, CString& text) const {
    auto it = m_Map.find(id);
    if (it == m_Map.end()) return false;
    text = it->second;
    return true;
}

void CTextMap::SetAt(int id, LPCTSTR text) { m_Map[id] = CString(text ? text : L""); }

bool CTextMap::RemoveKey(int id) { return m_Map.erase(id) != 0; }
