#include "kvo/station/thermostat_run.h"

#include <cmath>
#include <limits>

#include "KeyNode.h"
#include "kvo/station/run_output.h"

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

TemperatureWriter::TemperatureWriter(std::ostream& out) : m_out(out) {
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

void TemperatureWriter::add(const TemperatureSample& sample) {
    const auto row = values(sample);
    writeReadingsRow(m_out, sample.minutes, row.data(), row.size());
    ++m_rows;
}

}  // namespace kvo::station
