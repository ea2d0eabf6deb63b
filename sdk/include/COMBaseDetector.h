// COMBaseDetector: the detector kind interface of a later detector module's
// subdevice object, whose channels are CBaseDetectorSubDevice classes. Every
// IDetector operation is the point-buffer detector's, made on the channel's
// CBaseDetectorSubDevice and reported under "COMBaseDetector".
//
// These objects offer no vial identification: their interface map is the
// framework's without IVialIdentification, so that QueryInterface for it
// answers E_NOINTERFACE (the station then never asks such a channel for a
// vial).
//
// Template arguments as COMPBBaseDetector's.
#pragma once

#include "COMPBBaseDetector.h"

inline constexpr TCHAR kszBaseDetectorSource[] = L"COMBaseDetector";

template <class Itf, class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName,
          int N>
class COMBaseDetector : public COMPBBaseDetector<Itf, T, plibid, pclsid, pdiid, pszInternalName, N,
                                                 CBaseDetectorSubDevice, kszBaseDetectorSource> {
public:
    using BaseInterfaces = COMPBBaseDetector<Itf, T, plibid, pclsid, pdiid, pszInternalName, N,
                                             CBaseDetectorSubDevice, kszBaseDetectorSource>;

    COMBaseDetector() = default;
    ~COMBaseDetector() = default;

    BEGIN_COM_MAP(COMBaseDetector)
    COM_INTERFACE_ENTRY_IID(kvo::com::uuid_of<Itf>(), Itf)
    COM_INTERFACE_ENTRY_IID(IID_IKvoBase, Itf)
    COM_INTERFACE_ENTRY_IID(IID_IKvoPrint, IKvoPrint)
    COM_INTERFACE_ENTRY_IID(IID_IConnectionPointContainer, IConnectionPointContainerImpl<T>)
    COM_INTERFACE_ENTRY_IID(IID_IDigIO, IDigIO)
    COM_INTERFACE_ENTRY_IID(IID_IInfo, IInfo)
    COM_INTERFACE_ENTRY_IID(IID_ISequenceExt, ISequenceExt)
    END_COM_MAP()
};
