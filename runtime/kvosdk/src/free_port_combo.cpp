// The free-port combo box of the setup dialogs: ports the module found
// (USB HID boxes) kept in the module's free-port registry and offered by
// key. Items carry their entry's index in the registry; reading one back
// checks that the registry still lists the same port there.
#include "CtrlApp.h"
#include "DataClass.h"
#include "KeyNode.h"
#include "Pipe.h"
#include "SDKFunctions.h"
#include "kvobase.h"

namespace {

const CKeyNode* portsOfType(LPCTSTR typeName) {
    if (!typeName || !*typeName) return nullptr;
    const CKeyNode* registry = GetAllPipeAddresses().m_pFreePorts;
    return registry ? registry->FindChild(typeName) : nullptr;
}

// The entry's key and shown text; false for an entry without a key.
bool readEntry(const CKeyNode* entry, CString& key, CString& text) {
    key.Empty();
    text.Empty();
    if (!entry || !entry->GetValue(L"Key", &key) || key.IsEmpty()) return false;
    if (!entry->GetValue(L"Text", &text) || text.IsEmpty()) text = key;
    return true;
}

}  // namespace

bool KvoReplaceFreePorts(LPCTSTR typeName, CPipeList& list) {
    if (!typeName || !*typeName || !GetCtrlApp()) return false;
    CAllPipeAddresses& addresses = GetAllPipeAddresses();
    addresses.Create();
    CKeyNode scratch;
    if (!CPipe::WritePortList(&scratch, list, typeName, -1)) return false;
    const CKeyNode* written = scratch.FindChild(L"Ports");
    if (!written) return false;
    addresses.m_pFreePorts->RemoveAll();
    addresses.m_pFreePorts->CopyFrom(written);
    return true;
}

bool KvoFillFreePortCombo(HWND combo, LPCTSTR typeName, const CPipeConfig& config) {
    if (!KVO_ASSERT(combo && IsWindow(combo))) return false;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const CKeyNode* ports = portsOfType(typeName);
    if (!ports) return false;
    const CString& wanted = config.m_Address.m_strKey;
    LRESULT selected = CB_ERR;
    for (int i = 0; i < ports->GetChildCount(); ++i) {
        CString key, text;
        if (!readEntry(ports->GetChild(i), key, text)) continue;
        const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
        if (item < 0) continue;
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(i));
        if (selected == CB_ERR && !wanted.IsEmpty() && key == wanted) selected = item;
    }
    // With CBS_SORT the item found may have moved: select by its data.
    if (selected != CB_ERR) {
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT item = 0; item < count; ++item) {
            const LRESULT index = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0);
            CString key, text;
            if (readEntry(ports->GetChild(static_cast<int>(index)), key, text) && key == wanted) {
                SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
                return true;
            }
        }
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return false;
}

bool KvoGetFreePortFromCombo(HWND combo, LPCTSTR typeName, CString& key, CString& text) {
    key.Empty();
    text.Empty();
    if (!KVO_ASSERT(combo && IsWindow(combo))) return false;
    const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (item < 0) return false;
    const LRESULT index = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0);
    const CKeyNode* ports = portsOfType(typeName);
    if (!ports || index < 0 || index >= ports->GetChildCount()) return false;
    CString shown;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0);
    if (length >= 0) {
        std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(buffer.data()));
        shown = buffer.c_str();
    }
    CString k, t;
    if (!readEntry(ports->GetChild(static_cast<int>(index)), k, t) || t != shown) return false;
    key = k;
    text = t;
    return true;
}
