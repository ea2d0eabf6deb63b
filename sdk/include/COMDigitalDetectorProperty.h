// COMDigitalDetectorProperty: the property control of a channel detector
// kind, offered to the station as IDetectorProperty. It adds nothing to the
// detector layer.
#pragma once

#include "COMBaseDetectorProperty.h"

template <class T, class PoolMethod, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          const TCHAR* pszInternalName>
class ATL_NO_VTABLE COMDigitalDetectorProperty
    : public COMBaseDetectorProperty<T, IDetectorProperty, PoolMethod, plibid, pclsid, pclsidSubDevice,
                                     pszInternalName, 141> {
public:
    COMDigitalDetectorProperty() { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
    ~COMDigitalDetectorProperty() override { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
};
