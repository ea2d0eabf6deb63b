/*
 * Runs a thermostat channel: it holds the set temperature, reads the measured one from the state
 * object and buffers two signals, temperature and readiness. PrepareSignals closes and clears the
 * buffers, GetSignalInfo opens them and starts their clock, RecordStatus adds samples and
 * GetSignalData takes them out. Until GetSignalInfo has been called, RecordStatus stores nothing.
 * The buffers, the open flag and the start tick are shared under m_SignalLock.
 */
#include "ThermostatSubDevice.h"

#include <algorithm>
#include <cmath>

#include "State.h"

namespace {
constexpr double kZeroCelsius = 273.15;
}  // namespace

CThermostatProtocol::CThermostatProtocol(CSubDevice* subDevice) : CKindProtocolBase(subDevice) {}
CThermostatProtocol::~CThermostatProtocol() = default;

CThermostatSubDevice::CThermostatSubDevice() = default;
CThermostatSubDevice::~CThermostatSubDevice() = default;

void CThermostatSubDevice::GetType(CString& text) {
    if (!text.LoadString(135)) text = L"Thermostat";
}

bool CThermostatSubDevice::SetTemperature(double celsius) {
    // NaN and infinity are refused before anything is stored, so the previous set temperature
    // stays.
    if (!std::isfinite(celsius)) return false;
    m_dSetTemperature.store(celsius);
    NotifyStateChanged();
    return true;
}

bool CThermostatSubDevice::GetColumnTemperature(double* kelvin) const {
    // The cast gives null both for no state and for a state without thermostat values. A null
    // kelvin is allowed and just asks whether a valid temperature exists.
    auto* values = dynamic_cast<IThermostatStateValues*>(m_pState);
    if (!values || !values->IsTemperatureValid()) return false;
    if (kelvin) *kelvin = values->GetTemperature();
    return true;
}

bool CThermostatSubDevice::ConfirmReady(bool) { return true; }
bool CThermostatSubDevice::RefreshIdentificationInRun(bool) { return true; }

bool CThermostatSubDevice::PrepareSignals() {
    std::lock_guard g(m_SignalLock);
    m_bSignalsOpen = false;
    for (auto& samples : m_Samples) samples.clear();
    return true;
}

long CThermostatSubDevice::GetSignalCount() { return SIGNAL_COUNT; }

bool CThermostatSubDevice::GetSignalInfo(long index, long* signalId, long& signalType, CString& name,
                                         CString& baseUnits, bool& scalable, double* coefToBase) {
    if (index < 0 || index >= SIGNAL_COUNT || !signalId) return false;
    *signalId = index;
    signalType = 0;
    name = index == SIGNAL_TEMPERATURE ? L"Temperature" : L"Ready";
    baseUnits = index == SIGNAL_TEMPERATURE ? L"\u00B0C" : L"";
    scalable = false;
    if (coefToBase) *coefToBase = 1.0;
    std::lock_guard g(m_SignalLock);
    // The first call after PrepareSignals sets the time origin; later calls keep it, so both
    // signals share one time axis.
    if (!m_bSignalsOpen) m_dwSignalsOpenTick = GetTickCount();
    m_bSignalsOpen = true;
    return true;
}

bool CThermostatSubDevice::GetSignalData(long id, long* count, double* time, double* value) {
    if (!count || !time || !value || id < 0 || id >= SIGNAL_COUNT) {
        if (count) *count = 0;
        return false;
    }
    std::lock_guard g(m_SignalLock);
    auto& samples = m_Samples[static_cast<std::size_t>(id)];
    // On entry *count is the room in the caller's arrays, and a negative one counts as 0. Room for
    // 10 with 3 samples waiting gives 3.
    const std::size_t n = std::min<std::size_t>(*count > 0 ? static_cast<std::size_t>(*count) : 0, samples.size());
    for (std::size_t i = 0; i < n; ++i) {
        time[i] = samples[i].first;
        value[i] = samples[i].second;
    }
    // Delivered samples leave the buffer; those that did not fit wait for the next call.
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    *count = static_cast<long>(n);
    return true;
}

void CThermostatSubDevice::RecordStatus() {
    IState* state = GetState();
    if (!state) return;
    double kelvin = 0.0;
    const bool measured = GetColumnTemperature(&kelvin) && std::isfinite(kelvin);
    const bool ready = state->IsReady();
    {
        // The lock is released before the notice below, so a listener may call GetSignalData from
        // within it.
        std::lock_guard g(m_SignalLock);
        if (!m_bSignalsOpen) return;
        // Unsigned difference: right across the 32-bit tick wrap.
        const double at = static_cast<double>(GetTickCount() - m_dwSignalsOpenTick) / 60000.0;
        auto add = [&](int signal, double v) {
            auto& samples = m_Samples[static_cast<std::size_t>(signal)];
            // A full buffer loses its oldest sample, so a station that does not read cannot make
            // it grow without end.
            if (samples.size() >= kMaxSamples) samples.pop_front();
            samples.emplace_back(at, v);
        };
        // A temperature not measured (yet) is no sample; the flag still is.
        // Back from kelvin to the degrees the instrument measured, without
        // the last bits that the round trip through 273.15 adds.
        if (measured) add(SIGNAL_TEMPERATURE, std::round((kelvin - kZeroCelsius) * 1e9) / 1e9);
        add(SIGNAL_READY, ready ? 1.0 : 0.0);
    }
    // One notice a read: the flag has a sample every time.
    NotifySignalData(SIGNAL_READY, 1);
}
