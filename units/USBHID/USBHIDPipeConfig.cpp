/*
 * Holds what identifies a box: ids, product string and serial number, on top of the base
 * configuration. Load and Save move these through a key node, and SetAddress takes over a box
 * picked from a list. The serial number exists twice, in serialno and as the address key, and
 * GetAddressKey decides between them.
 */
#include "USBHIDPipeConfig.h"

#include "Pipe.h"
#include "kvobase.h"

CUSBHIDPipeConfig& CUSBHIDPipeConfig::operator=(const CUSBHIDPipeConfig& other) {
    CPipeConfig::operator=(static_cast<const CPipeConfig&>(other));
    vid = other.vid;
    pid = other.pid;
    devname = other.devname;
    serialno = other.serialno;
    return *this;
}

bool CUSBHIDPipeConfig::Load(CKeyNode* node) {
    if (!CPipeConfig::Load(node)) return false;
    bool all = node->GetValue(L"vid", vid);
    // GetValue stands before `&& all`, so a missing value does not stop the later ones from being
    // read.
    all = node->GetValue(L"pid", pid) && all;
    all = node->GetValue(L"devname", devname) && all;
    all = node->GetValue(L"serialno", serialno) && all;
    return all;
}

bool CUSBHIDPipeConfig::Save(CKeyNode* node) {
    if (!node) return false;
    node->SetValue(L"vid", static_cast<long>(vid));
    node->SetValue(L"pid", static_cast<long>(pid));
    node->SetValue(L"devname", devname);
    node->SetValue(L"serialno", serialno);
    return CPipeConfig::Save(node);
}

CDataClass& CUSBHIDPipeConfig::operator=(const CDataClass& other) {
    const auto* c = dynamic_cast<const CUSBHIDPipeConfig*>(&other);
    if (!c) {
        KvoAssertFailed(L"CUSBHIDPipeConfig", __LINE__, L"dynamic_cast<const CUSBHIDPipeConfig *>(& a)");
        return *this;
    }
    // `*c` has the derived type, so this picks the member-wise operator above and does not
    // recurse.
    return *this = *c;
}

bool CUSBHIDPipeConfig::operator==(const CDataClass& other) const {
    const auto* c = dynamic_cast<const CUSBHIDPipeConfig*>(&other);
    return c && CPipeConfig::operator==(other) && vid == c->vid && pid == c->pid && devname == c->devname &&
           serialno == c->serialno;
}

void CUSBHIDPipeConfig::SetBoxDefaults() {
    vid = kUSBHIDBoxVendorId;
    pid = kUSBHIDBoxProductId;
    devname = kUSBHIDBoxProduct;
    serialno.Empty();
}

void CUSBHIDPipeConfig::SetAddress(const CPipeAddress* address) {
    if (!address) return;
    m_Address.m_nValue = address->m_nValue;
    m_Address.m_strKey = CString(address->m_strKey.c_str());
    m_Address.m_strText = address->m_strText;
    // CUSBHIDPipe::Open searches by serialno, so it has to follow the chosen address.
    serialno = m_Address.m_strKey;
}

CString CUSBHIDPipeConfig::GetAddressKey() const {
    // The selected address wins; serialno serves a configuration in which none was selected.
    return m_Address.m_strKey.IsEmpty() ? serialno : m_Address.m_strKey;
}
