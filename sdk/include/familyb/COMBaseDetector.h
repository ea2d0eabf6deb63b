// The family-B detector layers of the subdevice object: COMBaseDetector
// (the IDetector operations on the channel's CBaseDetectorSubDevice,
// reported under "COMBaseDetector") and COMDigitalDetector (the channel
// detector, which adds nothing), as the family-A layers of the same names
// build them, but on the family-B COMBase: no IVialIdentification, IKvoPrint
// after ISequenceExt. The detector keeps the detector events proxy, so the
// device is handed ICOMDetectorEvents and the station finds the
// IDetectorEvents point first, then IErrors.
//
// A family-B detector module's class derives from COMDigitalDetector; ATL's
// CComObject makes it creatable. Called on the station's threads
// (multi-threaded model).
//
// Template arguments as the family-A COMDigitalDetector's.
#pragma once

#include "../COMBaseDetector.h"
#include "familyb/COMBase.h"

namespace kvo::sdk::familyb {

template <class Itf, class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName,
          int N>
class COMBaseDetector
    : public COMPBBaseDetector<Itf, T, plibid, pclsid, pdiid, pszInternalName, N, CBaseDetectorSubDevice,
                               kszBaseDetectorSource,
                               COMBase<Itf, COMDetectorEventsProxy<T, DetectorEventsSinkOf<Itf>, pdiid>, pdiid, T,
                                       pclsid>> {};

template <class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName>
class COMDigitalDetector : public COMBaseDetector<IDetector, T, plibid, pclsid, pdiid, pszInternalName, 113> {
public:
    COMDigitalDetector() = default;
    ~COMDigitalDetector() = default;
};

}  // namespace kvo::sdk::familyb
