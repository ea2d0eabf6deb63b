// The method pool: one method object made of a common part (Common, a
// CCommonMethod class) and a specific part (Specific, a CSpecificMethod
// class).
//
// A detached pool uses its own common part. A pool attached to a device at
// an index 0..35 uses the common part the device keeps for that index: the
// first pool to attach there creates it, every pool attached there shares
// it (a rate set through one pool is seen through all), and the pool that
// drops the last reference deletes it.
//
// The shared parts' slots and reference counts are reached by pools of
// different subdevices on different threads (the station's threads, and
// the runtime's when it makes or drops channels). Each pool's own lock
// orders only its own attachment, so the slots and counts are guarded by
// one lock of the framework as well; it is taken last and nothing else is
// called while it is held, so it cannot take part in a deadlock (the device
// lock could: the runtime deletes channels, and with them their pools,
// while it holds the device lock).
#pragma once

#include <mutex>
#include <new>

#include "DataClass.h"
#include "Device.h"
#include "SubDevice.h"
#include "kvobase.h"

// The lock of the device's shared common slots and their reference counts.
std::mutex& PoolSharedSlotLock();

template <class Common, class Specific>
class CPoolMethod : public CBasePoolMethod {
public:
    static constexpr int kSharedSlots = CDevice::kSharedCommonSlots;

    explicit CPoolMethod(BOOL bSharedCommon) : CBasePoolMethod(bSharedCommon) {}
    // A copy is detached and holds the other's parts' data.
    CPoolMethod(const CPoolMethod& other) : CBasePoolMethod(other.m_bSharedCommon) { *this = other; }
    ~CPoolMethod() override {
        AttachToDevice(-1, nullptr);
        m_pSharedCommon = nullptr;
    }
    using CBasePoolMethod::operator=;
    CPoolMethod& operator=(const CPoolMethod& other) {
        CBasePoolMethod::operator=(other);
        return *this;
    }

    void Reset() override {
        CBasePoolMethod::Reset();
        m_pSharedCommon = nullptr;
    }

    // Attaches to the device of `subDevice` at `index`, or detaches for an
    // index outside 0..35 or a null subdevice. A pool built without the
    // shared flag stays detached. False when a part could not be made or a
    // slot holds a part of another class.
    bool AttachToDevice(int index, CSubDevice* subDevice) override {
        CSingleLock lock(&m_Lock, TRUE);
        if (subDevice == m_pSubDevice && index == m_nDeviceIndex) return true;
        if (!Detach()) return false;
        if (!m_bSharedCommon || static_cast<unsigned>(index) >= static_cast<unsigned>(kSharedSlots) || !subDevice)
            return true;
        CDevice* device = subDevice->GetDevice();
        if (!device) return true;
        std::lock_guard slots(PoolSharedSlotLock());
        CCommonMethod*& slot = device->GetSharedCommonMethod(index);
        if (!slot) {
            Common* part = new (std::nothrow) Common;
            if (part) part->SetDefault();
            slot = part;
        } else if (!dynamic_cast<Common*>(slot)) {
            KvoAssertFailed(L"CCommonMethods", 734, L"pCommon");
            return false;
        }
        if (!slot) return false;
        slot->AddRef();
        m_nDeviceIndex = index;
        m_pSubDevice = subDevice;
        return true;
    }

    // The device's shared part while attached to one, else the own part.
    CCommonMethod* GetCommon() const override {
        CSingleLock lock(&m_Lock, TRUE);
        if (m_bSharedCommon && static_cast<unsigned>(m_nDeviceIndex) < static_cast<unsigned>(kSharedSlots) &&
            m_pSubDevice) {
            if (CDevice* device = m_pSubDevice->GetDevice()) {
                std::lock_guard slots(PoolSharedSlotLock());
                if (CCommonMethod* part = device->GetSharedCommonMethod(m_nDeviceIndex)) {
                    m_pSharedCommon = dynamic_cast<Common*>(part);
                    if (m_pSharedCommon) return m_pSharedCommon;
                }
            }
        }
        return &m_Common;
    }

    CSpecificMethod* GetSpecific() const override {
        CSingleLock lock(&m_Lock, TRUE);
        return &m_Specific;
    }

    mutable Common m_Common;
    mutable Common* m_pSharedCommon = nullptr;
    mutable Specific m_Specific;

private:
    // Gives back the reference on the old place's part (deleting the part
    // with its last reference) and forgets the attachment. Under m_Lock.
    bool Detach() {
        if (static_cast<unsigned>(m_nDeviceIndex) < static_cast<unsigned>(kSharedSlots) && m_pSubDevice) {
            if (CDevice* device = m_pSubDevice->GetDevice()) {
                std::lock_guard slots(PoolSharedSlotLock());
                CCommonMethod*& slot = device->GetSharedCommonMethod(m_nDeviceIndex);
                if (slot) {
                    const int count = slot->Release();
                    Common* part = dynamic_cast<Common*>(slot);
                    if (!part) {
                        // Not ours to delete, whatever its count.
                        KvoAssertFailed(L"CCommonMethods", 700, L"pCommon");
                        Reset();
                        return false;
                    }
                    if (count <= 0) {
                        delete part;
                        slot = nullptr;
                    }
                }
            }
        }
        Reset();
        return true;
    }
};
