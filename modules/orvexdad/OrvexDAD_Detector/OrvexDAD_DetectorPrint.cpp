/*
 * Builds the printed method table of a detector channel from the pool method and the two device
 * configurations. PreparePrinting runs first: it checks the channel record and both method parts,
 * makes the table, then adds the title, the settings and a spacer in page order. The title text
 * and the setting rows come from the derived print through GetTitleId and AddSettings, so another
 * subdevice kind can reuse the same checks.
 */
#include "OrvexDAD_DetectorPrint.h"

#include <utility>

#include "ModuleText.h"
#include "OrvexDADCommonDetectorMethod.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_DetectorMethodChanges.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "kvobase.h"
#include "orvexdad_print_ids.h"

namespace {

// The arguments go on to a printf-style Format, so their types must match the format; callers pass
// strings as GetString() pointers.
template <class... A>
CString OrvexDADPrintFormatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

CString OrvexDADPrintLabel(UINT id) { return LoadModuleText(id, L""); }

}  // namespace

COrvexDADRWConfig* COrvexDADMethodPrint::GetOrvexDADRWConfig() const {
    return dynamic_cast<COrvexDADRWConfig*>(GetRWConfig());
}

COrvexDADROConfig* COrvexDADMethodPrint::GetOrvexDADROConfig() const {
    return dynamic_cast<COrvexDADROConfig*>(GetROConfig());
}

bool COrvexDADMethodPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKTablePrint::PreparePrinting(pInfo) || !m_bPrintMethod) return false;
    CSubDeviceRWConfig* channel = GetSubDeviceRWConfig();
    if (!channel) {
        KvoAssertFailed(GetSource(), __LINE__, L"pSubDeviceRWConfig");
        return false;
    }
    CBasePoolMethod* method = GetPrintSource();
    if (!method) return false;
    auto* common = dynamic_cast<COrvexDADCommonDetectorMethod*>(method->GetCommon());
    if (!common) {
        KvoAssertFailed(GetSource(), __LINE__, L"pCommon");
        return false;
    }
    // A null specific part fails the cast in CheckSpecific too, so the dereference for AddSettings
    // below has an object.
    if (!CheckSpecific(method->GetSpecific())) return false;
    if (!MakeTable(GetSource(), __LINE__)) return false;
    const COrvexDADROConfig* ro = GetOrvexDADROConfig();
    const CString serial = ro ? ro->GetSerialNumber() : CString();
    // The title's text resource is itself the format: it must take two strings, channel name
    // first, then serial number.
    AddRow({CPrintGridCell(-1, FORMAT_TITLE,
                           OrvexDADPrintFormatted(OrvexDADPrintLabel(GetTitleId()).GetString(),
                                                  channel->m_strName.GetString(), serial.GetString()))});
    AddSettings(*common, *method->GetSpecific());
    AddSpacer();
    return true;
}

UINT COrvexDAD_DetectorPrint::GetTitleId() const { return IDS_ORVEXDAD_PRN_TITLE; }

void COrvexDAD_DetectorPrint::AddSettings(const COrvexDADCommonDetectorMethod& c, const CSpecificMethod&) {
    const COrvexDADRWConfig* config = GetOrvexDADRWConfig();
    const long channels = config ? config->m_nChannels : 0;
    // The index runs from 0 to 3 and gives the letter: with two channels configured, 1 prints
    // "Wavelength B" with its nm value, while 2 prints "Wavelength C" with dashes.
    auto wavelength = [&](int i) -> std::pair<CString, CString> {
        const CString label = OrvexDADPrintFormatted(L"%s %c", L"Wavelength", static_cast<wchar_t>(L'A' + i));
        if (i >= channels) return {label, CString(L": ----")};
        return {label, OrvexDADPrintFormatted(L": %d nm", int(c.m_nWavelength[i]))};
    };
    // Fills the third pair of the shorter rows, so that each row passes three pairs.
    const std::pair<CString, CString> none{CString(), CString()};
    AddPairs({wavelength(0),
              {OrvexDADPrintLabel(IDS_ORVEXDAD_PRN_SAMPLING_RATE), OrvexDADPrintFormatted(L": %.1lf Hz", c.m_dRate)},
              {OrvexDADPrintLabel(IDS_ORVEXDAD_PRN_START_AUTOZERO), L": " + OrvexDADYesNoText(c.m_nAutozero != 0)}});
    AddPairs({wavelength(1),
              {OrvexDADPrintLabel(IDS_ORVEXDAD_PRN_TIME_CONSTANT), L": " + OrvexDADTimeConstantText(c.m_nTimeConstant)},
              none});
    // The instrument has one half width; the page shows it but cannot change it.
    AddPairs({wavelength(2), {OrvexDADPrintLabel(IDS_ORVEXDAD_PRN_HALF_WIDTH), CString(L": 4")}, none});
    // This is the lamp setting stored in the method, not the lamp's present state.
    AddPairs({wavelength(3),
              {OrvexDADPrintLabel(IDS_ORVEXDAD_PRN_LAMP_STATE), L": " + OrvexDADLampStateText(c.m_nLampState)},
              none});
}

CSDKPrintOEM* CreateOrvexDAD_DetectorPrint() { return new COrvexDAD_DetectorPrint; }
