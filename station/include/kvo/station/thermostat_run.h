// What `station run` needs of a column thermostat beyond a detector's run:
// the set point a method holds, one row of temperature.csv (set point,
// column temperature, readiness) and the file's writer, the pairing of the
// module's two signals into those rows, and the readiness changes that the
// log and the progress display tell.
//
// Pure helpers and a writer owned by the run; all called on the station's
// main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kvo/station/run_output.h"

class CKeyNode;

namespace kvo::station {

// The key of a thermostat method's set point, in degrees Celsius whatever
// unit the user works in.
inline constexpr const wchar_t* kSetTemperatureKey = L"Temperature";

// The method's set point; empty when it holds none or one that is no number.
std::optional<double> methodSetPoint(const CKeyNode& method);

// One status read of the thermostat at `minutes` of the run.
struct TemperatureSample {
    double minutes = 0.0;
    std::optional<double> setPoint;     // °C, the method's
    std::optional<double> temperature;  // °C; empty while the module has not measured one
    std::optional<bool> ready;
};

// Pairs the thermostat's two signals: each status read gives a ready flag,
// and a temperature of the same time when one was measured. The ready flags
// are to be read before the temperatures: a flag read then always finds its
// temperature among those read after it; a temperature read ahead of its
// flag waits for the next pass.
class ThermostatRows {
public:
    explicit ThermostatRows(std::optional<double> setPoint) : m_setPoint(setPoint) {}
    void addTemperatures(const double* minutes, const double* celsius, std::size_t count);
    // One row per flag, in time order; a temperature older than the flag in
    // hand (its flag was lost) becomes a row of its own.
    std::vector<TemperatureSample> addReadiness(const double* minutes, const double* flags, std::size_t count);
    // What the end of the run leaves: temperatures whose flags never came.
    std::vector<TemperatureSample> rest();

private:
    TemperatureSample row(double minutes) const;

    std::optional<double> m_setPoint;
    std::deque<std::pair<double, double>> m_temperatures;
};

// The readiness changes of a run, as they happen.
class ReadinessWatch {
public:
    // A line for events.log when the sample changes the readiness ("the
    // column is ready ..." or "the column left the set point's tolerance
    // ..."); empty otherwise. The first flag of a run is a change only when
    // it says ready.
    std::optional<std::string> note(const TemperatureSample& sample);
    bool ready() const { return m_ready.value_or(false); }
    // When the column was first ready; empty: never in this run.
    std::optional<double> firstReadyMinutes() const { return m_firstReady; }
    std::size_t departures() const { return m_departures; }

private:
    std::optional<bool> m_ready;
    std::optional<double> m_firstReady;
    std::size_t m_departures = 0;
};

// temperature.csv: "time_min", "Set point [°C]", "Temperature [°C]",
// "Ready" (1 or 0); one row per status read at its own time; an empty
// value is an empty cell. The thermostat is read every `periodSeconds`: a
// read that did not come (a failed poll, an outage) is a row of the set
// point alone at its place, counted as missing, so the file keeps its pace
// through any silence. A read that ends a silence is held until the next
// one tells whether it came late: reads that follow it within its place
// (the module's poll catching up on a busy host) show that it was due
// earlier, and the held reads fill the silence they ended from its end
// backwards (the newest keeps its own time); only the places they leave
// are empty and missing. Rows only go forward in time: the module times
// its reads in whole milliseconds, and a read that falls in the same
// millisecond as the one before (a poll catching up) is written one
// millisecond after it.
class TemperatureWriter {
public:
    static constexpr std::size_t kColumns = 3;
    TemperatureWriter(std::ostream& out, double periodSeconds);
    // The rows written for `sample`: the empty ones of the silence before
    // it, then itself.
    std::vector<TemperatureSample> add(const TemperatureSample& sample);
    // The reads held, then the empty rows of a silence that lasted to
    // `endMinutes`, the run's end.
    std::vector<TemperatureSample> finish(double endMinutes);
    // The reads held, written where they stand (a run that ends without its end).
    std::vector<TemperatureSample> release();
    std::size_t rowsWritten() const { return m_rows; }
    // The reads that did not come, in how many silences.
    const GapTally& missed() const { return m_missed; }
    // The columns after time_min, name and unit, for the plot's legend.
    static const std::array<std::pair<std::string, std::string>, kColumns>& columns();
    // The sample's values in column order (NaN for an empty value).
    static std::array<double, kColumns> values(const TemperatureSample& sample);

private:
    // Empty rows up to a read (or the end) at `minutes`.
    void fillSilence(double minutes, const TemperatureSample& like, std::vector<TemperatureSample>& written);
    void write(const TemperatureSample& sample, std::vector<TemperatureSample>& written);
    // The place of a read at `minutes`, counted in periods from the last row.
    long long placeOf(double minutes) const;
    // The held reads in the places of their silence, the empty ones before them.
    void writeHeld(std::vector<TemperatureSample>& written);

    std::ostream& m_out;
    const double m_periodMinutes;
    std::optional<double> m_last;  // minutes of the last row written
    std::optional<double> m_setPoint;  // the last row's
    // Reads not written yet: the first ended a silence and lies at
    // m_heldPlace, the others came within that place.
    std::vector<TemperatureSample> m_held;
    long long m_heldPlace = 0;
    std::size_t m_rows = 0;
    GapTally m_missed;
};

}  // namespace kvo::station
