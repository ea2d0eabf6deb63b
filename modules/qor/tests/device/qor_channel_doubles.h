// Doubles of the Qor channel tests: a method as a pool hands it to a
// channel (its own common part at the defaults, no specific part), and a
// channel the station has taken (the runtime counts a channel active once
// the station's events are bound to it).
#pragma once

#include "PoolMethod.h"
#include "QorCommonDetectorMethod.h"

namespace qor_test {

class CommonOnlyPool : public CBasePoolMethod {
public:
    CommonOnlyPool() : CBasePoolMethod(FALSE) { m_Common.SetDefault(); }
    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return &m_Common; }
    CSpecificMethod* GetSpecific() const override { return nullptr; }
    LPCTSTR GetClassName() const override { return L"QorTestPool"; }

    mutable CQorCommonDetectorMethod m_Common;
};

template <class Channel>
class TakenChannel : public Channel {
public:
    bool IsActive() override { return true; }
};

}  // namespace qor_test
