#include "kvo/station/thermostat_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

#include "KeyNode.h"
#include "kvo/station/bstr.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/run_output.h"
#include "kvo/station/text.h"
#include "run_session.h"

namespace kvo::station {

std::optional<double> methodSetPoint(const CKeyNode& method) {
    double celsius = 0.0;
    if (!method.GetValue(kSetTemperatureKey, &celsius) || !std::isfinite(celsius)) return std::nullopt;
    return celsius;
}

TemperatureSample ThermostatRows::row(double minutes) const {
    TemperatureSample sample;
    sample.minutes = minutes;
    sample.setPoint = m_setPoint;
    return sample;
}

void ThermostatRows::addTemperatures(const double* minutes, const double* celsius, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) m_temperatures.emplace_back(minutes[i], celsius[i]);
}

std::vector<TemperatureSample> ThermostatRows::addReadiness(const double* minutes, const double* flags,
                                                            std::size_t count) {
    std::vector<TemperatureSample> rows;
    for (std::size_t i = 0; i < count; ++i) {
        while (!m_temperatures.empty() && m_temperatures.front().first < minutes[i]) {
            TemperatureSample orphan = row(m_temperatures.front().first);
            orphan.temperature = m_temperatures.front().second;
            rows.push_back(orphan);
            m_temperatures.pop_front();
        }
        TemperatureSample sample = row(minutes[i]);
        sample.ready = flags[i] != 0.0;
        if (!m_temperatures.empty() && m_temperatures.front().first == minutes[i]) {
            sample.temperature = m_temperatures.front().second;
            m_temperatures.pop_front();
        }
        rows.push_back(sample);
    }
    return rows;
}

std::vector<TemperatureSample> ThermostatRows::rest() {
    std::vector<TemperatureSample> rows;
    for (const auto& [minutes, celsius] : m_temperatures) {
        rows.push_back(row(minutes));
        rows.back().temperature = celsius;
    }
    m_temperatures.clear();
    return rows;
}

std::optional<std::string> ReadinessWatch::note(const TemperatureSample& sample) {
    if (!sample.ready) return std::nullopt;
    const bool was = m_ready.value_or(false);
    m_ready = *sample.ready;
    if (was == *sample.ready) return std::nullopt;
    std::string where;
    if (sample.temperature) where += " at " + formatNumber(*sample.temperature) + " \u00B0C";
    if (sample.setPoint) where += " (set point " + formatNumber(*sample.setPoint) + " \u00B0C)";
    const std::string when = " after " + formatNumber(std::round(sample.minutes * 600.0) / 10.0) + " s";
    if (*sample.ready) {
        if (!m_firstReady) m_firstReady = sample.minutes;
        return "the column is ready" + where + when;
    }
    ++m_departures;
    return "the column left the set point's tolerance" + where + when;
}

TemperatureWriter::TemperatureWriter(std::ostream& out, double periodSeconds)
    : m_out(out), m_periodMinutes(periodSeconds / 60.0) {
    writeReadingsHeader(m_out, columns().data(), columns().size());
}

const std::array<std::pair<std::string, std::string>, TemperatureWriter::kColumns>& TemperatureWriter::columns() {
    static const std::array<std::pair<std::string, std::string>, kColumns> names = {{
        {"Set point", "\u00B0C"},
        {"Temperature", "\u00B0C"},
        {"Ready", ""},
    }};
    return names;
}

std::array<double, TemperatureWriter::kColumns> TemperatureWriter::values(const TemperatureSample& sample) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    return {sample.setPoint.value_or(kNone), sample.temperature.value_or(kNone),
            sample.ready ? (*sample.ready ? 1.0 : 0.0) : kNone};
}

void TemperatureWriter::write(const TemperatureSample& sample, std::vector<TemperatureSample>& written) {
    const auto row = values(sample);
    writeReadingsRow(m_out, sample.minutes, row.data(), row.size());
    ++m_rows;
    m_last = sample.minutes;
    m_setPoint = sample.setPoint;
    written.push_back(sample);
}

long long TemperatureWriter::placeOf(double minutes) const {
    // The run's zero stands for a read: a silence from the start is one too.
    // A read belongs to the next place once it is three quarters of a period
    // past the one before: a poll the loaded machine let slip a little is
    // late, not lost, and its catch-up read follows at once.
    return static_cast<long long>(std::floor((minutes - m_last.value_or(0.0)) / m_periodMinutes + 0.25));
}

void TemperatureWriter::fillSilence(double minutes, const TemperatureSample& like,
                                    std::vector<TemperatureSample>& written) {
    if (!(m_periodMinutes > 0.0)) return;
    const double from = m_last.value_or(0.0);
    const long long places = placeOf(minutes) - 1;
    for (long long k = 1; k <= places; ++k) {
        TemperatureSample empty;
        empty.minutes = from + static_cast<double>(k) * m_periodMinutes;
        empty.setPoint = like.setPoint;
        m_missed.add(true);
        write(empty, written);
    }
}

void TemperatureWriter::writeHeld(std::vector<TemperatureSample>& written) {
    if (m_held.empty()) return;
    // The reads that came within the first one's place fill the silence
    // from its end backwards: the first of them was due that many periods
    // earlier.
    const double from = m_last.value_or(0.0);
    const auto first = static_cast<double>(m_heldPlace) - static_cast<double>(m_held.size()) + 1.0;
    fillSilence(from + first * m_periodMinutes, m_held.front(), written);
    for (std::size_t i = 0; i < m_held.size(); ++i) {
        TemperatureSample row = m_held[i];
        if (i + 1 < m_held.size()) row.minutes = from + (first + static_cast<double>(i)) * m_periodMinutes;
        m_missed.add(false);
        write(row, written);
    }
    m_held.clear();
}

std::vector<TemperatureSample> TemperatureWriter::add(const TemperatureSample& sample) {
    std::vector<TemperatureSample> written;
    if (!m_held.empty()) {
        if (placeOf(sample.minutes) <= m_heldPlace) {
            m_held.push_back(sample);
            // Every place of the silence has its read.
            if (static_cast<long long>(m_held.size()) >= m_heldPlace) writeHeld(written);
            return written;
        }
        writeHeld(written);
    }
    TemperatureSample placed = sample;
    if (m_last && placed.minutes < *m_last + kModuleTickMinutes) placed.minutes = *m_last + kModuleTickMinutes;
    if (m_periodMinutes > 0.0 && placeOf(placed.minutes) > 1) {
        // A silence before it: whether the read came late, the next one tells.
        m_held.push_back(placed);
        m_heldPlace = placeOf(placed.minutes);
        return written;
    }
    m_missed.add(false);
    write(placed, written);
    return written;
}

std::vector<TemperatureSample> TemperatureWriter::release() {
    std::vector<TemperatureSample> written;
    writeHeld(written);
    return written;
}

std::vector<TemperatureSample> TemperatureWriter::finish(double endMinutes) {
    std::vector<TemperatureSample> written = release();
    // A run that read nothing has no pace to keep: it got no data.
    if (!m_last || !(m_periodMinutes > 0.0)) return written;
    // Only reads due a whole period before the end are missing: the last
    // one may still be on its way when the run ends.
    const double from = m_last.value_or(0.0);
    const double due = from + std::floor((endMinutes - from) / m_periodMinutes) * m_periodMinutes;
    TemperatureSample like;
    like.setPoint = m_setPoint;
    fillSilence(due, like, written);
    return written;
}

// The run of a thermostat (Acquisition's steps, run_session.h): the
// method's set point sent, the column's temperature and readiness recorded
// from each status read.

namespace run_detail {

namespace {

// A thermostat's status is read every 100 ms: its rows and plot on that grid
// (and a read is that late at most when the station stops watching).
constexpr double kThermostatReadSeconds = 0.1;
// Readings of a thermostat's signals taken in one pass at most.
constexpr long kThermostatReadCapacity = 4096;

}  // namespace

// The column's two signals, the temperature and the ready flag: the module
// keeps one sample of each per status read from here on, timed from now
// (opened again, they drop what they kept and count from then).
void Acquisition::openThermostatSignals() {
    const long channel = master().channels.front().number;
    if (!m_thermostatInfo &&
        (FAILED(master().base->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&m_thermostatInfo))) ||
         !m_thermostatInfo)) {
        m_thermostatInfo = nullptr;
        throw RunFailure("the thermostat offers no information interface: its temperature cannot be read");
    }
    m_temperatureId = m_readyId = -1;
    LONG count = 0;
    if (FAILED(m_thermostatInfo->GetSignalCount(kDevNo, channel, &count))) count = 0;
    for (LONG index = 0; index < count; ++index) {
        LONG id = 0, type = 0;
        SHORT scalable = 0;
        double coefficient = 1.0;
        Bstr name, units;
        if (FAILED(m_thermostatInfo->GetSignalInfo(kDevNo, channel, index, &id, &type, name.out(), units.out(),
                                                   &scalable, &coefficient)))
            continue;
        const std::string text = bstrText(name.get());
        if (text == "Temperature") m_temperatureId = id;
        else if (text == "Ready") m_readyId = id;
    }
    if (m_temperatureId < 0 || m_readyId < 0)
        throw RunFailure("the thermostat gives no column temperature and ready signals");
}

bool Acquisition::readThermostat(bool keep) {
    const long channel = master().channels.front().number;
    std::vector<double> times(static_cast<std::size_t>(kThermostatReadCapacity));
    std::vector<double> values(times.size());
    // The flags first: each flag read finds its temperature among those read after it.
    auto read = [&](long id) {
        LONG count = kThermostatReadCapacity;
        if (FAILED(m_thermostatInfo->GetSignalData(kDevNo, channel, id, &count, times.data(), values.data())))
            return std::size_t{0};
        return static_cast<std::size_t>(std::clamp<LONG>(count, 0, kThermostatReadCapacity));
    };
    std::vector<double> flagTimes, flags;
    for (std::size_t n = read(m_readyId); n; n = n == times.size() ? read(m_readyId) : 0) {
        flagTimes.insert(flagTimes.end(), times.begin(), times.begin() + static_cast<std::ptrdiff_t>(n));
        flags.insert(flags.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (!m_thermostatRows) m_thermostatRows = std::make_unique<ThermostatRows>(m_setPoint);
    for (std::size_t n = read(m_temperatureId); n; n = n == times.size() ? read(m_temperatureId) : 0)
        m_thermostatRows->addTemperatures(times.data(), values.data(), n);
    std::vector<TemperatureSample> rows = m_thermostatRows->addReadiness(flagTimes.data(), flags.data(), flags.size());
    if (m_runEnded)
        for (TemperatureSample& row : m_thermostatRows->rest()) rows.push_back(row);
    if (!keep) {
        // What came before the run start belongs to no run.
        m_thermostatRows.reset();
        return !flags.empty();
    }
    for (const TemperatureSample& row : rows) {
        // Read after the end: no part of the watch.
        if (row.minutes * 60.0 > m_endSeconds - m_zero + kThermostatReadSeconds && m_runEnded) continue;
        if (row.temperature) m_lastTemperature = row.temperature;
        m_recorder->temperatureSample(row);
        if (const auto change = m_readiness.note(row)) stationRecord(*change);
    }
    if (!rows.empty()) m_lastDataSeconds = m_journal.elapsedSeconds();
    return !rows.empty();
}

// No run is started: the station watches the column settle at the method's
// set point, as it does before an injection, for the time it was given. A
// run would make the thermostat busy, and a busy thermostat is never ready.
void Acquisition::runThermostat() {
    const long channel = master().channels.front().number;
    CKeyNode own(L"Method");
    LONG count = -1;
    if (SUCCEEDED(master().base->GetMethod(kDevNo, channel, reinterpret_cast<BYTE*>(&own), &count)))
        m_setPoint = methodSetPoint(own);
    stationRecord(m_setPoint ? "set point " + formatNumber(*m_setPoint) + " \u00B0C"
                             : std::string("the module's method gives no set point: temperature.csv has none"));
    try {
        m_recorder->openTemperature(kThermostatReadSeconds);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    absorbEvents();  // what came before the method
    // The signals' times and the files' count from here.
    openThermostatSignals();
    m_startClock = std::time(nullptr);
    m_zero = stationRecord("watching the column: " + m_profile.name + " " +
                           onTarget(m_options.target, describeTarget()) + ", " + formatNumber(m_options.seconds) + " s");
    m_runStarted = true;
    m_recorder->startRun(m_zero);
    for (;;) {
        const double elapsed = m_journal.elapsedSeconds() - m_zero;
        absorbEvents();
        if (StopSignals::requested()) {
            stopAsked("the thermostat's end and its last readings");
            break;
        }
        if (elapsed >= m_options.seconds) break;
        readThermostat(true);
        noteLinkBack();
        flushFiles(false);
        progress(elapsed, false);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(m_options.seconds - elapsed));
        m_journal.waitForRecords(std::clamp(left, std::chrono::milliseconds(1), kStopCheck));
    }
    const double ranFor = std::min(m_journal.elapsedSeconds() - m_zero, m_options.seconds);
    m_runEnded = true;
    m_endSeconds = m_journal.elapsedSeconds();
    readThermostat(true);
    m_recorder->endTemperature((m_endSeconds - m_zero) / 60.0);
    const std::string after = formatNumber(std::round(ranFor * 10.0) / 10.0);
    if (!m_readiness.firstReadyMinutes()) stationRecord("the column did not become ready in " + after + " s");
    stationRecord(m_stopped ? "end: stopped by " + stoppedBy() + " after " + after + " s" : std::string("end"));
    absorbEvents();
    progress(ranFor, true);
}

}  // namespace run_detail

}  // namespace kvo::station
