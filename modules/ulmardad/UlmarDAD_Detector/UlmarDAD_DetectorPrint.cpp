/*
 * Fills the printed table of one channel's method. PreparePrinting checks the print, the channel's
 * record and the method first, then makes the table and adds its rows from one copy of the
 * method's fields. The record comes from the lent device through PrintedChannel, the title's
 * instrument data from the read-only configuration.
 */
#include "UlmarDAD_DetectorPrint.h"

#include <optional>

#include "Device.h"
#include "ModuleText.h"
#include "SubDevice.h"
#include "UlmarDAD_DetectorMethodLimits.h"
#include "UlmarDAD_DetectorMethodValues.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "kvobase.h"
#include "ulmardad_method_ids.h"

namespace {

// Strings are passed as GetString() pointers, since Format takes plain arguments; the temporaries
// behind them live until the caller's whole expression ends.
template <class... A>
CString UlmarDADPrintFormatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

CString UlmarDADPrintLabel(UINT id) { return LoadModuleText(id, L""); }

}  // namespace

// Searches by kind and channel number rather than by position, so subdevices of other kinds in the
// device's list do not shift the result.
CSubDevice* CUlmarDAD_DetectorPrint::PrintedChannel() const {
    CDevice* device = GetPrintDevice();
    if (!device) return nullptr;
    for (int i = 0; i < device->GetSubDeviceCount(); ++i) {
        CSubDevice* channel = device->GetSubDeviceAt(i);
        if (channel && channel->GetKind() == CSubDevice::KIND_DETECTOR && channel->GetChannelNo() == m_nSubDeviceIndex)
            return channel;
    }
    return nullptr;
}

CSubDeviceRWConfig* CUlmarDAD_DetectorPrint::GetSubDeviceRWConfig() {
    CSubDevice* channel = PrintedChannel();
    return channel ? channel->GetSubDeviceRWConfig() : nullptr;
}

CSubDeviceROConfig* CUlmarDAD_DetectorPrint::GetSubDeviceROConfig() {
    CSubDevice* channel = PrintedChannel();
    return channel ? channel->GetSubDeviceROConfig() : nullptr;
}

bool CUlmarDAD_DetectorPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKTablePrint::PreparePrinting(pInfo) || !m_bPrintMethod) return false;
    // The station lends the device under its lock already; holding the
    // (recursive) lock here keeps the records still for any other lender too
    // while the table copies their values.
    std::optional<CSingleLock> deviceLock;
    // The optional sits at function scope, so the lock taken here lasts until the return; without
    // a device it stays empty.
    if (CDevice* device = GetPrintDevice()) deviceLock.emplace(device->GetLock(), TRUE);
    CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
    if (!record) {
        KvoAssertFailed(kSource, __LINE__, L"pSubDeviceRWConfig");
        return false;
    }
    auto* method = dynamic_cast<CUlmarDAD_DetectorPoolMethod*>(GetPrintSource());
    if (!method) {
        KvoAssertFailed(kSource, __LINE__, L"pMethod");
        return false;
    }
    // Made only after the record and method are found, so those failures leave no table behind;
    // nothing after this line fails.
    if (!MakeTable(kSource, __LINE__)) return false;
    UlmarDADMethodLimits limits;
    const bool known = GetUlmarDADMethodLimits(GetROConfig(), limits);
    const ULMARDAD_METHOD_FIELDS m = method->GetUlmarDADFields();

    // The title's resource text is the format itself and must take three strings in this order:
    // type, channel name, serial number.
    AddRow({CPrintGridCell(-1, FORMAT_TITLE,
                           UlmarDADPrintFormatted(UlmarDADPrintLabel(IDS_ULMARDAD_PRN_TITLE).GetString(),
                                                  limits.typeText.GetString(), record->m_strName.GetString(),
                                                  limits.serialNumber.GetString()))});
    AddPairs({{UlmarDADPrintLabel(IDS_ULMARDAD_PRN_WAVELENGTH), UlmarDADPrintFormatted(L": %.0lf nm", m.Wavelength)},
              {UlmarDADPrintLabel(IDS_ULMARDAD_PRN_TIME_CONSTANT), L": " + UlmarDADTimeConstantText(m.TimeConstant)},
              {UlmarDADPrintLabel(IDS_ULMARDAD_PRN_HALF_WIDTH),
               UlmarDADPrintFormatted(L": %d", static_cast<int>(m.HalfWidth))}});
    // The rate keeps one decimal, so 5 prints as ": 5.0 Hz", while the wavelength above is rounded
    // to whole nanometres.
    AddPairs({{UlmarDADPrintLabel(IDS_ULMARDAD_PRN_SAMPLING_RATE), UlmarDADPrintFormatted(L": %.1lf Hz", m.Rate)},
              {UlmarDADPrintLabel(IDS_ULMARDAD_PRN_LAMP_STATE), L": " + UlmarDADLampStateText(m.LampState)},
              {UlmarDADPrintLabel(IDS_ULMARDAD_PRN_AUTOZERO),
               L": " + UlmarDADPrintLabel(m.Autozero ? IDS_ULMARDAD_YES : IDS_ULMARDAD_NO)}});
    if (known && limits.dChannelFunctions && m_nSubDeviceIndex == kDChannel && m.DFunction != ULMARDAD_DFUNC_D) {
        const std::pair<CString, CString> none{CString(), CString()};
        // The threshold matters to A/B alone, where 1 prints as ": 1.00 mAU"; for other functions
        // an empty pair takes its place and keeps the row at three.
        const std::pair<CString, CString> threshold =
            m.DFunction == ULMARDAD_DFUNC_A_OVER_B
                ? std::pair<CString, CString>{UlmarDADPrintLabel(IDS_ULMARDAD_PRN_THRESHOLD),
                                              UlmarDADPrintFormatted(L": %0.2lf mAU", m.DThreshold)}
                : none;
        AddPairs({{UlmarDADPrintLabel(IDS_ULMARDAD_PRN_D_MATH),
                   UlmarDADPrintFormatted(L": D = %s", UlmarDADDFunctionText(m.DFunction).GetString())},
                  threshold, none});
    }
    return true;
}

CSDKPrintOEM* CreateUlmarDAD_DetectorPrint() { return new CUlmarDAD_DetectorPrint; }
