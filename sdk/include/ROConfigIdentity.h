// CROConfigIdentity: the part of a binary instrument's read-only
// configuration that says who the instrument is - seven identity texts and
// the operating times of its two lamps - with the accessors, key-tree keys
// and comparisons every such module gives it alike. A module's read-only
// configuration derives from the runtime's CROConfig and from this, and calls
// the identity's save, load, copy and comparison from its own.
//
// Part of the configuration object: read and written with it on the
// station's thread (load, save, copies) and the device's connecting thread
// (identification).
#pragma once

#include <optional>

#include "KeyNode.h"
#include "afxmt.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CROConfigIdentity {
public:
    CString GetDevName() const { return m_strDevName; }
    CString GetModel() const { return m_strModel; }
    CString GetSerialNumber() const { return m_strSerialNumber; }
    CString GetFW() const { return m_strFW; }
    CString GetFWDate() const { return m_strFWDate; }
    CString GetASpec() const { return m_strASpec; }
    CString GetUSpec() const { return m_strUSpec; }
    void SetDevName(const CString& text) { m_strDevName = text; }
    void SetModel(const CString& text) { m_strModel = text; }
    void SetSerialNumber(const CString& text) { m_strSerialNumber = text; }
    void SetFW(const CString& text) { m_strFW = text; }
    void SetFWDate(const CString& text) { m_strFWDate = text; }
    void SetASpec(const CString& text) { m_strASpec = text; }
    void SetUSpec(const CString& text) { m_strUSpec = text; }

    // Reads the seven identity texts through `read` (an instrument's
    // identification with seven out-texts in the order of the members below)
    // and keeps them when it answers true; nothing changes when it fails.
    // `storeLock` (the device's lock, under which the station's thread reads
    // the record) is held while they are stored, not while they are read.
    template <class Read>
    bool TakeIdentity(Read&& read, CSyncObject* storeLock) {
        CString texts[7];
        if (!read(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5], &texts[6])) return false;
        std::optional<CSingleLock> lock;
        if (storeLock) lock.emplace(storeLock, TRUE);
        m_strDevName = texts[0];
        m_strModel = texts[1];
        m_strSerialNumber = texts[2];
        m_strFW = texts[3];
        m_strFWDate = texts[4];
        m_strASpec = texts[5];
        m_strUSpec = texts[6];
        return true;
    }

    // The firmware text without its points as a number ("2.00" -> 200);
    // 0 without digits.
    LONG GetFWNumber() const;
    // Lamp times in seconds: 0 the deuterium lamp, 1 the tungsten lamp;
    // others read 0 and are not stored.
    DWORD GetTime(int index) const;
    void SetTime(int index, DWORD seconds);
    // "name-model", "version (date)".
    CString GetDeviceModelText() const;
    CString GetFirmwareText() const;

    CString m_strDevName;
    CString m_strModel;
    CString m_strSerialNumber;
    CString m_strFW;
    CString m_strFWDate;
    CString m_strASpec;
    CString m_strUSpec;
    DWORD m_nD2Time = 0;
    DWORD m_nWTime = 0;
    // Instruments without lamps (the fraction collector) keep neither time:
    // no keys for them are written, read or compared.
    bool m_bLampTimes = true;

protected:
    // "DBDevName" ... "DBUSpec", then "DBD2Time" and "DBWTime", marked as
    // keys that change without the user changing anything.
    void SaveIdentity(CKeyNode* node) const;
    // Every key is attempted; true only when all were there.
    bool LoadIdentity(CKeyNode* node);
    void AssignIdentity(const CROConfigIdentity& other);
    // Texts compared exactly (letter case counts), and both times.
    bool IdentityEqual(const CROConfigIdentity& other) const;
};
