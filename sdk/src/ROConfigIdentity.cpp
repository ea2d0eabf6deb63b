/*
 * Keeps an instrument's identity texts and two lamp times, and saves, loads, copies and compares
 * them. One table pairs each text's key with its member and all four operations walk it, so a
 * further text needs its member and one table entry. The times are handled by hand in each
 * operation.
 */
#include "ROConfigIdentity.h"

#include "ConfigKeys.h"

namespace {

struct TextField {
    LPCTSTR key;
    CString CROConfigIdentity::*field;
};
constexpr TextField kTexts[] = {
    {L"DBDevName", &CROConfigIdentity::m_strDevName}, {L"DBModel", &CROConfigIdentity::m_strModel},
    {L"DBSerialNumber", &CROConfigIdentity::m_strSerialNumber}, {L"DBFW", &CROConfigIdentity::m_strFW},
    {L"DBFWDate", &CROConfigIdentity::m_strFWDate}, {L"DBASpec", &CROConfigIdentity::m_strASpec},
    {L"DBUSpec", &CROConfigIdentity::m_strUSpec},
};
constexpr LPCTSTR kD2Time = L"DBD2Time";
constexpr LPCTSTR kWTime = L"DBWTime";

}  // namespace

void CROConfigIdentity::SaveIdentity(CKeyNode* node) const {
    if (!node) return;
    for (const auto& t : kTexts) node->SetValue(t.key, this->*t.field, 0);
    // Without lamp times their keys are not written, and loading does not ask for them, so their
    // absence is no failure.
    if (!m_bLampTimes) return;
    // The lamp times change while the instrument runs: the marks tell the
    // station that these keys change without the user changing anything.
    if (CKeyNode* key = node->SetValue(kD2Time, m_nD2Time, 0)) key->SetMark(true);
    if (CKeyNode* key = node->SetValue(kWTime, m_nWTime, 0)) key->SetMark(true);
}

bool CROConfigIdentity::LoadIdentity(CKeyNode* node) {
    if (!node) return false;
    bool ok = true;
    // Each key is read even after one has failed; the result is true only if all reads succeeded.
    for (const auto& t : kTexts) ok = node->GetValue(t.key, this->*t.field) && ok;
    if (!m_bLampTimes) return ok;
    ok = node->GetValue(kD2Time, m_nD2Time) && ok;
    ok = node->GetValue(kWTime, m_nWTime) && ok;
    return ok;
}

// Copies the times whether or not they are in use, and leaves `m_bLampTimes` as it is.
void CROConfigIdentity::AssignIdentity(const CROConfigIdentity& other) {
    for (const auto& t : kTexts) this->*t.field = other.*t.field;
    m_nD2Time = other.m_nD2Time;
    m_nWTime = other.m_nWTime;
}

bool CROConfigIdentity::IdentityEqual(const CROConfigIdentity& other) const {
    for (const auto& t : kTexts)
        if (!ConfigTextsEqual(this->*t.field, other.*t.field)) return false;
    if (!m_bLampTimes) return true;
    return m_nD2Time == other.m_nD2Time && m_nWTime == other.m_nWTime;
}

// `1.23b` gives 123: the point is skipped and the letter ends the scan. A text that starts with a
// letter gives 0.
LONG CROConfigIdentity::GetFWNumber() const {
    // Digits only, points dropped; a text too long for a number stops
    // growing it rather than overflowing.
    LONG number = 0;
    bool any = false;
    for (int i = 0; i < m_strFW.GetLength(); ++i) {
        const wchar_t c = m_strFW[i];
        if (c == L'.') continue;
        if (c < L'0' || c > L'9') break;
        // The largest value let through becomes 99999999 * 10 + 9 = 999999999, which still fits a
        // 32-bit LONG.
        if (number > 99999999) break;
        number = number * 10 + (c - L'0');
        any = true;
    }
    return any ? number : 0;
}

DWORD CROConfigIdentity::GetTime(int index) const { return index == 0 ? m_nD2Time : index == 1 ? m_nWTime : 0; }

void CROConfigIdentity::SetTime(int index, DWORD seconds) {
    if (index == 0)
        m_nD2Time = seconds;
    else if (index == 1)
        m_nWTime = seconds;
}

CString CROConfigIdentity::GetDeviceModelText() const { return m_strDevName + L"-" + m_strModel; }

CString CROConfigIdentity::GetFirmwareText() const { return m_strFW + L" (" + m_strFWDate + L")"; }
