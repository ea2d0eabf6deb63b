// COMPemra_FRC: the collector subdevice object the station creates for
// CclsPemra_FRC. Every interface operation is the framework's collector
// object's (IFRC over the plain base events, with vial identification
// present but refused); the module adds its identities and the vial check
// that says why a tube is refused. It makes no registry entries of its own
// (the type library's registration carries the module's marks). Any station
// thread may call it.
#pragma once

#include "COMFRC.h"
#include "KvoVakuPemra_h.h"
#include "PemraModuleName.h"
#include "Pemra_FRC.h"

class COMPemra_FRC
    : public COMFRC<COMPemra_FRC, &LIBID_LibVakuPemra, &CLSID_CclsPemra_FRC, &DIID_IFRCEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMPemra_FRC() = default;
    ~COMPemra_FRC() override = default;

    // The Pemra collector names the refused tube; another collector class
    // on the channel would be a factory fault, and the framework's check
    // still answers for it.
    bool CheckSubDeviceVial(CFRCSubDevice* sub, long vial, CString& errors) {
        if (auto* pemra = dynamic_cast<CPemra_FRC*>(sub)) return pemra->CheckVial(vial, errors);
        return COMFRC::CheckSubDeviceVial(sub, vial, errors);
    }
};
