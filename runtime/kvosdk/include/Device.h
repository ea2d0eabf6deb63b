// Devices: one instrument as the station attaches it under a device number.
//
// A device owns its subdevices (channels), its user and instrument
// configurations, the shared common method parts, the station's error sink
// and its communication (kvo::sdk::DeviceLink: pipes, receive and poll
// threads). It records the application and the module state it was made in,
// so that the runtime's threads can enter that module before they call
// module code.
//
// Locks: the device lock (GetLock, recursive) guards the subdevice set and
// the configurations against a concurrent ApplyConfig; the error sink has a
// small lock of its own because the station sets it on its thread while the
// runtime's threads report errors. Station events are fired on the calling
// thread with no runtime lock held, because sinks may call back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ControlCodes.h"
#include "DataClass.h"
#include "afxmt.h"
#include "kvo/mfc/module_state.h"
#include "kvo/win/cstring.h"
#include "kvo/win/guid.h"
#include "kvo/win/types.h"

class CCtrlApp;
class CSubDevice;
class CDeviceProtocol;
class CPipeProxy;
class IControlModuleFactory;

namespace kvo::sdk {
class DeviceLink;
class LinkHost;
}

// ---- the station's events as the module's subdevice objects offer them ----------
// Each call is one event, passed to the station's sinks on the calling
// thread; cookie 0 means every sink of the point.
class KVO_API ICOMBaseEvents {
public:
    virtual ~ICOMBaseEvents() = default;
    virtual void OnError(long devNo, long channelNo, long severity, long error, LPCTSTR msg, long cookie) = 0;
    virtual void OnStart(long devNo, long channelNo, long type, long pin, long value, long cookie) = 0;
    virtual void OnEvent(long devNo, long channelNo, long type, long id, long numberOfOccurrence, double time,
                         LPCTSTR remark, long flags, long color, long cookie) = 0;
    virtual void OnAuxiliarySignal(long devNo, long channelNo, long signal, long count, long cookie) = 0;
    virtual void OnStateChanged(long devNo, long channelNo, long param, long cookie) = 0;
};

class KVO_API ICOMDetectorEvents : public ICOMBaseEvents {
public:
    virtual void OnData(long devNo, long channelNo, long count, long cookie) = 0;
    virtual void OnDriverStarted(long state, long cookie) = 0;
    virtual void OnEndData(long devNo, long channelNo, long state, long cookie) = 0;
};

class KVO_API ICOMErrors : public ICOMBaseEvents {
public:
    virtual void OnBarcodeID(long devNo, long channelNo, long vial, LPCTSTR barcodeID, long cookie) = 0;
};

// A module object that follows its device through demo switches (the
// station's SetDemo calls the first operation before OnDemoOn and the third
// before OnDemoOff).
class KVO_API IDeviceCompanion {
public:
    virtual void OnDemoOn() = 0;
    virtual void OnDeviceChanged() = 0;
    virtual void OnDemoOff() = 0;
    virtual ~IDeviceCompanion() = default;
};

// The device's subdevices in the order they were added (owning). Adding
// numbers each subdevice within its kind: the first of a kind is channel 0.
class KVO_API CSubDeviceSet {
public:
    CSubDeviceSet() = default;
    CSubDeviceSet(const CSubDeviceSet&) = delete;
    CSubDeviceSet& operator=(const CSubDeviceSet&) = delete;
    ~CSubDeviceSet();

    int GetCount() const { return static_cast<int>(m_Items.size()); }
    // Takes ownership; a null subdevice is refused (assertion). Answers the
    // position.
    int Add(CSubDevice* subDevice);
    CSubDevice* GetAt(int index) const;
    CSubDevice* operator[](int index) const { return GetAt(index); }
    // Deletes the subdevice at `index` / the last one.
    void RemoveAt(int index);
    void RemoveLast();
    void RemoveAll();
    // Stops and joins every subdevice's own threads (the gradient runner);
    // the subdevices stay.
    void StopAllWorkers();

private:
    std::vector<CSubDevice*> m_Items;
};

class KVO_API CDevice {
public:
    // Number of shared common method slots (indices 0..35).
    static constexpr int kSharedCommonSlots = 36;
    static constexpr int kDefaultCycle = 200;

    CDevice();
    virtual ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // ---- set-up ------------------------------------------------------------------
    // Number, defaults (configurations from the factory), period 200 ms.
    virtual void Init(long devNo);
    // Called once after the configurations are in place; the module adds
    // its subdevices (factory CreateSubDevice + m_SubDeviceSet.Add).
    virtual void CreateSubDevices();
    // Runs CreateSubDevices once, unless the device already has subdevices
    // (registration and the first configuration call it).
    void EnsureSubDevices();
    // Any non-zero value means indivisible.
    virtual long IsIndivisible();
    virtual bool IsMonitor();
    virtual CDeviceProtocol* GetProtocol();
    // Reads the instrument facts into `config` (the device protocol's
    // Connect); the base has nothing to read.
    virtual bool LoadROConfig(CROConfig* config);
    virtual bool OpenPipe();

    long GetDevNo() const { return m_nDevNo; }
    long GetDevNo(REFCLSID kind) { return m_nDevNo + GetDevNoOffset(kind); }
    virtual long GetDevNoOffset(REFCLSID kind);
    virtual long GetGroupType();
    CCtrlApp* GetApp() const { return m_pApp; }
    AFX_MODULE_STATE* GetModuleState() const { return m_pModuleState; }
    // The owning application's factory (null without one).
    IControlModuleFactory* GetFactory() const;

    // ---- subdevices --------------------------------------------------------------
    // The subdevice of that kind with that channel number, or null.
    CSubDevice* GetSubDevice(long channel, REFCLSID kind) const;
    // Subdevices of the kind; all of them for a null kind.
    long ChannelCount(const CLSID* kind) const;
    long ChannelCount(REFCLSID kind) const { return ChannelCount(&kind); }
    int GetSubDeviceCount() const { return m_SubDeviceSet.GetCount(); }
    CSubDevice* GetSubDeviceAt(int index) const { return m_SubDeviceSet.GetAt(index); }
    // Binds the station's events to the next subdevice of the kind without
    // events; with m_bSecondForm set, to every subdevice of the kind
    // without events. False when none was bound.
    virtual bool AddSubDevice(REFCLSID kind, ICOMBaseEvents* events);
    // Applies a user configuration from a key tree or an object (see
    // ApplyRWConfig); false when it cannot be loaded.
    virtual bool ApplyConfig(REFCLSID kind, ICOMBaseEvents* events, CKeyNode* node, bool fromDialog);
    virtual bool ApplyConfig(REFCLSID kind, ICOMBaseEvents* events, CRWConfig* config, bool fromDialog);
    virtual bool SaveConfig(int form, CKeyNode* node, bool newDevice);

    // ---- station plumbing --------------------------------------------------------
    void SetErrorSink(ICOMErrors* sink, long cookie);
    void SetErrorEvents(ICOMErrors* sink, long cookie) { SetErrorSink(sink, cookie); }
    ICOMErrors* GetErrorSink(long* cookie = nullptr) const;
    // Routes a run-control code (>= 10000); the base passes it to `sub`.
    virtual bool Start(CSubDevice* sub, long code);
    virtual bool CanSetCommConfig();
    virtual bool SetCommConfig(CKeyNode* comCfg);
    virtual void OnDemoOn();
    virtual void OnDemoOff();

    // ---- texts -------------------------------------------------------------------
    // The station's text for `id` (Config hands its texts in through this
    // call: a non-empty `text` for an id is kept and answered later). False
    // when there is none.
    virtual bool GetText(CSubDevice* sub, int id, CString& text);
    CString GetTitle(int id);
    void SetText(int id, LPCTSTR text);
    virtual bool GetInfoText(CSubDevice* sub, int kind, CString& text);
    // The station's text query (the information interface): `text` comes in
    // with the station's text and goes out with the answer. The runtime
    // answers the station's kept text for `value` (what Config handed in)
    // and false, leaving `text` as it came, when there is none. Modules
    // override it for the texts they make themselves; QueryText is the
    // same call under the other name module code uses.
    virtual bool GetDeviceText(CSubDevice* sub, long value, CString& text);
    bool QueryText(CSubDevice* sub, long value, CString& text) { return GetDeviceText(sub, value, text); }
    virtual bool GetModelName(CString& text);
    virtual bool GetDeviceName(CString& text);
    virtual void GetDeviceDescription(CString& text);
    // Serial-text support: whether a fresh instrument read is possible now,
    // and a read session around it (0 = failed).
    virtual bool IsFreshReadNeeded();
    virtual long OpenForRead();
    virtual void CloseForRead(int how);

    // ---- digital inputs and outputs ------------------------------------------------
    // Values live in the runtime's caches: the instrument's changes come in
    // through OnInputChanged, the station's through SetOutput.
    virtual bool GetOutputValue(long index, BYTE* value);
    virtual bool RefreshOutputs();
    virtual bool GetInputValue(long index, BYTE* value);
    virtual bool RefreshInputs();
    // Counts derived from the masks (highest present bit + 1).
    virtual void GetInputCount(long* count);
    virtual void GetOutputCount(long* count, long* second);
    // Which inputs / outputs exist (module); the base has none.
    virtual bool GetInputMask(BYTE* mask);
    virtual bool GetOutputMask(BYTE* mask);
    virtual long GetDefaultInput();
    virtual long GetDefaultOutput();
    // The kind whose subdevice fires the digital-input events.
    virtual bool BindDigIO(REFCLSID kind);
    virtual bool UnbindDigIO(REFCLSID kind);
    virtual bool GetInitValue(long index, BYTE* value);
    virtual bool SetDigIOFlag(BYTE flag);
    virtual bool SetOutput(long index, BYTE value);
    virtual bool GetOutputName(long index, CString& name);
    virtual bool SetOutputName(long index, LPCTSTR name);
    virtual bool GetInputName(long index, CString& name);
    virtual bool SetInputName(long index, LPCTSTR name);
    // The module's hook for an input change; the base notifies the station.
    virtual void OnInputChanged(int index, bool state);
    // Records the input and fires the station's input event (OnStart with
    // type 1, the pin and the state) through the bound subdevice, on the
    // calling thread.
    void NotifyInputChanged(int index, int state);
    BYTE GetCachedInputs() const { return m_byInputs.load(); }
    BYTE GetCachedOutputs() const { return m_byOutputs.load(); }
    // The lines as a module read them from a status record that carries
    // them all (its first read after a connection): taken as they are, no
    // change is reported.
    void TakeLineStates(BYTE inputs, BYTE outputs) {
        m_byInputs.store(inputs);
        m_byOutputs.store(outputs);
    }
    BYTE GetDigIOFlag() const { return m_byDigIOFlag.load(); }

    // ---- shared method parts -------------------------------------------------------
    // The slot of index 0..35 (null until a pool fills it). An index out of
    // range is reported and answers a scratch slot that is emptied on each
    // such call, so that nothing is ever shared through it.
    CCommonMethod*& GetSharedCommonMethod(int index);

    // ---- configurations ------------------------------------------------------------
    CRWConfig* GetRWConfig() const { return m_pRWConfig; }
    CROConfig* GetROConfig() const { return m_pROConfig; }
    // Takes ownership of a new configuration, deleting the old one.
    void SetRWConfig(CRWConfig* config);
    void SetROConfig(CROConfig* config);
    int GetPipeConfigCount() const;

    CSyncObject* GetLock() { return &m_Lock; }
    CCriticalSection& GetDeviceLock() { return m_Lock; }

    // ---- communication (kvo::sdk::DeviceLink) ------------------------------------
    void StartCommunication(int how);
    void StopCommunication();
    // The subdevices' own threads stop and are joined: before the device
    // goes, while its most derived parts still stand (they call into them).
    void StopSubDeviceWorkers() { m_SubDeviceSet.StopAllWorkers(); }
    void Disconnect();
    void ClosePipe();
    int GetPipesCount();
    CPipeProxy* GetPipeProxy(int index);
    bool IsConnected();
    bool IsRunning();
    bool CanInitComm();
    bool InitComm();
    void BeginExchange();
    void EndExchange();
    // The module streams unsolicited frames (status, data) at least every
    // `periodMs` while it streams; 0 (the default) expects none. Frames
    // missing for max(3 periods, 2 s) are reported as a silent instrument
    // and the link reconnects. Call it when the stream is subscribed and
    // with 0 when it is closed.
    void ExpectFramesEvery(int periodMs);
    kvo::sdk::DeviceLink& GetLink() { return *m_pLink; }

    // ---- errors and messages -------------------------------------------------------
    // An instrument error: to the station's error sink (with its cookie)
    // when there is one, and always to the runtime's message log.
    void ReportDeviceError(long severity, long code, LPCTSTR text, long channel = -1);
    // printf-style (MSVC conventions) variant.
    void ReportDeviceErrorF(long severity, long code, LPCTSTR format, ...);
    // An operator message (kind 13 by convention) to the message log.
    void ReportDeviceMessage(long kind, LPCTSTR text);

    // ---- pinning (see CDeviceRef) ----------------------------------------------------
    // Internal to the device list: use counts per thread, so that a device
    // deleted while another thread uses it waits for that thread.
    void PinForThread();
    // Answers true when this was the last pin and the device was waiting to
    // be destroyed by it.
    bool UnpinForThread();
    // Waits until no thread but the caller holds a pin; answers the pins
    // the caller holds.
    int WaitForOtherPins();
    void MarkDestroyWhenUnpinned();

    // ---- members the modules use -----------------------------------------------------
    CSubDeviceSet m_SubDeviceSet;
    bool m_bSecondForm = false;
    IDeviceCompanion* m_pCompanion = nullptr;
    int m_nCycle = kDefaultCycle;
    CRWConfig* m_pRWConfig = nullptr;
    CROConfig* m_pROConfig = nullptr;
    std::atomic<bool> m_bBusy{false};

protected:
    // Replaces the user configuration by `config` (owned afterwards) as
    // ApplyConfig does once the configuration differs: communication
    // stopped and restarted around the swap, subdevices added or removed
    // to match the new counts, events bound again.
    virtual bool ApplyRWConfig(REFCLSID kind, ICOMBaseEvents* events, CRWConfig* config);
    // How many subdevices of each kind the user configuration asks for;
    // negative when the device keeps whatever it has (the base).
    virtual long GetConfiguredChannelCount(REFCLSID kind);
    // The kinds whose counts follow the user configuration besides the one
    // being configured and those present (a kind the configuration switches
    // on again has no subdevice left to be found by); the base adds none.
    virtual void GetConfiguredKinds(std::vector<GUID>& kinds);
    // Binds the subdevices to the user configuration's records once it was
    // applied (their names and the like); under the device lock. The base
    // does nothing.
    virtual void BindSubDevices();
    // Adds or removes subdevices of `kind` (from the end) until their count
    // is the configured one; a negative count leaves the kind as it is.
    void MatchConfiguredCount(REFCLSID kind);

    long m_nDevNo = 0;
    bool m_bSubDevicesCreated = false;
    std::atomic<int> m_nOpenReads{0};
    CCtrlApp* m_pApp = nullptr;
    AFX_MODULE_STATE* m_pModuleState = nullptr;
    CCriticalSection m_Lock;

private:
    CSubDevice* FindDigIOSubDevice() const;
    bool ReadLineName(const CString* names, long index, CString& name) const;
    bool WriteLineName(CString* names, long index, LPCTSTR name);

    mutable std::mutex m_ErrorLock;
    ICOMErrors* m_pErrorSink = nullptr;
    long m_nErrorCookie = 0;

    mutable std::mutex m_TextLock;
    CTextMap m_TextMap;

    CCommonMethod* m_SharedCommon[kSharedCommonSlots] = {};
    CCommonMethod* m_pScratchCommon = nullptr;

    std::atomic<BYTE> m_byInputs{0};
    std::atomic<BYTE> m_byOutputs{0};
    std::atomic<BYTE> m_byDigIOFlag{0};
    mutable std::mutex m_DigIOLock;
    CString m_strInputNames[8];
    CString m_strOutputNames[8];
    CLSID m_DigIOKind{};
    bool m_bDigIOBound = false;

    std::mutex m_PinLock;
    std::condition_variable m_PinChanged;
    std::vector<std::thread::id> m_Pins;
    bool m_bDestroyWhenUnpinned = false;

    // What the link asks of the device; outlives the link.
    std::unique_ptr<kvo::sdk::LinkHost> m_pLinkHost;
    // Destroyed first of all (~CDevice resets it explicitly): its
    // destructor stops and joins the link's threads while the subdevices
    // and configurations still exist.
    std::unique_ptr<kvo::sdk::DeviceLink> m_pLink;
};

// A device whose subdevices act as one instrument: a run-control code goes
// to every subdevice, the master (the first) first.
class KVO_API CIndivisibleDevice : public CDevice {
public:
    CIndivisibleDevice();
    ~CIndivisibleDevice() override;
    void Init(long devNo) override;
    long IsIndivisible() override;
    // Every subdevice gets the code, master first; answers the master's
    // result (or `sub`'s when the device has no subdevices... none: false).
    bool Start(CSubDevice* sub, long code) override;
};

// Holds a registered device for a scope so that DeleteDevice on another
// thread waits until the scope ends. Null when no device has that number.
class KVO_API CDeviceRef {
public:
    // Looks the device up in the current module's list.
    explicit CDeviceRef(long devNo);
    ~CDeviceRef();
    CDeviceRef(const CDeviceRef&) = delete;
    CDeviceRef& operator=(const CDeviceRef&) = delete;

    CDevice* Get() const { return m_pDevice; }
    CDevice* operator->() const { return m_pDevice; }
    explicit operator bool() const { return m_pDevice != nullptr; }

private:
    CDevice* m_pDevice = nullptr;
};
