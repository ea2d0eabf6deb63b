// The module's application object as the SDK runtime sees it. Each module
// derives its application from CCtrlApp; the runtime answers for the module
// whose framework state is current on the calling thread (module entries
// switch to their own state; the runtime switches before it calls module
// code on its own threads).
//
// The application holds what is per module: its factory, its device list
// under its own lock, its demo setting and its pipe-address registry. Demo
// mode is a per-module setting: the station switches it per module object,
// and a module whose setting is already on must not be touched again when
// another module is switched.
//
// Device lifetime: the list owns its devices. FindDevice answers a plain
// pointer; code that may race with DeleteDevice on another thread holds a
// CDeviceRef (Device.h), and DeleteDevice waits for such holders before it
// destroys the device.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "afxmt.h"
#include "kvo/mfc/winapp.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CDevice;
class CKeyNode;
class CRWConfig;
class CROConfig;
class CTextMap;
class IControlModuleFactory;

// Where the station's free communication ports are kept (the "Ports"
// subtree handed over by IKvoBase::Init).
class KVO_API CAllPipeAddresses {
public:
    CAllPipeAddresses() = default;
    ~CAllPipeAddresses();
    CAllPipeAddresses(const CAllPipeAddresses&) = delete;
    CAllPipeAddresses& operator=(const CAllPipeAddresses&) = delete;
    // Creates the free-port list (idempotent).
    void Create();

    CKeyNode* m_pFreePorts = nullptr;  // owned
};

class KVO_API CCtrlApp : public CWinApp {
public:
    // Answers of RegisterDevice.
    enum { REGISTER_OK = 0, REGISTER_REFUSED = -1, REGISTER_DUPLICATE = -2 };

    explicit CCtrlApp(LPCTSTR lpszAppName = nullptr);
    ~CCtrlApp() override;

    BOOL InitInstance() override;
    // Stops and deletes every remaining device (joining their threads)
    // before the module's statics go.
    int ExitInstance() override;

    // The module's factory. Modules either hand theirs over in InitInstance
    // (SetFactory; not owned: it is the module's static object) or answer
    // it themselves.
    virtual IControlModuleFactory* GetFactory();
    void SetFactory(IControlModuleFactory* factory) { m_pFactory.store(factory); }

    // The device list: walk it under GetLock(), re-reading the count each
    // step (a device may go while the walker calls into another).
    CCriticalSection& GetLock() { return m_Lock; }
    int GetDeviceCount();
    CDevice* GetDeviceAt(int index);

    // The list operations behind the free functions below.
    CDevice* Find(long devNo);
    long Register(CDevice* device);
    // Unregisters and destroys; false when the device is not in the list.
    bool Delete(CDevice* device);
    // Takes a pinned reference (see CDeviceRef); null when absent.
    CDevice* FindAndPin(long devNo);

    LONG GetDemoValue() const { return m_nDemoMode.load(std::memory_order_acquire); }
    void SetDemoValue(LONG value) { m_nDemoMode.store(value, std::memory_order_release); }
    bool IsShuttingDown() const { return m_bShuttingDown.load(); }
    CAllPipeAddresses& GetPipeAddresses() { return m_PipeAddresses; }

private:
    // Stop, delete subdevices, delete: outside the list lock.
    void Destroy(CDevice* device);

    std::atomic<IControlModuleFactory*> m_pFactory{nullptr};
    CCriticalSection m_Lock;
    std::vector<CDevice*> m_Devices;
    std::atomic<LONG> m_nDemoMode{0};
    std::atomic<bool> m_bShuttingDown{false};
    CAllPipeAddresses m_PipeAddresses;
};

// The application of the current module, or null when the current state
// has none (the host's own code, or a module without a CCtrlApp).
KVO_API CCtrlApp* GetCtrlApp();

// Demo mode of the current module: 0 off, any other value on (the station
// passes 1 or 2). Without an application GetDemoMode answers 0 and
// SetDemoMode reports an assertion and changes nothing.
KVO_API LONG GetDemoMode();
KVO_API void SetDemoMode(LONG value);
// True when no command may reach an instrument.
KVO_API bool IsDemoMode();

// The module's start-up bookkeeping, called once each from its
// InitInstance: the free-port list is made, the three outs are zeroed.
KVO_API void RuntimeSetup();
KVO_API void RuntimeInstanceSetup(HINSTANCE instance, DWORD* out1, DWORD* out2, DWORD* out3);
// 1 while the module can take devices, 0 while it shuts down (or outside a
// module).
KVO_API short GetAbleState();

// The current module's device list.
KVO_API CDevice* FindDevice(long devNo);
// 0 registered; -2 a device with that number exists; -1 no device, no
// application, or the device belongs to another application.
KVO_API long RegisterDevice(CDevice* device);
// Unregisters, stops communication (joining threads), deletes subdevices
// and the device. A device pinned by other threads is destroyed once they
// let go; one pinned by the calling thread when its last pin goes.
KVO_API void DeleteDevice(CDevice* device);
KVO_API void DeleteDevice(long devNo);
// The device's group (its user configuration's group), 0 without one.
KVO_API long GetDeviceGroup(long devNo);
// The current module's pipe-address registry (a registry without a
// free-port list outside a module).
KVO_API CAllPipeAddresses& GetAllPipeAddresses();

// The key-tree layout of a device for the station: the user configuration
// under "RWConfig", the instrument facts under "ROConfig" (both optional
// for the reader); the device's number, group and channels under "Device".
KVO_API bool WriteConfigToTree(CKeyNode* node, int form, bool newDevice, CRWConfig* rw, CROConfig* ro);
KVO_API bool WriteDeviceToTree(CKeyNode* node, CDevice* device);
inline bool SaveConfigToKey(CKeyNode* node, int form, bool newDevice, CRWConfig* rw, CROConfig* ro) {
    return WriteConfigToTree(node, form, newDevice, rw, ro);
}
inline bool SaveDeviceToKey(CKeyNode* node, CDevice* device) { return WriteDeviceToTree(node, device); }
// The station's texts: children of "TextMap" named by their decimal id,
// each with a text value. Children that are not such pairs are skipped.
// Answers the number of texts read (0 for a null node).
KVO_API int ReadTextMap(CKeyNode* node, CTextMap& map);
// The prefix of the monitor's comment lines.
KVO_API CString GetMonitorCommentPrefix();
