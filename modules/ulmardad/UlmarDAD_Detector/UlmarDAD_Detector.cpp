/*
 * Runs one wavelength channel: it takes in streamed values, prepares the run start, and answers
 * the station's range, rate, bipolar and method check requests. The settings live in the held
 * method, reached through its specific part, its common part or the UlmarDAD field view, and a
 * missing part is reported and refused. The configuration records are looked up in the device by
 * channel number. Instrument commands go through a short-lived CUlmarDAD_DetectorProtocol built on
 * the channel. The last value is atomic, since streaming and reading happen on different threads.
 */
#include "UlmarDAD_Detector.h"

#include <cmath>

#include "CommonDetectorMethod.h"
#include "DetectorSpecificMethod.h"
#include "DetectorUnits.h"
#include "DetectorState.h"
#include "NearestRate.h"
#include "PoolMethod.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADDevice.h"
#include "UlmarDADMethodFields.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDAD_DetectorMethodCheck.h"
#include "UlmarDAD_DetectorProtocol.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"UlmarDAD_Detector\\CUlmarDAD_Detector";
}  // namespace

CUlmarDAD_Detector::CUlmarDAD_Detector() = default;
CUlmarDAD_Detector::~CUlmarDAD_Detector() = default;

const GUID* CUlmarDAD_Detector::GetCLSID() const { return &ULMARDAD_CLSID_DETECTOR; }

// The cast gives null both for no method and for a method of another class, so one test covers
// both. The pointer is a view into the held method and must not outlive it.
IUlmarDADMethodFields* CUlmarDAD_Detector::GetMethodFields() const {
    auto* fields = dynamic_cast<IUlmarDADMethodFields*>(m_pMethod);
    if (!fields) KvoAssertFailed(kSource, __LINE__, L"pMethod");
    return fields;
}

// The lamp observation belongs to the device, so the master channel alone resets it to -1. A
// method without UlmarDAD fields is reported and skips the autozero, but the runtime's step still
// runs.
void CUlmarDAD_Detector::OnRunStart() {
    if (auto* state = dynamic_cast<CDetectorState*>(GetState())) state->SetDetectorFlag(true);
    // A new run: what the last one's polls saw of the lamp is not this one's.
    if (auto* device = dynamic_cast<CUlmarDADDevice*>(m_pDevice); device && IsMasterSubDevice())
        device->SetLampInRun(-1);
    if (const IUlmarDADMethodFields* fields = GetMethodFields(); fields && fields->GetUlmarDADFields().Autozero) {
        CUlmarDAD_DetectorProtocol protocol(this);
        protocol.Autozero();
    }
    CDigitalDetectorSubDevice::OnRunStart();
}

// Snaps the rate to the table in place. Nearness is by ratio, so 7.2 Hz becomes 10 Hz (factor
// 1.39) and not 5 Hz (factor 1.44), although 5 is closer by difference; the index is then 1. A
// caller that needs no index passes null for it.
bool CUlmarDAD_Detector::MatchRate(double* rate, unsigned* index) {
    // Negating the comparison also catches NaN, which a plain test for zero or less would let
    // through to the table lookup.
    if (!rate || !(*rate > 0.0)) {
        KvoAssertFailed(kSource, __LINE__, L"dRate>0");
        return false;
    }
    const long found = NearestRateIndex(*rate, s_dUlmarDADRates);
    *rate = s_dUlmarDADRates[found];
    if (index) *index = static_cast<unsigned>(found);
    return true;
}

long CUlmarDAD_Detector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                     CString& methodErrors) {
    const long base = CDigitalDetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // Any base result other than 1 goes back unchanged, so the module's rules add no messages to a
    // method the runtime has already turned down.
    if (base != 1) return base;
    auto* device = dynamic_cast<CUlmarDADDevice*>(m_pDevice);
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pRO");
        return 0;
    }
    // The device lock is taken before the method's pool lock, which UlmarDADCheckDetectorMethodOf
    // takes inside. Code that needs both must keep this order, or two threads can block each
    // other.
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    return UlmarDADCheckDetectorMethodOf(method, device->GetROConfig(), methodErrors);
}

void CUlmarDAD_Detector::GetNearestRate(double& rate, long& index) {
    unsigned found = 0;
    if (MatchRate(&rate, &found)) index = static_cast<long>(found);
}

// The caller passes its own line number, so the report points at the request that failed and not
// at this helper.
CDetectorSpecificMethod* CUlmarDAD_Detector::SpecificPart(int line) const {
    auto* part = m_pMethod ? dynamic_cast<CDetectorSpecificMethod*>(m_pMethod->GetSpecific()) : nullptr;
    if (!part) KvoAssertFailed(kSource, line, L"GetSpecificMethod()");
    return part;
}

CCommonDetectorMethod* CUlmarDAD_Detector::CommonPart(int line) const {
    auto* part = m_pMethod ? dynamic_cast<CCommonDetectorMethod*>(m_pMethod->GetCommon()) : nullptr;
    if (!part) KvoAssertFailed(kSource, line, L"GetCommonMethod()");
    return part;
}

bool CUlmarDAD_Detector::GetRange(double& value) {
    CDetectorSpecificMethod* specific = SpecificPart(__LINE__);
    if (!specific) return false;
    value = specific->m_dRange;
    return true;
}

bool CUlmarDAD_Detector::SetRange(double value) {
    CDetectorSpecificMethod* specific = SpecificPart(__LINE__);
    if (!specific) return false;
    long index = -1;
    // GetNearestRange overwrites value through its reference, so a request for 100 is stored as
    // 5000. The index stays -1 because there is no list of ranges to point into.
    GetNearestRange(value, index);
    specific->m_dRange = value;
    return true;
}

void CUlmarDAD_Detector::GetNearestRange(double& range, long& index) {
    range = kFixedRange;
    index = -1;
}

bool CUlmarDAD_Detector::GetRate(double& value) {
    CCommonDetectorMethod* common = CommonPart(__LINE__);
    if (!common) return false;
    value = common->m_dRate;
    // An implausible stored rate, NaN included, is reported but still handed out with true; only a
    // missing common part makes the request fail.
    if (!(0.0 < value && value < 1e6)) KvoAssertFailed(kSource, __LINE__, L"0.0 < Value && Value < 1e6");
    return true;
}

bool CUlmarDAD_Detector::SetRate(double value) {
    CCommonDetectorMethod* common = CommonPart(__LINE__);
    if (!common) return false;
    // The match comes before the store, so a rate of 0 or below leaves the method's rate as it
    // was.
    if (!MatchRate(&value, nullptr)) return false;
    common->m_dRate = value;
    return true;
}

bool CUlmarDAD_Detector::GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    const CDetectorUnits units;
    unit = units.m_strBaseUnit;
    axisName = units.m_strAxisName;
    scalable = units.m_bScalable;
    coefToBase = units.m_dCoefToBase;
    return true;
}

namespace {
// Bounds-checked access to a channel's record. The sign is tested before the cast, because a
// negative channel would turn into a huge unsigned index. The result points into the vector and is
// valid only until the vector is resized or replaced.
template <class Record>
Record* RecordOf(std::vector<Record>* records, long channel) {
    if (!records || channel < 0 || static_cast<std::size_t>(channel) >= records->size()) return nullptr;
    return &(*records)[static_cast<std::size_t>(channel)];
}
}  // namespace

CSubDeviceRWConfig* CUlmarDAD_Detector::GetSubDeviceRWConfig() {
    auto* device = dynamic_cast<CUlmarDADDevice*>(GetDevice());
    CUlmarDADRWConfig* config = device ? device->GetRWConfig() : nullptr;
    return RecordOf(config ? &config->m_UlmarDAD_DetectorConfig : nullptr, GetChannelNo());
}

CSubDeviceROConfig* CUlmarDAD_Detector::GetSubDeviceROConfig() {
    auto* device = dynamic_cast<CUlmarDADDevice*>(GetDevice());
    CUlmarDADROConfig* config = device ? device->GetROConfig() : nullptr;
    return RecordOf(config ? &config->m_UlmarDAD_DetectorConfig : nullptr, GetChannelNo());
}

// The specific part is fetched only to confirm that the method has one; value stays untouched when
// it does not.
bool CUlmarDAD_Detector::GetBipolar(short& value) {
    if (!SpecificPart(__LINE__)) return false;
    value = 1;
    return true;
}

// The instrument's output is always signed; the request changes nothing.
bool CUlmarDAD_Detector::SetBipolar(short) { return SpecificPart(__LINE__) != nullptr; }

// A NaN still goes into the data as a point, which keeps the point count in step with the stream.
// After 1.5 and then NaN, the last value is still 1.5.
void CUlmarDAD_Detector::TakeValue(double value) {
    AddData(1, &value, 1);
    if (!std::isnan(value)) m_dLastValue.store(value);
}

long CUlmarDAD_Detector::CheckInstrumentRestart() { return CUlmarDAD_DetectorProtocol(this).CheckRestart(); }

// Only the master channel answers, so a resumption names the skipped step once and not once per
// channel. The cast here is silent, unlike GetMethodFields: a method without the fields just has
// no step to name. The text is a literal, so nobody frees it.
const wchar_t* CUlmarDAD_Detector::RunStartStepNotResumed() const {
    if (!IsMasterSubDevice()) return nullptr;
    const auto* fields = dynamic_cast<const IUlmarDADMethodFields*>(GetInstrumentMethod());
    return fields && fields->GetUlmarDADFields().Autozero ? L"autozero" : nullptr;
}
