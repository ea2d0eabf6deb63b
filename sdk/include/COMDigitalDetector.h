// COMDigitalDetector: the most-derived framework layer of a digital channel
// detector's subdevice object (IDetector over a CDigitalDetectorSubDevice).
// It adds nothing to COMBaseDetector; the module's class derives from it and
// ATL's CComObject makes it creatable.
#pragma once

#include "COMBaseDetector.h"

template <class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName>
class COMDigitalDetector : public COMBaseDetector<IDetector, T, plibid, pclsid, pdiid, pszInternalName, 113> {
public:
    COMDigitalDetector() = default;
    ~COMDigitalDetector() = default;
};
