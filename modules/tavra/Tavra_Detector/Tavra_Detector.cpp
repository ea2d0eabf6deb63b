/*
 * Checks methods for one absorbance channel and turns station events into instrument commands.
 * CheckMethod lets the base class judge first, then gathers the method's common part and the
 * configurations, and collects the violated limits in one CMethodCheck that gives the answer. Some
 * limits come from the capability record of the read-only configuration, the others from the
 * constants below. The restart check and the lamp switch-off each work through a protocol object
 * that lives just for that call.
 */
#include "Tavra_Detector.h"

#include "ControlCodes.h"
#include "CtrlApp.h"
#include "TavraClassIds.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "MethodCheck.h"
#include "NearestRate.h"
#include "TavraMethodValues.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "Tavra_DetectorPoolMethod.h"
#include "Tavra_DetectorProtocol.h"
#include "Tavra_DetectorRWConfig.h"
#include "Tavra_DetectorState.h"
#include "Units.h"
#include "kvobase.h"
#include "subdevices.h"

namespace {
// Instrument limits the capability record does not carry.
constexpr unsigned kMaxPreheatTime = 3600;  // s
// Compared with the stored thresholds without scaling; both ends are allowed.
constexpr int kThresholdMin = -100, kThresholdMax = 4000;  // mAU
constexpr double kAnalogOffsetMin = -0.1, kAnalogOffsetMax = 0.5;  // V
constexpr double kFanVoltageMin = 6.0, kFanVoltageMax = 24.0;  // V
constexpr int kFanSpeedMin = 2000, kFanSpeedMax = 10000;  // RPM
constexpr double kIlluminatorMin = 20.0, kIlluminatorMax = 60.0;  // degC
}  // namespace

CTavra_Detector::CTavra_Detector() = default;
CTavra_Detector::~CTavra_Detector() = default;

const GUID* CTavra_Detector::GetCLSID() const { return &TAVRA_CLSID_DETECTOR; }

// Null when there is no state or the state is of another type, so callers have to test the answer.
CTavra_DetectorState* CTavra_Detector::GetTavraState() const { return dynamic_cast<CTavra_DetectorState*>(m_pState); }

// Ties the channel base class to the Detector's own vector. The reference leads into the
// configuration itself, so changes made through it are changes to the configuration.
std::vector<CTavra_DetectorRWConfig>& CTavra_Detector::ChannelRecords(CTavraRWConfig& config) const {
    return config.m_Tavra_DetectorConfig;
}

bool CTavra_Detector::QueryFlag(long code) {
    if (code == 2) return IsMasterSubDevice();
    return CPBDetectorSubDevice::QueryFlag(code);
}

// The protocol only notes the autozero wish for the next status poll.
bool CTavra_Detector::Start(long code) { return StartPreparingRun<CTavra_DetectorProtocol>(code); }

bool CTavra_Detector::OnInstrumentClose() {
    CTavraRWConfig* config = GetRWConfig();
    if (!KVO_ASSERT(config != nullptr)) return false;
    // The base class closes first and its answer is the one returned, so the lamp command that
    // follows cannot alter the result. Without a device, or with m_bStopLamps unset, no lamp
    // command is sent.
    const bool result = CPBDetectorSubDevice::OnInstrumentClose();
    CTavraDevice* device = GetTypedDevice();
    if (config->m_bStopLamps && device) {
        CTavraProtocol protocol(device);
        protocol.SetLamps(0);
    }
    return result;
}

void CTavra_Detector::GetNearestRate(double& rate, long& index) {
    // A rate of zero or less, or a search without a result, leaves both arguments as they were. On
    // success they change together, so `rate` is the table entry at `index`.
    if (!KVO_ASSERT(rate > 0)) return;
    const long best = NearestRateIndex(rate, s_dTavra_DetectorRates);
    if (!KVO_ASSERT(best >= 0)) return;
    index = best;
    rate = s_dTavra_DetectorRates[best];
}

long CTavra_Detector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                  CString& methodErrors) {
    const long base = CPBDetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // The instrument's limits are tested only for a method the base class has accepted with 1; any
    // other answer is passed on unchanged.
    if (base != 1) return base;
    auto* pool = dynamic_cast<CTavra_DetectorPoolMethod*>(method);
    // The lookups from here on run before `check` exists, so a missing part answers 0 without
    // adding a limit message.
    if (!KVO_ASSERT(pool != nullptr)) return 0;
    auto* c = dynamic_cast<CTavraCommonDetectorMethod*>(pool->GetCommon());
    if (!KVO_ASSERT(c != nullptr)) return 0;
    CTavraROConfig* ro = GetROConfig();
    if (!KVO_ASSERT(ro != nullptr)) return 0;
    CTavra_DetectorRWConfig* sdrw = GetChannelRWConfig();
    if (!KVO_ASSERT(sdrw != nullptr)) return 0;

    CMethodCheck check(methodErrors);
    const TAVRA_CONFIG_PARS& cfg = c->m_ConfigPars;
    const CTavraCapabilities& cap = ro->m_Capabilities;
    // Both lists are chosen by the method's speed mode, whereas GetNearestRate searches
    // s_dTavra_DetectorRates whatever the mode is.
    const double* rates = GetTavraRateList(c->GetSpeedMode());
    const double* timeConstants = GetTavraTimeConstantList(c->GetSpeedMode());

    if (!IsValueInList(cfg.wChannelRate, rates))
        check.Fail(IDS_TAVRA_BAD_CHANNEL_RATE, static_cast<unsigned>(cfg.wChannelRate), FormatValueList(rates));
    // The field holds milliseconds and the list holds seconds: a stored 10 stands for 0.01 s,
    // which is also how the message shows it.
    if (!IsMsValueInSecondsList(cfg.wTimeConstant, timeConstants))
        check.Fail(IDS_TAVRA_BAD_TIME_CONSTANT, cfg.wTimeConstant / 1000.0, FormatSecondsList(timeConstants));

    // All eight channel records go to the instrument, used or not.
    for (int i = 0; i < TAVRA_CHANNEL_COUNT; ++i) {
        const TAVRA_CHANNEL_PARS& ch = c->m_ChannelPars[i];
        // Messages name the channel by its letter: index 0 gives A and index 7 gives H.
        const TCHAR letter = static_cast<TCHAR>(L'A' + i);
        check.CheckBounds(IDS_TAVRA_BAD_SAMPLE_WL, letter, ch.wSampleWL, cap.WLmin_sam, cap.WLmax_sam);
        // Sample and reference bandwidths share the lower bound BWmin but have separate upper
        // bounds.
        check.CheckBounds(IDS_TAVRA_BAD_SAMPLE_BW, letter, ch.wSampleBW, cap.BWmin, cap.BWmax_sam);
        check.CheckBounds(IDS_TAVRA_BAD_REFERENCE_WL, letter, ch.wRefWL, cap.WLmin_ref, cap.WLmax_ref);
        check.CheckBounds(IDS_TAVRA_BAD_REFERENCE_BW, letter, ch.wRefBW, cap.BWmin, cap.BWmax_ref);
    }

    // Only LAMP_ON is refused without the second lamp; other settings of m_nSecLamp pass this test
    // on any instrument.
    if (c->m_nSecLamp == CTavraCommonDetectorMethod::LAMP_ON && !cap.IsSecLamp) check.Fail(IDS_TAVRA_NO_W_LAMP_ON);
    if (cfg.wPreheatTime > kMaxPreheatTime)
        check.Fail(IDS_TAVRA_BAD_PREHEAT_TIME, static_cast<unsigned>(cfg.wPreheatTime), 0u, kMaxPreheatTime);
    if ((cfg.nLampPreset == 2 || cfg.nLampPreset == 3) && !cap.IsSecLamp) check.Fail(IDS_TAVRA_NO_W_LAMP_PRESET);

    const struct {
        LPCTSTR name;
        SHORT value;
    } thresholds[] = {{L"S1", cfg.nThresholdS1}, {L"S2", cfg.nThresholdS2}};
    // Each value travels with the name its message shows, so one test serves both and each can
    // fail with a message of its own.
    for (const auto& t : thresholds)
        if (t.value < kThresholdMin || t.value > kThresholdMax)
            check.Fail(IDS_TAVRA_BAD_THRESHOLD, t.name, static_cast<int>(t.value), kThresholdMin, kThresholdMax);

    // Offsets are stored in millivolts, so 500 is 0.5 V, the upper limit. Messages number the
    // outputs from 1: index 0 appears as 1.
    for (int i = 0; i < 4; ++i) {
        const double volts = cfg.AnalogOutput[i].nOffset / 1000.0;
        if (CMethodCheck::IsOutOfRangeDbl(volts, kAnalogOffsetMin, kAnalogOffsetMax))
            check.Fail(IDS_TAVRA_BAD_AO_OFFSET, static_cast<TCHAR>(L'1' + i), volts, kAnalogOffsetMin,
                       kAnalogOffsetMax);
    }

    const double fanVolts = cfg.wFanVoltage / 1000.0;
    if (CMethodCheck::IsOutOfRangeDbl(fanVolts, kFanVoltageMin, kFanVoltageMax))
        check.Fail(IDS_TAVRA_BAD_FAN_VOLTAGE, fanVolts, kFanVoltageMin, kFanVoltageMax);
    if (cfg.wFanSpeed < kFanSpeedMin || cfg.wFanSpeed > kFanSpeedMax)
        check.Fail(IDS_TAVRA_BAD_FAN_SPEED, static_cast<int>(cfg.wFanSpeed), kFanSpeedMin, kFanSpeedMax);

    // The illuminator limits are shown in the user's temperature unit.
    const CUserUnits* units = &sdrw->m_Units;
    // The field holds tenths of a degree Celsius, so 205 is 20.5. The value and both limits go
    // through the same conversion, so they are compared in one unit and the message shows the very
    // numbers that were compared.
    const double temp = KvoConvertToUserUnit(cfg.wIlluminatorTemp / 10.0, KVO_QUANTITY_TEMPERATURE, units);
    const double tempMin = KvoConvertToUserUnit(kIlluminatorMin, KVO_QUANTITY_TEMPERATURE, units);
    const double tempMax = KvoConvertToUserUnit(kIlluminatorMax, KVO_QUANTITY_TEMPERATURE, units);
    if (CMethodCheck::IsOutOfRangeDbl(temp, tempMin, tempMax)) {
        CString unitText;
        KvoUserUnitText(unitText, units, KVO_QUANTITY_TEMPERATURE);
        check.Fail(IDS_TAVRA_BAD_ILLUMINATOR_TEMP, temp, unitText, tempMin, tempMax, unitText);
    }
    return check.GetResult();
}

long CTavra_Detector::CheckInstrumentRestart() { return CTavra_DetectorProtocol(this).CheckRestart(); }

const wchar_t* CTavra_Detector::RunStartStepNotResumed() const {
    // A channel that is not the master names no step, even when its method asks for the autozero.
    // A missing common part counts as no autozero.
    if (!IsMasterSubDevice()) return nullptr;
    const auto* common = GetInstrumentCommon<CTavraCommonDetectorMethod>();
    return common && common->m_bStartAutozero ? L"autozero" : nullptr;
}
