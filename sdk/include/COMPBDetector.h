// COMPBDetector: the most-derived framework layer of a channel detector's
// subdevice object (IDetector). It adds nothing to COMPBBaseDetector; the
// module's class derives from it and ATL's CComObject makes it creatable.
#pragma once

#include "COMPBBaseDetector.h"

template <class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName>
class COMPBDetector : public COMPBBaseDetector<IDetector, T, plibid, pclsid, pdiid, pszInternalName, 113> {
public:
    COMPBDetector() = default;
    ~COMPBDetector() = default;
};
