// Data classes: objects with defaults that travel through the key tree
// (configurations, units, pipe settings, methods and their parts).
//
// Every data class can set its defaults, save itself into a key-tree node
// and load itself from one. Save writes "ClassName" first (when the class
// has a name) so that a stored tree says what wrote it; Load answers false
// for a node it cannot use and leaves the fields whose keys are missing as
// they were. Subclasses call their base's Load and Save first and stop on a
// false base load.
//
// Virtual order (module classes override by name, so the order only keeps
// the module code readable against this header): GetClassName, destructor,
// SetDefault, LoadChild, SaveChild, Load, Save, operator=, operator==.
#pragma once

#include <concepts>
#include <map>
#include <memory>

#include "KeyNode.h"
#include "afxmt.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

struct sockaddr_in;
class CSubDevice;

class KVO_API CDataClass {
public:
    CDataClass() = default;
    CDataClass(const CDataClass&) = default;
    // The class name written as "ClassName"; null for classes that are
    // always embedded in another and need no name.
    virtual LPCTSTR GetClassName() const = 0;
    virtual ~CDataClass();
    virtual void SetDefault();
    // Load from / save into the child `name` of `node` (created when
    // saving). False for a null node, a null name, or a missing child.
    virtual bool LoadChild(LPCTSTR name, CKeyNode* node);
    virtual bool SaveChild(LPCTSTR name, CKeyNode* node);
    // False for a null node; true otherwise.
    virtual bool Load(CKeyNode* node);
    // False for a null node; else writes "ClassName" and answers true.
    virtual bool Save(CKeyNode* node);
    // The base copies nothing; classes with data copy theirs.
    virtual CDataClass& operator=(const CDataClass& other);
    // The base compares the dynamic classes only.
    virtual bool operator==(const CDataClass& other) const;
    // Two data objects compare through the left one's virtual operator above.
    // Without this exact match, C++20's reversed candidates make `a == b`
    // ambiguous for classes that inherit their operator== (the member would
    // convert each side to a different base).
    template <class L, class R>
        requires std::derived_from<L, CDataClass> && std::derived_from<R, CDataClass>
    friend bool operator==(const L& a, const R& b) {
        return a.operator==(static_cast<const CDataClass&>(b));
    }

    bool operator!=(const CDataClass& other) const { return !(*this == other); }
    CDataClass& Assign(const CDataClass& other) { return *this = other; }
    bool IsEqual(const CDataClass& other) const { return *this == other; }

    // Whole-object helpers built on Save and Load, for classes whose Save
    // writes everything Load reads: the saved trees are equal / a copy is
    // the other's saved tree loaded over this object's defaults.
    bool SavedEqual(const CDataClass& other) const;
    bool CopyBySaving(const CDataClass& other);
};

// ---- methods -------------------------------------------------------------------

// The runtime's method base. A method holds one text of its own (the
// method's description as the method pages show it).
class KVO_API CMethod : public CDataClass {
public:
    CMethod() = default;
    CMethod(const CMethod&) = default;
    // Copies the description; a subclass's own copy assignment builds on it.
    CMethod& operator=(const CMethod&) = default;
    void SetDefault() override;
    // The description is optional: a node without it loads.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    CString m_strMethodText;
};

// The part of a method that a device shares between its subdevices. The
// count is changed by the method pools under their own locks; it never
// deletes the object (the pool that drops the last reference does).
class KVO_API CCommonMethod {
public:
    CCommonMethod() = default;
    CCommonMethod(const CCommonMethod&) : m_nRefCount(0) {}
    virtual ~CCommonMethod();
    virtual void AddRef();
    virtual int Release();
    virtual void SetDefault();
    virtual CCommonMethod& operator=(const CCommonMethod& other);
    virtual bool operator==(const CCommonMethod& other) const;
    // Two of them compare through the left one's virtual operator (as CDataClass's).
    template <class L, class R>
        requires std::derived_from<L, CCommonMethod> && std::derived_from<R, CCommonMethod>
    friend bool operator==(const L& a, const R& b) {
        return a.operator==(static_cast<const CCommonMethod&>(b));
    }
    virtual void Save(CKeyNode* node);
    virtual bool Load(CKeyNode* node);

    int GetRefCount() const { return m_nRefCount; }

protected:
    int m_nRefCount = 0;
};

// The part of a method that belongs to one subdevice kind.
class KVO_API CSpecificMethod {
public:
    CSpecificMethod() = default;
    CSpecificMethod(const CSpecificMethod&) = default;
    virtual ~CSpecificMethod();
    virtual void SetDefault();
    virtual CSpecificMethod& operator=(const CSpecificMethod& other);
    virtual bool operator==(const CSpecificMethod& other) const;
    // Two of them compare through the left one's virtual operator (as CDataClass's).
    template <class L, class R>
        requires std::derived_from<L, CSpecificMethod> && std::derived_from<R, CSpecificMethod>
    friend bool operator==(const L& a, const R& b) {
        return a.operator==(static_cast<const CSpecificMethod&>(b));
    }
    virtual void Save(CKeyNode* node);
    virtual bool Load(CKeyNode* node);
};

// A method as a subdevice runs it: the common part (the pool's own, or the
// device's shared part of an index 0..35) joined with the specific part.
// The framework's CPoolMethod template supplies the parts; the data
// operations here work on whatever GetCommon and GetSpecific answer.
class KVO_API CBasePoolMethod : public CMethod {
public:
    explicit CBasePoolMethod(BOOL bSharedCommon);
    ~CBasePoolMethod() override;
    // Pools copy their parts, never their attachment or lock.
    CBasePoolMethod& operator=(const CBasePoolMethod& other) {
        operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    void SetDefault() override;
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // Forgets the attachment without touching a reference count.
    virtual void Reset();
    // The method in force takes a method the module's factory loaded from
    // `node` on its own (so that a node that does not load leaves this one
    // untouched). The base copies the parts; a pool whose load depends on
    // its binding completes the loaded one first, and may refuse it.
    virtual bool TakeLoaded(CBasePoolMethod& loaded, CKeyNode* node);
    virtual bool AttachToDevice(int index, CSubDevice* subDevice) = 0;
    virtual CCommonMethod* GetCommon() const = 0;
    virtual CSpecificMethod* GetSpecific() const = 0;

    CSubDevice* m_pSubDevice = nullptr;
    mutable CCriticalSection m_Lock;
    BOOL m_bSharedCommon;
    int m_nDeviceIndex = -1;
};

// ---- configurations ------------------------------------------------------------

// Instrument facts read from the instrument (read-only for the user).
class KVO_API CROConfig : public CDataClass {
public:
    CROConfig() = default;
    CROConfig(const CROConfig&) = default;
    // Assignment through a base reference copies the whole configuration.
    CROConfig& operator=(const CROConfig& other) {
        CopyFrom(&other);
        return *this;
    }
    // A whole copy through the saved tree.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    bool CopyFrom(const CROConfig* other);
};

class CPipeConfig;

// The user's configuration of a device. The base keeps the station's group
// number ("Group", 0 when none was set).
class KVO_API CRWConfig : public CDataClass {
public:
    CRWConfig() = default;
    CRWConfig(const CRWConfig&) = default;
    // Assignment through a base reference copies the whole configuration.
    CRWConfig& operator=(const CRWConfig& other) {
        CopyFrom(&other);
        return *this;
    }
    void SetDefault() override;
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    bool CopyFrom(const CRWConfig* other);

    // The pipes the device talks through: how many, and the settings of
    // each (null outside 0..count-1). The base has none.
    virtual int GetPipeConfigCount() const;
    virtual CPipeConfig* GetPipeConfig(int index) const;

    long m_nGroup = 0;
};

// User units: five unit codes (0 = the base unit of each quantity).
class KVO_API CUserUnits : public CDataClass {
public:
    enum { TEMPERATURE = 0, FLOW, PRESSURE, VOLUME, TIME, COUNT };
    CUserUnits() = default;
    CUserUnits(const CUserUnits&) = default;
    CUserUnits& operator=(const CUserUnits& other);
    LPCTSTR GetClassName() const override { return nullptr; }
    void SetDefault() override;
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    long GetTemperatureUnit() const { return m_nUnits[TEMPERATURE]; }
    long GetFlowUnit() const { return m_nUnits[FLOW]; }
    long GetPressureUnit() const { return m_nUnits[PRESSURE]; }

    long m_nUnits[COUNT] = {};
};

// What the instrument tells about one subdevice: its name and one value.
class KVO_API CSubDeviceROConfig : public CDataClass {
public:
    CSubDeviceROConfig() = default;
    CSubDeviceROConfig(const CSubDeviceROConfig&) = default;
    CSubDeviceROConfig& operator=(const CSubDeviceROConfig& other);
    void SetDefault() override;
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    // Defaults of the subdevice at `index`; the child key it is kept under.
    virtual void SetDefault(int index);
    virtual CString GetKeyName(int index) const;

    CString m_strName;
    long m_nValue = 0;
};

// The user's settings of one subdevice: channel index, name, units. The
// comparison is the module's (it knows its own fields).
class KVO_API CSubDeviceRWConfig : public CDataClass {
public:
    CSubDeviceRWConfig() = default;
    CSubDeviceRWConfig(const CSubDeviceRWConfig&) = default;
    CSubDeviceRWConfig& operator=(const CSubDeviceRWConfig& other);
    void SetDefault() override;
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override = 0;
    using CDataClass::operator!=;
    virtual void SetDefault(int index);
    virtual CString GetKeyName(int index) const;

    long m_nIndex = 0;
    CString m_strName;
    CUserUnits m_Units;
};

// ---- pipe settings -------------------------------------------------------------

// The address a pipe configuration has selected: its kind value and its
// key and display texts (as the station's port lists give them).
struct KVO_API CPipeAddressInfo {
    long m_nValue = -1;
    CString m_strKey;
    CString m_strText;
    bool operator==(const CPipeAddressInfo& o) const {
        return m_nValue == o.m_nValue && m_strKey == o.m_strKey && m_strText == o.m_strText;
    }
};

class KVO_API CPipeConfig : public CDataClass {
public:
    CPipeConfig() = default;
    CPipeConfig(const CPipeConfig&) = default;
    CPipeConfig& operator=(const CPipeConfig& other);
    void SetDefault() override;
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    // 1 TCP, 2 serial, 3 demo, 4 HID (the pipe kinds).
    virtual long GetPipeType() const = 0;
    virtual CString GetAddressText() const;
    // The selected address's value.
    virtual long GetSelectedValue() const;

    CPipeAddressInfo m_Address;
};

// A serial line: COM port number (-1 none), baud rate, parity (0 none,
// 1 odd, 2 even, 3 mark, 4 space), data bits (5..8), stop bits (0 one,
// 1 one and a half, 2 two).
class KVO_API CBaseSerialPipeConfig : public CPipeConfig {
public:
    CBaseSerialPipeConfig() { CBaseSerialPipeConfig::SetDefault(); }
    CBaseSerialPipeConfig(const CBaseSerialPipeConfig&) = default;
    CBaseSerialPipeConfig& operator=(const CBaseSerialPipeConfig& other);
    void SetDefault() override;
    // Refuses settings no serial line can have (outside input).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    long GetPipeType() const override { return 2; }
    CString GetAddressText() const override;  // "COM<n>"
    long GetSelectedValue() const override { return m_nPort; }
    // The port as an index into the list of ports (COM1 = 0), -1 for none.
    int GetPortIndex() const { return m_nPort > 0 ? static_cast<int>(m_nPort) - 1 : -1; }

    long m_nPort = -1;
    long m_nBaudRate = 19200;
    long m_nParity = 0;
    long m_nDataBits = 8;
    long m_nStopBits = 0;
};

// A TCP connection: IPv4 address (first octet in the most significant
// byte) and port.
class KVO_API CTCPPipeConfig : public CPipeConfig {
public:
    CTCPPipeConfig() { CTCPPipeConfig::SetDefault(); }
    CTCPPipeConfig(const CTCPPipeConfig&) = default;
    CTCPPipeConfig& operator=(const CTCPPipeConfig& other);
    LPCTSTR GetClassName() const override { return L"CTCPPipeConfig"; }
    void SetDefault() override;
    // Refuses an address or port out of range (outside input).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    long GetPipeType() const override { return 1; }
    // "%i.%i.%i.%i:%i"
    CString GetAddressText() const override;
    long GetSelectedValue() const override { return static_cast<long>(m_dwAddress); }

    void SetAddress(BYTE a, BYTE b, BYTE c, BYTE d, long port);
    void SetAddress(DWORD address) { m_dwAddress = address; }
    DWORD GetAddress() const { return m_dwAddress; }
    void SetPort(long port) { m_nPort = port; }
    long GetPort() const { return m_nPort; }
    // The address text without the port.
    CString GetHostText() const;
    // Parses "a.b.c.d" or "a.b.c.d:port"; false (nothing changed) otherwise.
    bool SetAddressText(LPCTSTR text);
    // An IPv4 socket address in network byte order.
    void FillSockAddr(sockaddr_in* address) const;

    DWORD m_dwAddress = 0;
    long m_nPort = 0;
};

// ---- text maps -----------------------------------------------------------------

// Texts by integer id, in id order (the station's texts for a device).
class KVO_API CTextMap {
public:
    using Map = std::map<int, CString>;

    bool Lookup(int id, CString& text) const;
    void SetAt(int id, LPCTSTR text);
    bool RemoveKey(int id);
    void RemoveAll() { m_Map.clear(); }
    int GetCount() const { return static_cast<int>(m_Map.size()); }
    bool IsEmpty() const { return m_Map.empty(); }
    Map::const_iterator begin() const { return m_Map.begin(); }
    Map::const_iterator end() const { return m_Map.end(); }

private:
    Map m_Map;
};

// Information texts (the device information pages): the same map.
class KVO_API CInfoTextMap : public CTextMap {};
