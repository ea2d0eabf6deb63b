// A device and subdevice of the runtime with nothing else, and pools of the
// framework over the detector parts, for the pool tests.
#pragma once

#include "CommonDetectorMethod.h"
#include "DetectorPoolMethod.h"
#include "Device.h"
#include "PDADetectorSpecificMethod.h"
#include "SubDevice.h"

namespace sdkframe_test {

class BareDevice : public CIndivisibleDevice {};

class BareSubDevice : public CSubDevice {
public:
    explicit BareSubDevice(CDevice* device) { m_pDevice = device; }
    const GUID* GetCLSID() const override { return &GUID_NULL; }
};

class PDAPool : public CDetectorPoolMethod<CCommonDetectorMethod, CPDADetectorSpecificMethod> {
public:
    explicit PDAPool(BOOL shared = TRUE) : CDetectorPoolMethod(shared) {}
    using CDetectorPoolMethod::operator=;
    LPCTSTR GetClassName() const override { return L"Test_PDADetectorPoolMethod"; }
    CCommonDetectorMethod* Common() const { return dynamic_cast<CCommonDetectorMethod*>(GetCommon()); }
};

// A pool whose common part is of another class (a different module's).
class OtherCommon : public CCommonMethod {};
class OtherPool : public CPoolMethod<OtherCommon, CDetectorSpecificMethod> {
public:
    OtherPool() : CPoolMethod(TRUE) {}
    LPCTSTR GetClassName() const override { return L"Test_OtherPool"; }
};

}  // namespace sdkframe_test
