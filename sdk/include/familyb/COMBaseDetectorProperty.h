// The family-B detector layers of the property control: the detector
// property operations of the family-A COMBaseDetectorProperty (range, rate,
// bipolar flag, the detector's name, the pool method bound to the device's
// shared common part before the base binding) on the family-B property
// control, whose standard items follow only the binding.
// COMDigitalDetectorProperty offers them to the station as
// IDetectorProperty and adds nothing.
//
// A family-B detector module's property class derives from it. Owned by the
// station through COM; all of it runs on the station's user-interface
// thread.
//
// Template arguments as the family-A COMDigitalDetectorProperty's.
#pragma once

#include "../COMBaseDetectorProperty.h"
#include "familyb/COMBaseProperty.h"

namespace kvo::sdk::familyb {

template <class T, class PoolMethod, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          const TCHAR* pszInternalName>
class ATL_NO_VTABLE COMDigitalDetectorProperty
    : public ::COMBaseDetectorProperty<T, IDetectorProperty, PoolMethod, plibid, pclsid, pclsidSubDevice,
                                       pszInternalName, 141,
                                       COMBaseProperty<T, IDetectorProperty, PoolMethod, plibid, pclsid,
                                                       pclsidSubDevice>> {
public:
    COMDigitalDetectorProperty() { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
    ~COMDigitalDetectorProperty() override { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
};

}  // namespace kvo::sdk::familyb
