#include "CtrlApp.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "ControlModuleFactory.h"
#include "DataClass.h"
#include "Device.h"
#include "KeyNode.h"
#include "SubDevice.h"
#include "kvo/mfc/module_state.h"
#include "kvobase.h"


// ---- CAllPipeAddresses ----------------------------------------------------------------

CAllPipeAddresses::~CAllPipeAddresses() { delete m_pFreePorts; }

void CAllPipeAddresses::Create() {
    if (!m_pFreePorts) m_pFreePorts = new CKeyNode(L"Ports");
}

// ---- CCtrlApp ---------------------------------------------------------------------------

CCtrlApp::CCtrlApp(LPCTSTR lpszAppName) : CWinApp(lpszAppName) {}

CCtrlApp::~CCtrlApp() {
    // A module that never ran ExitInstance (a test's application object)
    // still must not leave devices with running threads behind.
    if (!m_Devices.empty()) CCtrlApp::ExitInstance();
}

BOOL CCtrlApp::InitInstance() {
    m_bShuttingDown = false;
    m_PipeAddresses.Create();
    return TRUE;
}

int CCtrlApp::ExitInstance() {
    m_bShuttingDown = true;
    // Newest first, one at a time, each outside the lock: a device's
    // threads may look the list up while it stops.
    for (;;) {
        CDevice* device = nullptr;
        {
            CSingleLock lock(&m_Lock, TRUE);
            if (m_Devices.empty()) break;
            device = m_Devices.back();
        }
        Delete(device);
    }
    return CWinApp::ExitInstance();
}

IControlModuleFactory* CCtrlApp::GetFactory() { return m_pFactory.load(); }

int CCtrlApp::GetDeviceCount() {
    CSingleLock lock(&m_Lock, TRUE);
    return static_cast<int>(m_Devices.size());
}

CDevice* CCtrlApp::GetDeviceAt(int index) {
    CSingleLock lock(&m_Lock, TRUE);
    if (index < 0 || index >= static_cast<int>(m_Devices.size())) return nullptr;
    return m_Devices[static_cast<std::size_t>(index)];
}

CDevice* CCtrlApp::Find(long devNo) {
    CSingleLock lock(&m_Lock, TRUE);
    for (CDevice* d : m_Devices)
        if (d->GetDevNo() == devNo) return d;
    return nullptr;
}

CDevice* CCtrlApp::FindAndPin(long devNo) {
    CSingleLock lock(&m_Lock, TRUE);
    for (CDevice* d : m_Devices) {
        if (d->GetDevNo() == devNo) {
            // Under the list lock: a DeleteDevice cannot have unregistered it
            // yet, so it will see this pin and wait for it.
            d->PinForThread();
            return d;
        }
    }
    return nullptr;
}

long CCtrlApp::Register(CDevice* device) {
    if (!device || device->GetApp() != this || m_bShuttingDown) return REGISTER_REFUSED;
    if (Find(device->GetDevNo())) return REGISTER_DUPLICATE;
    // The module's channels exist before the station binds events to them.
    device->EnsureSubDevices();
    CSingleLock lock(&m_Lock, TRUE);
    for (CDevice* d : m_Devices) {
        if (d == device) return REGISTER_DUPLICATE;
        if (d->GetDevNo() == device->GetDevNo()) return REGISTER_DUPLICATE;
    }
    m_Devices.push_back(device);
    return REGISTER_OK;
}

bool CCtrlApp::Delete(CDevice* device) {
    if (!device) return false;
    {
        CSingleLock lock(&m_Lock, TRUE);
        auto it = std::find(m_Devices.begin(), m_Devices.end(), device);
        if (it == m_Devices.end()) return false;
        m_Devices.erase(it);
    }
    Destroy(device);
    return true;
}

void CCtrlApp::Destroy(CDevice* device) {
    // Other threads inside a call on this device finish first; the calling
    // thread's own pins (its COM entry looked the device up) defer the
    // delete to the release of its last pin.
    const int ownPins = device->WaitForOtherPins();
    device->StopCommunication();
    // A runner thread calls the device's virtual functions: it is joined
    // here, before the destructors begin to take the device apart.
    device->StopSubDeviceWorkers();
    if (ownPins > 0) {
        device->MarkDestroyWhenUnpinned();
        return;
    }
    delete device;
}

// ---- free functions ------------------------------------------------------------------------

CCtrlApp* GetCtrlApp() { return dynamic_cast<CCtrlApp*>(AfxGetApp()); }

LONG GetDemoMode() {
    CCtrlApp* app = GetCtrlApp();
    return app ? app->GetDemoValue() : 0;
}

void SetDemoMode(LONG value) {
    CCtrlApp* app = GetCtrlApp();
    if (!KVO_ASSERT(app != nullptr)) return;
    app->SetDemoValue(value);
}

bool IsDemoMode() { return GetDemoMode() != 0; }

void RuntimeSetup() {
    if (CCtrlApp* app = GetCtrlApp()) app->GetPipeAddresses().Create();
}

void RuntimeInstanceSetup(HINSTANCE, DWORD* out1, DWORD* out2, DWORD* out3) {
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
    if (out3) *out3 = 0;
    RuntimeSetup();
}

short GetAbleState() {
    CCtrlApp* app = GetCtrlApp();
    return app && !app->IsShuttingDown() ? 1 : 0;
}

CDevice* FindDevice(long devNo) {
    CCtrlApp* app = GetCtrlApp();
    return app ? app->Find(devNo) : nullptr;
}

long RegisterDevice(CDevice* device) {
    CCtrlApp* app = GetCtrlApp();
    if (!app) return CCtrlApp::REGISTER_REFUSED;
    return app->Register(device);
}

void DeleteDevice(CDevice* device) {
    CCtrlApp* app = GetCtrlApp();
    if (!app || !device) return;
    if (!app->Delete(device)) KVO_ASSERT(!"DeleteDevice: the device is not registered");
}

void DeleteDevice(long devNo) {
    CCtrlApp* app = GetCtrlApp();
    if (!app) return;
    if (CDevice* device = app->Find(devNo)) app->Delete(device);
}

long GetDeviceGroup(long devNo) {
    CDeviceRef device(devNo);
    if (!device) return 0;
    CSingleLock lock(device->GetLock(), TRUE);
    CRWConfig* rw = device->GetRWConfig();
    return rw ? rw->m_nGroup : 0;
}

CAllPipeAddresses& GetAllPipeAddresses() {
    if (CCtrlApp* app = GetCtrlApp()) return app->GetPipeAddresses();
    // Outside a module: a registry that never gets a free-port list, so
    // callers see "no list" instead of another module's.
    static CAllPipeAddresses* none = new CAllPipeAddresses;
    return *none;
}

bool WriteConfigToTree(CKeyNode* node, int, bool, CRWConfig* rw, CROConfig* ro) {
    if (!node || !rw) return false;
    bool ok = rw->SaveChild(L"RWConfig", node);
    if (ro) ok = ro->SaveChild(L"ROConfig", node) && ok;
    return ok;
}

bool WriteDeviceToTree(CKeyNode* node, CDevice* device) {
    if (!node || !device) return false;
    CKeyNode* d = node->AddChild(L"Device");
    d->SetValue(L"DevNo", device->GetDevNo());
    CSingleLock lock(device->GetLock(), TRUE);
    CRWConfig* rw = device->GetRWConfig();
    d->SetValue(L"Group", rw ? rw->m_nGroup : 0L);
    CKeyNode* channels = d->AddChild(L"Channels");
    for (int i = 0; i < device->GetSubDeviceCount(); ++i) {
        CSubDevice* sub = device->GetSubDeviceAt(i);
        const GUID* kind = sub ? sub->GetCLSID() : nullptr;
        if (!kind) continue;
        CKeyNode* k = channels->AddChild(kvo::win::guidToString(*kind).c_str());
        k->SetValue(L"Count", device->ChannelCount(kind));
        CString key;
        key.Format(L"Name%ld", sub->GetChannelNo());
        k->SetValue(key, sub->GetName());
    }
    return true;
}

int ReadTextMap(CKeyNode* node, CTextMap& map) {
    if (!node) return 0;
    CKeyNode* texts = node->FindChild(L"TextMap");
    if (!texts) return 0;
    int read = 0;
    for (int i = 0; i < texts->GetChildCount(); ++i) {
        CKeyNode* child = texts->GetChild(i);
        const std::wstring* text = child->GetTextValue();
        if (!text) continue;
        // Station input: the name must be a plain decimal id that fits.
        std::string digits;
        for (const wchar_t* p = child->GetName(); *p && digits.size() < 12; ++p) {
            if (*p > 0x7F) {
                digits.clear();
                break;
            }
            digits += static_cast<char>(*p);
        }
        int id = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) continue;
        map.SetAt(id, text->c_str());
        ++read;
    }
    return read;
}

CString GetMonitorCommentPrefix() { return CString(L"; "); }
