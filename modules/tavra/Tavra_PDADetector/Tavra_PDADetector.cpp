/*
 * Identifies the spectrum subdevice and checks its method. CheckMethod runs the base check first,
 * then holds the spectral block and the spectrum rate against the instrument's capabilities, the
 * rate list of the method's speed mode and the baud rate of a serial line. ChannelRecords names
 * the configuration list that holds this kind's records, and the restart check is handed to the
 * detector's protocol.
 */
#include "Tavra_PDADetector.h"

#include "CtrlApp.h"
#include "DetectorState.h"
#include "PoolMethod.h"
#include "TavraClassIds.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "MethodCheck.h"
#include "TavraMethodValues.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "Tavra_PDADetectorPoolMethod.h"
#include "Tavra_DetectorProtocol.h"
#include "kvobase.h"
#include "subdevices.h"

CTavra_PDADetector::CTavra_PDADetector() = default;
CTavra_PDADetector::~CTavra_PDADetector() = default;

const GUID* CTavra_PDADetector::GetCLSID() const { return &TAVRA_CLSID_PDADETECTOR; }

std::vector<CTavra_PDADetectorRWConfig>& CTavra_PDADetector::ChannelRecords(CTavraRWConfig& config) const {
    return config.m_Tavra_PDADetectorConfig;
}

long CTavra_PDADetector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                     CString& methodErrors) {
    const long base = CPBPDADetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // Any base result but 1 ends the check and is passed on as it is, so the tests below may rely
    // on the base check having run through.
    if (base != 1) return base;
    auto* pool = dynamic_cast<CTavra_PDADetectorPoolMethod*>(method);
    if (!KVO_ASSERT(pool != nullptr)) return 0;
    auto* c = dynamic_cast<CTavraCommonDetectorMethod*>(pool->GetCommon());
    if (!KVO_ASSERT(c != nullptr)) return 0;
    if (!KVO_ASSERT(pool->GetSpecific() != nullptr)) return 0;
    CTavraROConfig* ro = GetROConfig();
    if (!KVO_ASSERT(ro != nullptr)) return 0;
    CTavraRWConfig* rw = GetRWConfig();
    if (!KVO_ASSERT(rw != nullptr)) return 0;

    // A failed test does not return: the later ones still run, and GetResult answers for them
    // together.
    CMethodCheck check(methodErrors);
    const TAVRA_SPECTRUM_PARS& sp = c->m_SpectrumPars;
    const CTavraCapabilities& cap = ro->m_Capabilities;
    // The list depends on the speed mode in the same method, so changing the mode can make an
    // unchanged spectrum rate fail.
    const double* rates = GetTavraRateList(c->GetSpeedMode());
    const WORD spectrumRate = c->m_ConfigPars.wSpectrumRate;
    if (!IsValueInList(spectrumRate, rates))
        check.Fail(IDS_TAVRA_BAD_SPECTRUM_RATE, static_cast<unsigned>(spectrumRate), FormatValueList(rates));

    // A serial line must carry the channel data and the spectra together.
    if (rw->m_nInterface == CTavraRWConfig::INTERFACE_SERIAL) {
        const DWORD needed = GetRequiredBaudRate(&c->m_ConfigPars, &sp);
        // The sign is tested before the cast, since -1 as a DWORD would be 4294967295 and pass as
        // a very fast line. A rate equal to the need fails too: with 19200 needed, 19200 is
        // refused.
        if (ro->m_nBaudRate < 0 || static_cast<DWORD>(ro->m_nBaudRate) <= needed)
            check.Fail(IDS_TAVRA_BAUDRATE_TOO_LOW, static_cast<unsigned>(sp.wStartWL),
                       static_cast<unsigned>(sp.wStopWL), static_cast<unsigned>(spectrumRate),
                       static_cast<unsigned>(ro->m_nBaudRate));
    }
    check.CheckBounds(IDS_TAVRA_BAD_START_WL, sp.wStartWL, cap.WLmin_sam, cap.WLmax_sam);
    check.CheckBounds(IDS_TAVRA_BAD_STOP_WL, sp.wStopWL, cap.WLmin_sam, cap.WLmax_sam);
    // Equal ends are refused as well: 300 to 300 fails, 300 to 301 passes this test.
    if (sp.wStartWL >= sp.wStopWL)
        check.Fail(IDS_TAVRA_START_NOT_BELOW_STOP, static_cast<unsigned>(sp.wStartWL),
                   static_cast<unsigned>(sp.wStopWL));
    check.CheckBounds(IDS_TAVRA_BAD_SAMPLE_BW, L'S', sp.wSampleBW, cap.BWmin, cap.BWmax_sam);
    check.CheckBounds(IDS_TAVRA_BAD_REFERENCE_WL, L'S', sp.wRefWL, cap.WLmin_ref, cap.WLmax_ref);
    check.CheckBounds(IDS_TAVRA_BAD_REFERENCE_BW, L'S', sp.wRefBW, cap.BWmin, cap.BWmax_ref);
    return check.GetResult();
}

long CTavra_PDADetector::CheckInstrumentRestart() { return CTavra_DetectorProtocol(this).CheckRestart(); }
