#include "Ulvo_Detector.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "CtrlApp.h"
#include "HiResTimer.h"
#include "MethodCheck.h"
#include "PoolMethod.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoROConfig.h"
#include "UlvoRWConfig.h"
#include "UlvoStatus.h"
#include "UlvoTexts.h"
#include "Units.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Ulvo_DetectorProtocol.h"
#include "Ulvo_DetectorRWConfig.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "Ulvo_DetectorState.h"
#include "kvobase.h"
#include "ulvo_detector.h"
#include "ulvo_texts.h"

namespace {

constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_Detector";
constexpr LPCTSTR kDetectorSource = L"CBaseDetectorSubDevice";

// The station's type and unit of the wavelength signal.
constexpr long kSignalType = 5;

// Instrument limits its hardware record does not carry.
constexpr long kPreheatMin = 0, kPreheatMax = 3600;                 // s
constexpr double kFanVoltageMin = 5.0, kFanVoltageMax = 24.0;       // V
constexpr long kFanSpeedMin = 2000, kFanSpeedMax = 10000;           // RPM
constexpr double kIlluminatorMin = 20.0, kIlluminatorMax = 60.0;    // degrees Celsius
constexpr long kThresholdMin = -100, kThresholdMax = 4000;          // mAU
constexpr long kAOffsetMin = 0, kAOffsetMax = 1000;                 // mV
// The ends of the time-constant choice list.
constexpr double kTimeConstMin = s_dUlvoTimeConstants[0], kTimeConstMax = s_dUlvoTimeConstants[7];  // s
// Older firmware knows only these digital output modes and analog ratios.
constexpr long kOldDOutMax = 7, kOldARatioMax = 5;
constexpr long kDOutLeakage = 8, kDOutFatal = 9, kARatioNone = 6;

enum { LAMP_USE_D2 = 0, LAMP_USE_W = 1, LAMP_USE_BOTH = 2 };

bool IsOutside(long value, long lower, long upper) { return value < lower || value > upper; }
// A real method value outside its limits; NaN and the infinities are never
// inside them (the instrument takes whole numbers of them).
bool IsOutsideDbl(double value, double lower, double upper) {
    return !std::isfinite(value) || CMethodCheck::IsOutOfRangeDbl(value, lower, upper);
}

CString DOutOptionText(long mode) {
    if (mode == kDOutLeakage || mode == kDOutFatal) return LoadUlvoString(IDS_ULVO_DOUT_FIRST + mode);
    return L"?";
}

}  // namespace

CUlvo_Detector::CUlvo_Detector() = default;
CUlvo_Detector::~CUlvo_Detector() = default;

void CUlvo_Detector::Init(CDevice* device) {
    CDigitalDetectorSubDevice::Init(device);
    m_nPollCounter = 0;
    m_nDataStatus = ULVO_DATA_OK;
    m_dLastValue = 0.0;
    m_bAutozeroPending = false;
}

const GUID* CUlvo_Detector::GetCLSID() const { return &ULVO_CLSID_DETECTOR; }

CUlvo_DetectorState* CUlvo_Detector::GetUlvoState() const { return dynamic_cast<CUlvo_DetectorState*>(m_pState); }

CUlvoROConfig* CUlvo_Detector::GetROConfig() const {
    return m_pDevice ? dynamic_cast<CUlvoROConfig*>(m_pDevice->GetROConfig()) : nullptr;
}

CUlvoRWConfig* CUlvo_Detector::GetRWConfig() const {
    return m_pDevice ? dynamic_cast<CUlvoRWConfig*>(m_pDevice->GetRWConfig()) : nullptr;
}

CUlvo_DetectorRWConfig* CUlvo_Detector::GetDetectorRWConfig() const {
    CUlvoRWConfig* config = GetRWConfig();
    const long channel = GetChannelNo();
    if (!config || channel < 0 || static_cast<size_t>(channel) >= config->m_Ulvo_DetectorConfig.size()) return nullptr;
    return &config->m_Ulvo_DetectorConfig[static_cast<size_t>(channel)];
}

CSubDeviceRWConfig* CUlvo_Detector::GetSubDeviceRWConfig() { return GetDetectorRWConfig(); }

CUlvoCommonDetectorMethod* CUlvo_Detector::GetCommonMethod() const {
    return m_pMethod ? dynamic_cast<CUlvoCommonDetectorMethod*>(m_pMethod->GetCommon()) : nullptr;
}

CUlvo_DetectorSpecificMethod* CUlvo_Detector::GetSpecificMethod() const {
    return m_pMethod ? dynamic_cast<CUlvo_DetectorSpecificMethod*>(m_pMethod->GetSpecific()) : nullptr;
}

// ---- run control -------------------------------------------------------------------------------

bool CUlvo_Detector::Start(long code) {
    if (code == CONTROL_INIT_RUN || code == CONTROL_NEXT_INJECTION) {
        CUlvo_DetectorProtocol protocol(this);
        protocol.PrepareRun(IsMasterSubDevice(), m_pMethod);
    }
    return CDigitalDetectorSubDevice::Start(code);
}

bool CUlvo_Detector::OnInstrumentClose() {
    CUlvoRWConfig* config = GetRWConfig();
    if (!config) {
        KvoAssertFailed(kSource, __LINE__, L"pRWConfig!=0");
        return false;
    }
    const bool result = CDigitalDetectorSubDevice::OnInstrumentClose();
    if (config->m_bStopLamps) {
        CUlvo_DetectorProtocol protocol(this);
        protocol.SetLamps(false, false);
    }
    return result;
}

void CUlvo_Detector::OnRunStart() {
    {
        // A sample taken before the start is of no run: not read yet, it
        // would come as the run's first place beside the sample of that place.
        CSingleLock lock(&m_DataLock, TRUE);
        m_dLastSignalPlace = -1.0;
        m_SignalTimes.clear();
        m_SignalValues.clear();
    }
    CUlvo_DetectorProtocol(this).CountPointsDroppedFromRunStart();
    if (CUlvo_DetectorState* state = GetUlvoState()) state->SetDetectorFlag(true);
    CDigitalDetectorSubDevice::OnRunStart();
}

// Every way a run ends stops the wavelength program: a run aborted or
// cancelled must not leave the poll moving the wavelength.
void CUlvo_Detector::EndRun() {
    if (CUlvo_DetectorState* state = GetUlvoState()) state->SetDetectorFlag(false);
    CUlvo_DetectorProtocol protocol(this);
    protocol.TellPointsDroppedInRun();
    protocol.ApplyMethodWavelength(IsMasterSubDevice());
}

void CUlvo_Detector::OnRunEnd() {
    EndRun();
    CDigitalDetectorSubDevice::OnRunEnd();
}

void CUlvo_Detector::OnRunStop() {
    EndRun();
    CDigitalDetectorSubDevice::OnRunStop();
}

void CUlvo_Detector::OnRunAbort() {
    EndRun();
    CDigitalDetectorSubDevice::OnRunAbort();
}

void CUlvo_Detector::OnRunCancel() {
    EndRun();
    CDigitalDetectorSubDevice::OnRunCancel();
}

// ---- method check --------------------------------------------------------------------------------

long CUlvo_Detector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                 CString& methodErrors) {
    const long base = CDigitalDetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    if (base != 1) return base;
    auto* p = dynamic_cast<CUlvo_DetectorPoolMethod*>(method);
    if (!KVO_ASSERT(p != nullptr)) return 0;
    auto* s = dynamic_cast<CUlvo_DetectorSpecificMethod*>(p->GetSpecific());
    if (!KVO_ASSERT(s != nullptr)) return 0;
    auto* c = dynamic_cast<CUlvoCommonDetectorMethod*>(p->GetCommon());
    if (!KVO_ASSERT(c != nullptr)) return 0;
    CUlvoROConfig* pRO = GetROConfig();
    if (!KVO_ASSERT(pRO != nullptr)) return 0;
    CUlvo_DetectorRWConfig* pSDRW = GetDetectorRWConfig();
    if (!KVO_ASSERT(pSDRW != nullptr)) return 0;

    CMethodCheck check(methodErrors);
    // The identification rewrites the read-only configuration on the polling
    // thread: what the checks need is copied under the device's lock.
    CUlvoHWConfig hw;
    LONG firmware = 0;
    {
        std::optional<CSingleLock> lock;
        if (GetDevice()) lock.emplace(GetDevice()->GetLock(), TRUE);
        hw = pRO->m_HWConfig;
        firmware = pRO->GetFWNumber();
    }
    const bool oldFirmware = firmware < CUlvo_DetectorProtocol::kWlChgAutozeroFirmware;

    if (IsOutsideDbl(s->m_dWavelength, hw.MinWL, hw.MaxWL))
        check.Fail(IDS_ULVO_CHECK_WAVELENGTH, s->m_dWavelength, hw.MinWL, hw.MaxWL);
    if (c->m_nPriLamp == CUlvoCommonDetectorMethod::LAMP_ON && !hw.IsD2Lamp) check.Fail(IDS_ULVO_CHECK_D2_ON);
    if (c->m_nSecLamp == CUlvoCommonDetectorMethod::LAMP_ON && !hw.IsWLamp) check.Fail(IDS_ULVO_CHECK_W_ON);
    if (IsOutside(c->m_nLampsPreheatTime, kPreheatMin, kPreheatMax))
        check.Fail(IDS_ULVO_CHECK_PREHEAT, static_cast<int>(c->m_nLampsPreheatTime), static_cast<int>(kPreheatMin),
                   static_cast<int>(kPreheatMax));
    if ((c->m_nLampUse == LAMP_USE_D2 || c->m_nLampUse == LAMP_USE_BOTH) && !hw.IsD2Lamp)
        check.Fail(IDS_ULVO_CHECK_D2_USE);
    if ((c->m_nLampUse == LAMP_USE_W || c->m_nLampUse == LAMP_USE_BOTH) && !hw.IsWLamp)
        check.Fail(IDS_ULVO_CHECK_W_USE);
    if (IsOutsideDbl(c->m_dFanVoltage, kFanVoltageMin, kFanVoltageMax))
        check.Fail(IDS_ULVO_CHECK_FAN_VOLTAGE, c->m_dFanVoltage, kFanVoltageMin, kFanVoltageMax);
    if (IsOutside(c->m_nFanSpeed, kFanSpeedMin, kFanSpeedMax))
        check.Fail(IDS_ULVO_CHECK_FAN_SPEED, static_cast<int>(c->m_nFanSpeed), static_cast<int>(kFanSpeedMin),
                   static_cast<int>(kFanSpeedMax));

    // The illuminator limits are shown and compared in the user's unit.
    const CUserUnits* units = &pSDRW->m_Units;
    const double temp = KvoConvertToUserUnit(c->m_dIlluminatorTemper, KVO_QUANTITY_TEMPERATURE, units);
    const double tempMin = KvoConvertToUserUnit(kIlluminatorMin, KVO_QUANTITY_TEMPERATURE, units);
    const double tempMax = KvoConvertToUserUnit(kIlluminatorMax, KVO_QUANTITY_TEMPERATURE, units);
    if (IsOutsideDbl(temp, tempMin, tempMax)) {
        CString unitText;
        KvoUserUnitText(unitText, units, KVO_QUANTITY_TEMPERATURE);
        check.Fail(IDS_ULVO_CHECK_ILLUMINATOR, temp, unitText, tempMin, tempMax, unitText);
    }

    if (oldFirmware && c->m_bWlChgAutozero) check.Fail(IDS_ULVO_CHECK_WL_AUTOZERO);
    if (oldFirmware && IsOutside(c->m_nDOutCfg, 0, kOldDOutMax))
        check.Fail(IDS_ULVO_CHECK_DOUT, DOutOptionText(c->m_nDOutCfg));
    const struct {
        TCHAR letter;
        long value;
    } thresholds[] = {{L'A', c->m_nThresholdA}, {L'B', c->m_nThresholdB}};
    for (const auto& t : thresholds)
        if (IsOutside(t.value, kThresholdMin, kThresholdMax))
            check.Fail(IDS_ULVO_CHECK_THRESHOLD, t.letter, static_cast<int>(t.value), static_cast<int>(kThresholdMin),
                       static_cast<int>(kThresholdMax));
    if (IsOutside(c->m_nAOffset, kAOffsetMin, kAOffsetMax))
        check.Fail(IDS_ULVO_CHECK_AOFFSET, static_cast<int>(c->m_nAOffset), static_cast<int>(kAOffsetMin),
                   static_cast<int>(kAOffsetMax));
    if (oldFirmware && IsOutside(c->m_nARatio, 0, kOldARatioMax))
        check.Fail(IDS_ULVO_CHECK_ARATIO, CString(c->m_nARatio == kARatioNone ? L"---" : L"?"));
    for (int i = 0; i < c->m_WLTable.GetCount(); ++i) {
        const double nm = c->m_WLTable.GetRow(i).m_dWavelength;
        if (IsOutsideDbl(nm, hw.MinWL, hw.MaxWL)) check.Fail(IDS_ULVO_CHECK_WL_TABLE, i + 1, nm, hw.MinWL, hw.MaxWL);
    }
    // The instrument takes only the rates of its list and the time constant
    // as milliseconds in a word: refused here with the list or the limits,
    // not by the instrument after the transfer (or wrapped on the way). A
    // stored rate is never moved to the nearest one behind the user's back.
    if (!IsUlvoRate(c->m_dRate)) check.Fail(IDS_ULVO_CHECK_RATE, c->m_dRate, UlvoRateListText().GetString());
    if (IsOutsideDbl(c->m_dTimeConst, kTimeConstMin, kTimeConstMax))
        check.Fail(IDS_ULVO_CHECK_TIME_CONST, c->m_dTimeConst, kTimeConstMin, kTimeConstMax);
    return check.GetResult();
}

// ---- detector operations ---------------------------------------------------------------------------

bool CUlvo_Detector::GetRate(double& value) {
    CUlvoCommonDetectorMethod* common = GetCommonMethod();
    if (!common) {
        KvoAssertFailed(kDetectorSource, __LINE__, L"GetCommonMethod()");
        return false;
    }
    value = common->m_dRate;
    if (!(0.0 < value && value < kMaxRate)) KvoAssertFailed(kDetectorSource, __LINE__, L"0.0 < Value && Value < 1e6");
    return true;
}

bool CUlvo_Detector::SetRate(double value) {
    CUlvoCommonDetectorMethod* common = GetCommonMethod();
    if (!common) {
        KvoAssertFailed(kDetectorSource, __LINE__, L"GetCommonMethod()");
        return false;
    }
    // A rate the instrument cannot take is refused rather than stored: the
    // method would go out with a rate of 0 or a truncated NaN.
    if (!std::isfinite(value) || !(value > 0.0)) return false;
    int index = -1;
    if (!FindNearestRate(value, index)) return false;
    if (value != common->m_dRate) {
        m_bMethodChanged = true;
        common->m_dRate = value;
    }
    return true;
}

bool CUlvo_Detector::GetBipolar(short& value) {
    if (!GetSpecificMethod()) {
        KvoAssertFailed(kDetectorSource, __LINE__, L"GetSpecificMethod()");
        return false;
    }
    value = 1;
    return true;
}

bool CUlvo_Detector::SetBipolar(short) {
    if (!GetSpecificMethod()) {
        KvoAssertFailed(kDetectorSource, __LINE__, L"GetSpecificMethod()");
        return false;
    }
    return true;
}

void CUlvo_Detector::GetNearestRate(double& rate, long& index) {
    int nearest = -1;
    if (FindNearestRate(rate, nearest)) index = nearest;
}

bool CUlvo_Detector::GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    CUlvo_DetectorRWConfig* record = GetDetectorRWConfig();
    if (!KVO_ASSERT(record != nullptr)) return false;
    unit = record->m_SignalUnits.m_strBaseUnit;
    axisName = record->m_SignalUnits.m_strAxisName;
    scalable = record->m_SignalUnits.m_bScalable;
    coefToBase = record->m_SignalUnits.m_dCoefToBase;
    return true;
}

// ---- the wavelength signal ---------------------------------------------------------------------------

bool CUlvo_Detector::PrepareSignals() {
    CSingleLock lock(&m_DataLock, TRUE);
    m_nSignalId = -1;
    return true;
}

long CUlvo_Detector::GetSignalCount() { return IsMasterSubDevice() ? 1 : 0; }

bool CUlvo_Detector::GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                                   bool& scalable, double* coefToBase) {
    {
        CSingleLock lock(&m_DataLock, TRUE);
        if (m_nSignalId != -1) return false;
        m_nSignalId = index;
    }
    if (signalId) *signalId = 0;
    signalType = kSignalType;
    name.Format(L"%s %s", LoadUlvoString(IDS_ULVO_SIGNAL_WAVELENGTH).GetString(), GetName().GetString());
    baseUnits = LoadUlvoString(IDS_ULVO_SIGNAL_NM);
    scalable = true;
    if (coefToBase) *coefToBase = 1.0;
    return true;
}

bool CUlvo_Detector::GetSignalData(long id, long* count, double* time, double* value) {
    CSingleLock lock(&m_DataLock, TRUE);
    if (id != m_nSignalId || m_nSignalId == -1 || !count) return false;
    const size_t n = std::min(static_cast<size_t>(std::max(*count, 0L)), m_SignalTimes.size());
    if (n > 0 && (!time || !value)) return false;
    std::copy_n(m_SignalTimes.begin(), n, time ? time : nullptr);
    std::copy_n(m_SignalValues.begin(), n, value ? value : nullptr);
    m_SignalTimes.erase(m_SignalTimes.begin(), m_SignalTimes.begin() + static_cast<long>(n));
    m_SignalValues.erase(m_SignalValues.begin(), m_SignalValues.begin() + static_cast<long>(n));
    *count = static_cast<long>(n);
    return true;
}

void CUlvo_Detector::ClearAuxiliaryData() {
    CSingleLock lock(&m_DataLock, TRUE);
    m_SignalTimes.clear();
    m_SignalValues.clear();
}

bool CUlvo_Detector::AppendData(double value) {
    double minutes = GetRunTime();
    const CUlvoCommonDetectorMethod* common = GetCommonMethod();
    const double rate = common && std::isfinite(common->m_dRate) && common->m_dRate > 0.0 ? common->m_dRate : 0.0;
    CSingleLock lock(&m_DataLock, TRUE);
    if (m_nSignalId == -1) return false;
    // In a run the samples lie on the data's grid: point k of the run is k
    // periods after its start, so a sample takes the place of the period its
    // poll fell in, and the signal joins the data on their times. One sample
    // per place: a second poll within a period adds nothing.
    if (IsAnalysisRunning() && rate > 0.0) {
        const double period = 1.0 / rate;
        const double place = std::floor(minutes * 60.0 / period + 1e-9);
        if (place <= m_dLastSignalPlace) return true;
        m_dLastSignalPlace = place;
        minutes = place * period / 60.0;
    }
    m_SignalTimes.push_back(minutes);
    m_SignalValues.push_back(value);
    FireAuxiliarySignal(m_nSignalId, static_cast<long>(m_SignalValues.size()));
    return true;
}

// ---- a reconnected instrument ------------------------------------------------------------------------

double CUlvo_Detector::NowMs() const { return m_pNowMs ? m_pNowMs() : GetHiResTimeMs(); }

long CUlvo_Detector::CheckInstrumentRestart() {
    const double lastMs = m_dLastDeviceTimeMs.load();
    const int last = m_nLastDeviceTime.load();
    if (IsDemo()) return INSTRUMENT_KEPT_STATE;
    CUlvoStatus status;
    if (lastMs < 0.0 || !CUlvo_DetectorProtocol(this).ReadDecodedStatus(status)) return INSTRUMENT_RESTART_UNKNOWN;
    const long seconds = JudgeInstrumentSeconds({last, lastMs}, {status.m_nDeviceTime, m_dLastDeviceTimeMs.load()});
    // In a run it measures at the rate the method gave it; another rate is
    // the power-on's, whatever its seconds show. Outside a run it may be the
    // operator's, set at the keys: only the seconds tell a restart there.
    const CUlvoCommonDetectorMethod* common = GetCommonMethod();
    const double rate = common && std::isfinite(common->m_dRate) ? common->m_dRate : 0.0;
    const bool otherRate = rate > 0.0 && status.m_nRate > 0 && std::fabs(status.m_nRate - rate) >= 0.5;
    const long measuring = !otherRate            ? INSTRUMENT_KEPT_STATE
                           : IsAnalysisRunning() ? INSTRUMENT_RESTARTED
                                                 : INSTRUMENT_RESTART_UNKNOWN;
    return CombineRestartEvidence({seconds, measuring});
}

const wchar_t* CUlvo_Detector::RunStartStepNotResumed() const {
    if (!IsMasterSubDevice()) return nullptr;
    const auto* common = GetInstrumentCommon<CUlvoCommonDetectorMethod>();
    return common && common->m_bStartAutozero ? L"autozero" : nullptr;
}
