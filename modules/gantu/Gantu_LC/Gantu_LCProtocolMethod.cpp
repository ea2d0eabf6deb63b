// CGantu_LCProtocol, second file: the auxiliary pump's start and the method
// the pump keeps in its own memory (read and write).
#include <algorithm>

#include "CtrlApp.h"
#include "GantuProtocol.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "Gantu_LCMethod.h"
#include "Gantu_LCProtocol.h"
#include "Gantu_LCState.h"
#include "Units.h"
#include "kvobase.h"

using kvo::base::checkAssert;


// Finds the user configuration through the channel's device and holds the device lock just while
// the flag is read. A missing sub-device, device or Gantu configuration counts as no auxiliary
// pump, so callers need no check of their own.
bool CGantu_LCProtocol::UsesAuxiliaryPump() const {
    CSubDevice* sub = GetSubDevice();
    CDevice* device = sub ? sub->GetDevice() : nullptr;
    if (!device) return false;
    CSingleLock lock(device->GetLock(), TRUE);
    const auto* rw = dynamic_cast<const CGantuRWConfig*>(device->GetRWConfig());
    return rw && rw->m_bAuxPump != 0;
}

// Takes the count under the device lock, as UsesAuxiliaryPump does with its flag. The 0 for a
// missing device or configuration fails the "more than three valves" test in WriteMethodToPump, so
// no valve map is written then.
LONG CGantu_LCProtocol::MaxValves() const {
    CSubDevice* sub = GetSubDevice();
    CDevice* device = sub ? sub->GetDevice() : nullptr;
    if (!device) return 0;
    CSingleLock lock(device->GetLock(), TRUE);
    const auto* ro = dynamic_cast<const CGantuROConfig*>(device->GetROConfig());
    return ro ? ro->m_Limits.MaxValves : 0;
}

// The checks run from the method to its specific part to its gradient, and the first one missing
// ends them. `specific` is already set when the gradient turns out to be missing, so callers must
// go by the returned pointer and not by `specific`.
CGantu_LCMethod* CGantu_LCProtocol::MethodParts(CBasePoolMethod* method, CGantu_LCSpecificMethod*& specific) const {
    auto* pool = dynamic_cast<CGantu_LCMethod*>(method);
    if (!checkAssert(pool != nullptr, __FILE__, __LINE__, L"pMethod", nullptr)) return nullptr;
    specific = pool->GetGantuSpecific();
    if (!checkAssert(specific != nullptr, __FILE__, __LINE__, L"pS", nullptr)) return nullptr;
    if (!checkAssert(pool->GetGradient() != nullptr, __FILE__, __LINE__, L"pGradient", nullptr)) return nullptr;
    return pool;
}

// A missing method is reported before the channel's enabled state is looked at; the same check
// also covers a sub-device of the wrong class, because `pool` is null then. An enabled channel
// that is not the master answers true without touching the flows.
bool CGantu_LCProtocol::StartAuxiliaryPump(bool master) {
    auto* lc = dynamic_cast<CLCSubDevice*>(GetSubDevice());
    auto* pool = lc ? dynamic_cast<CGantu_LCMethod*>(lc->GetCurrentMethod()) : nullptr;
    if (!checkAssert(pool != nullptr, __FILE__, __LINE__, L"GetMethod()", nullptr)) return false;
    const CGantu_LCSpecificMethod* s = pool->GetGantuSpecific();
    if (!checkAssert(s != nullptr, __FILE__, __LINE__, L"pS", nullptr)) return false;
    if (!lc->IsEnabled()) return false;
    if (!master) return true;
    const std::vector<CLCSubDevice*> channels = Channels();
    // Each channel gets its percentage of the initial flow: 2.0 ml/min with shares 75 and 25 gives
    // 1.5 and 0.5. The order of Channels() must match the order of m_dAuxSolvent. The flows are
    // set before ApplyFlowAndComposition runs, because it builds the total and the composition
    // from them, and they stay set when it fails.
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i]->SetSetFlow(s->m_dAuxInitFlow * s->m_dAuxSolvent[i] / 100.0);
    return ApplyFlowAndComposition(master);
}

// Works as a chain: `ok` carries the result of the reads so far, and each group is read into
// locals and stored only when its own read succeeded. Nothing is rolled back, so after false the
// method can hold new values from the first groups beside old ones from the rest.
bool CGantu_LCProtocol::ReadMethodFromPump(bool master, CBasePoolMethod* method, long, bool read) {
    CGantu_LCSpecificMethod* s = nullptr;
    if (!MethodParts(method, s)) return false;
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsEnabled()) return false;
    // These cases come after the method and enabled checks, so a missing method or a disabled
    // channel gives false even in demo mode.
    if (!master || IsDemoMode() || !read) return true;

    // Asked once and kept, so that the limits and the auxiliary part below follow the same answer
    // even if the user configuration changes during the reads.
    const bool aux = UsesAuxiliaryPump();
    double low = 0.0, high = 0.0;
    bool ok = ReadPressureLimits(&low, &high);
    // The limits the pump reports belong to one owner: with an auxiliary pump they go into its own
    // two fields and the method's general limits stay as they were, otherwise the reverse.
    if (ok && aux) {
        s->m_dAuxLowPLimit = low;
        s->m_dAuxHighPLimit = high;
    } else if (ok) {
        s->SetPressureLimits(low, high, CPressure::pu_MPa);
    }
    // The auxiliary mode arrives with the pump settings but is the
    // auxiliary pump's: it is taken only once the auxiliary reads are done.
    BYTE auxMode = static_cast<BYTE>(s->m_nAuxPumpMode);
    if (ok) {
        BYTE pressUnit = 0, compensation = 0, solventUse = 0;
        double pulsation = 0.0, solventsLimit = 0.0;
        bool autoClosing = false;
        ok = ReadPumpSettings(&pulsation, &auxMode, &pressUnit, &compensation, &solventUse, &solventsLimit,
                              &autoClosing);
        if (ok) {
            s->m_dMaxPulsation = pulsation;
            s->m_nPressUnit = pressUnit;
            s->m_nCompensation = compensation;
            s->m_nSolventUse = solventUse;
            s->m_dSolventsLimit = solventsLimit;
            s->m_byAutoGrValveClosing = autoClosing ? 1 : 0;
        }
    }
    if (ok) {
        int brightness = 0;
        BYTE beep = 0, keyLock = 0, logLevel = 0, leakage = 0;
        ok = ReadPanelSettings(&brightness, &beep, &keyLock, &logLevel, &leakage);
        if (ok) {
            s->m_nBrightness = brightness;
            s->m_nBeepMode = beep;
            s->m_nRemoteKeyLock = keyLock;
            s->m_nLogLevel = logLevel;
            s->m_nLeakageUse = leakage;
        }
    }
    // Below firmware 2.16 this read succeeds without an exchange and gives the fixed modes, so the
    // method's four I/O fields become 0, 0, 0 and 1 there.
    if (ok) {
        BYTE analog = 0, input1 = 0, input2 = 0, output = 0;
        ok = ReadIoConfig(&analog, &input1, &input2, &output);
        if (ok) {
            s->m_nAIn1Cfg = analog;
            s->m_nDIn1Cfg = input1;
            s->m_nDIn2Cfg = input2;
            s->m_nDOutCfg = output;
        }
    }
    // The firmware is tested outside `ok`: from the valve map's firmware on, the map is read only
    // while the chain holds, but for older pumps the fixed map is filled in even after a failed
    // read, since it needs no exchange.
    if (FirmwareNumber() >= GANTU_FW_VALVE_MAP) {
        if (ok) {
            BYTE count = 0, valves[GANTU_CHANNELS] = {};
            ok = CGantuProtocol(sub->GetDevice()).ReadValveMap(&count, valves);
            if (ok) std::copy(valves, valves + GANTU_CHANNELS, s->m_nValveIndex);
        }
    } else {
        // Before the valve map every channel has its own valve.
        for (int i = 0; i < GANTU_CHANNELS; ++i) s->m_nValveIndex[i] = i;
    }
    // Without an auxiliary pump the method's auxiliary fields are left alone, and the mode that
    // came with the pump settings is dropped.
    if (!aux) return ok;

    // The shares come from the channel's state and not from an exchange, so they are taken even
    // when a read above has failed. Without a state the method keeps its own.
    if (CGantu_LCState* state = GetGantuState()) state->GetShares(s->m_dAuxSolvent, GANTU_CHANNELS);
    if (ok) {
        double flow = 0.0, pressure = 0.0;
        ok = ReadFlow(&flow);
        if (ok) s->m_dAuxInitFlow = flow;
        // A failed flow read skips the pressure read; a failed pressure read leaves the flow just
        // stored in place.
        ok = ok && ReadInitPressure(&pressure);
        if (ok) s->m_dAuxInitPressure = pressure;
    }
    // Stored whatever `ok` says. `auxMode` started as the method's own mode, so when the pump
    // settings could not be read this puts the old value back.
    s->m_nAuxPumpMode = auxMode;
    return ok;
}

// The first three writes are each tried whatever the others give, while the I/O configuration
// waits for all three. If the pressure limits are refused, for example, the pump and panel
// settings are still sent, the I/O configuration is not, the initial pressure and valve map are
// still tried where they apply, and the result is false.
bool CGantu_LCProtocol::WriteMethodToPump(bool master, CBasePoolMethod* method, long, bool send) {
    CGantu_LCSpecificMethod* s = nullptr;
    if (!MethodParts(method, s)) return false;
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsEnabled()) return false;
    if (!master || IsDemoMode()) return true;
    CGantu_LCState* state = GetGantuState();
    if (!checkAssert(state != nullptr, __FILE__, __LINE__, L"pSt", nullptr)) return false;
    // A pump in its program mode takes no settings; leaving it is worth a
    // try even when nothing is to be sent.
    if (state->IsProgramRunning()) SendControl(GANTU_CONTROL_LEAVE_PROGRAM);
    // Reached after the attempt to leave the program mode, whose result is not looked at: with
    // `send` false the answer is true even if the pump refused.
    if (!send) return true;

    const bool aux = UsesAuxiliaryPump();
    // Limits and mode follow the auxiliary pump flag, and without that pump the mode goes out as 0
    // whatever the method holds. CompareMethodSettings makes the same choices; if the two drift
    // apart, it will report a difference right after a successful write.
    const double low = aux ? s->m_dAuxLowPLimit : s->GetMinPressure();
    const double high = aux ? s->m_dAuxHighPLimit : s->GetMaxPressure();
    const BYTE mode = aux ? static_cast<BYTE>(s->m_nAuxPumpMode) : 0;
    const bool limits = WritePressureLimits(low, high);
    const bool settings =
        WritePumpSettings(s->m_dMaxPulsation, mode, static_cast<BYTE>(s->m_nPressUnit),
                          static_cast<BYTE>(s->m_nCompensation), static_cast<BYTE>(s->m_nSolventUse),
                          s->m_dSolventsLimit, s->m_byAutoGrValveClosing != 0);
    const bool panel = WritePanelSettings(static_cast<int>(s->m_nBrightness), static_cast<BYTE>(s->m_nBeepMode),
                                          static_cast<BYTE>(s->m_nRemoteKeyLock), static_cast<BYTE>(s->m_nLogLevel),
                                          static_cast<BYTE>(s->m_nLeakageUse));
    bool ok = limits && settings && panel;
    ok = ok && WriteIoConfig(static_cast<BYTE>(s->m_nAIn1Cfg), static_cast<BYTE>(s->m_nDIn1Cfg),
                             static_cast<BYTE>(s->m_nDIn2Cfg), static_cast<BYTE>(s->m_nDOutCfg));
    // The write stands to the left of `&& ok` so that it is sent even after an earlier failure,
    // unlike the I/O configuration above; the valve map below follows the same pattern.
    if (mode != CGantu_LCSpecificMethod::AUX_CONSTANT_FLOW) ok = WriteInitPressure(s->m_dAuxInitPressure) && ok;
    if (FirmwareNumber() >= GANTU_FW_VALVE_MAP && MaxValves() > 3) {
        BYTE valves[GANTU_CHANNELS];
        for (int i = 0; i < GANTU_CHANNELS; ++i) valves[i] = static_cast<BYTE>(s->m_nValveIndex[i]);
        ok = CGantuProtocol(sub->GetDevice()).WriteValveMap(valves) && ok;
    }
    return ok;
}

// Goes group by group, from pressure limits to I/O configuration, and returns at the first one
// that differs or cannot be read. It does not test for the master channel, an enabled channel or
// demo mode as the method read and write do, so that is up to the caller. SETTINGS_SAME speaks for
// these four groups, not for the initial pressure or the valve map.
CGantu_LCProtocol::ESettingsOnPump CGantu_LCProtocol::CompareMethodSettings(CBasePoolMethod* method) {
    CGantu_LCSpecificMethod* s = nullptr;
    if (!MethodParts(method, s)) return SETTINGS_UNREAD;
    // The method's values as the pump holds them after the write: each
    // request decoded as its read comes back, so that the rounding and the
    // scale are the wire's on both sides.
    const LONG firmware = FirmwareNumber();
    const bool aux = UsesAuxiliaryPump();
    const GantuBytes limitsSent =
        GantuEncodePressureLimits(aux ? s->m_dAuxLowPLimit : s->GetMinPressure(),
                                  aux ? s->m_dAuxHighPLimit : s->GetMaxPressure());
    double low = 0.0, high = 0.0, lowHeld = 0.0, highHeld = 0.0;
    // The method's own request is decoded first; if that fails, the short circuit leaves the pump
    // unasked. The groups below keep this order.
    if (!GantuDecodePressureLimits(limitsSent.data(), static_cast<int>(limitsSent.size()), low, high) ||
        !ReadPressureLimits(&lowHeld, &highHeld))
        return SETTINGS_UNREAD;
    // Exact comparison of doubles works here because both values have been through the wire
    // format. Comparing the method's unrounded value would show a difference for digits the wire
    // cannot carry.
    if (low != lowHeld || high != highHeld) return SETTINGS_DIFFER;

    const GantuPumpSettings settings{s->m_dMaxPulsation,
                                     static_cast<BYTE>(aux ? s->m_nAuxPumpMode : 0),
                                     static_cast<BYTE>(s->m_nPressUnit),
                                     static_cast<BYTE>(s->m_nCompensation),
                                     static_cast<BYTE>(s->m_nSolventUse),
                                     s->m_dSolventsLimit,
                                     s->m_byAutoGrValveClosing != 0};
    // The firmware number goes into both the encoding and the decoding, so settings that the older
    // form does not carry are compared as that form gives them and not as the method holds them.
    const GantuBytes settingsSent = GantuEncodePumpSettings(firmware, settings);
    GantuPumpSettings sent, held;
    if (!GantuDecodePumpSettings(settingsSent.data(), static_cast<int>(settingsSent.size()), firmware, sent) ||
        !ReadPumpSettings(&held.PulsationLimit, &held.AuxPumpMode, &held.PressureUnit, &held.CompensationMode,
                          &held.SolventLimitUse, &held.SolventLimit, &held.AutoValveClosing))
        return SETTINGS_UNREAD;
    if (sent.PulsationLimit != held.PulsationLimit || sent.AuxPumpMode != held.AuxPumpMode ||
        sent.PressureUnit != held.PressureUnit || sent.CompensationMode != held.CompensationMode ||
        sent.SolventLimitUse != held.SolventLimitUse || sent.SolventLimit != held.SolventLimit ||
        sent.AutoValveClosing != held.AutoValveClosing)
        return SETTINGS_DIFFER;

    const GantuBytes panelSent =
        GantuEncodePanel(static_cast<int>(s->m_nBrightness), static_cast<BYTE>(s->m_nBeepMode),
                         static_cast<BYTE>(s->m_nRemoteKeyLock), static_cast<BYTE>(s->m_nLogLevel),
                         static_cast<BYTE>(s->m_nLeakageUse));
    int brightness = 0, brightnessHeld = 0;
    // The four bytes stand for beep, key lock, log level and leakage use, in that order in both
    // arrays; the comparison goes by position, so the arguments of the decoder and of the read
    // must stay aligned.
    BYTE panel[4] = {}, panelHeld[4] = {};
    if (!GantuDecodePanel(panelSent.data(), static_cast<int>(panelSent.size()), brightness, panel[0], panel[1],
                          panel[2], panel[3]) ||
        !ReadPanelSettings(&brightnessHeld, &panelHeld[0], &panelHeld[1], &panelHeld[2], &panelHeld[3]))
        return SETTINGS_UNREAD;
    if (brightness != brightnessHeld || !std::equal(std::begin(panel), std::end(panel), std::begin(panelHeld)))
        return SETTINGS_DIFFER;

    // Below firmware 2.16 the pump has fixed modes, which no method changes.
    if (firmware < GANTU_FW_IO_CONFIG) return SETTINGS_SAME;
    const GantuBytes ioSent =
        GantuEncodeIoConfig(static_cast<BYTE>(s->m_nAIn1Cfg), static_cast<BYTE>(s->m_nDIn1Cfg),
                            static_cast<BYTE>(s->m_nDIn2Cfg), static_cast<BYTE>(s->m_nDOutCfg));
    BYTE io[4] = {}, ioHeld[4] = {};
    if (!GantuDecodeIoConfig(ioSent.data(), static_cast<int>(ioSent.size()), io[0], io[1], io[2], io[3]) ||
        !ReadIoConfig(&ioHeld[0], &ioHeld[1], &ioHeld[2], &ioHeld[3]))
        return SETTINGS_UNREAD;
    // Every earlier group has matched by now, so the I/O modes alone decide the result.
    return std::equal(std::begin(io), std::end(io), std::begin(ioHeld)) ? SETTINGS_SAME : SETTINGS_DIFFER;
}
