#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

#include "ControlCodes.h"
#include "kvo/station/bstr.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/text.h"
#include "run_session.h"

namespace kvo::station::run_detail {

namespace {

// Reads per channel and pass: bounds a pass even if a module kept answering.
constexpr int kMaxReadsPerPass = 4096;
// Samples held before a channel's start mark: a module that marks no start
// has its samples taken as the run's once this many came.
constexpr std::size_t kMaxHeldSamples = 4096;
// The same for spectra: about ten seconds of a 5 Hz stream.
constexpr std::size_t kMaxHeldSpectra = 64;
// How long the run's end waits for samples measured before it that are
// still on their way (a block asked for again after a lost reply, a loaded
// host, an instrument's clock a little slower than the host's), beyond a
// few of the channel's periods.
constexpr double kEndGraceSeconds = 1.5;
constexpr double kEndGracePeriods = 3.0;

}  // namespace

bool Acquisition::leadingSilenceFull(const Channel& channel, std::size_t given) const {
    if (channel.valueSeen || !(channel.rate > 0.0)) return false;
    // The places measured to their end by now: a module can know only those lost.
    const double since = std::max(0.0, m_journal.elapsedSeconds() - m_zero);
    return static_cast<double>(given) >= std::floor(since * channel.rate);
}

bool Acquisition::fullToRunEnd(const Channel& channel, std::size_t given) const {
    // A stream that gives places faster than the time (its clock ahead, an
    // instrument sending more than its rate's points, the last pass reading
    // what was measured after the end) has them at the run's end already.
    const double length = m_runLength >= 0.0 ? m_runLength : m_options.seconds;
    return channel.rate > 0.0 && given >= placesInRun(channel.rate, length);
}

void Acquisition::openDataFiles() {
    std::vector<RecordedColumn> columns;
    double period = 0.0, spectraPeriod = 0.0;
    bool spectral = false;
    std::string spectraUnit;
    for (SubdeviceObject& object : m_objects)
        for (Channel& channel : object.channels) {
            // The rates of the method the instrument now runs: the method file
            // may set another rate than the one the channels had before it.
            double rate = 0.0;
            const HRESULT rated = object.detector ? object.detector->GetRate(kDevNo, channel.number, &rate)
                                  : object.pda    ? object.pda->GetRate(kDevNo, channel.number, &rate)
                                                  : E_NOTIMPL;
            channel.rate = SUCCEEDED(rated) ? rate : 0.0;
            if (object.detector) {
                if (period <= 0.0 && channel.rate > 0.0) period = 1.0 / channel.rate;
                channel.column = columns.size();
                columns.push_back({channel.name, channel.unit});
            } else if (!spectral) {
                spectral = true;
                spectraPeriod = channel.rate > 0.0 ? 1.0 / channel.rate : 0.0;
                spectraUnit = channel.unit;
            }
        }
    try {
        m_recorder->openData(columns, period, spectral, spectraPeriod, spectraUnit);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
}


// A method transfer may switch the instrument's data streams off, and a new
// speed mode has a detector's lamps switched off and on again: until they
// are back it sends nothing. The files number a run's samples from its
// start, so a run started in that silence would date every sample too early
// by the silence's length. An instrument that streamed before its method,
// or while it went (a frame on its way when the station looked), is waited
// for until it streams again (bounded: one that stays silent starts the run
// as before, and the log says so).
void Acquisition::waitForDataFlow() {
    readAll(false);  // what came before and during the transfer
    if (m_lastDataSeconds < 0.0) return;
    const double since = m_journal.elapsedSeconds();
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    while (!StopSignals::requested()) {
        // Read, not only waited for: a module tells of new data once until
        // the station reads.
        readAll(false);
        if (m_lastDataSeconds > since) return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            stationRecord("no data within " + std::to_string(kConnectWait.count()) +
                          " s of the method; the run starts without waiting further");
            return;
        }
        m_journal.waitForData(std::min(left, kStopCheck));
    }
}

void Acquisition::readDetector(SubdeviceObject& object, Channel& channel, bool keep) {
    for (int i = 0; i < kMaxReadsPerPass; ++i) {
        LONG count = kReadCapacity;
        const HRESULT read = object.detector->GetData(kDevNo, channel.number, m_buffer.data(), &count);
        if (FAILED(read) || count <= 0) return;
        count = std::min<LONG>(count, kReadCapacity);
        // The run marks are no samples: the end mark comes without the link.
        if (std::any_of(m_buffer.begin(), m_buffer.begin() + count, [](double v) { return !std::isnan(v); }))
            m_lastDataSeconds = m_journal.elapsedSeconds();
        if (!keep) continue;
        // A NaN before the first sample is the start mark: what came before
        // it was measured before the injection. A NaN after the run ended is
        // the end mark. A NaN inside the run is a gap and keeps its row, so
        // that the rows after it keep their times.
        for (long k = 0; k < count && !channel.endMarkSeen; ++k) {
            const double v = m_buffer[static_cast<std::size_t>(k)];
            if (!channel.startMarkSeen) {
                if (std::isnan(v)) {
                    channel.startMarkSeen = true;
                    channel.held.clear();
                    continue;
                }
                channel.held.push_back(v);
                if (channel.held.size() < kMaxHeldSamples) continue;
                channel.startMarkSeen = channel.valueSeen = true;
                for (double held : channel.held)
                    if (!fullToRunEnd(channel, m_recorder->samples(channel.column)))
                        m_recorder->sample(channel.column, held);
                channel.held.clear();
                continue;
            }
            if (std::isnan(v) && m_runEnded) {
                channel.endMarkSeen = true;
                break;
            }
            // While the run's end waits for another channel (or for its end
            // mark), a channel that has its places to the end takes no more.
            const std::size_t given = m_recorder->samples(channel.column);
            if (fullToRunEnd(channel, given) || (std::isnan(v) && leadingSilenceFull(channel, given))) continue;
            channel.valueSeen = channel.valueSeen || !std::isnan(v);
            m_recorder->sample(channel.column, v);
        }
    }
}

void Acquisition::readSpectra(SubdeviceObject& object, Channel& channel, bool keep) {
    LONG first = 0, last = 0;
    double step = 0.0;
    if (SUCCEEDED(object.pda->GetSpectrumRange(kDevNo, channel.number, &first, &last, &step)) && step > 0.0 &&
        last >= first) {
        const auto points = static_cast<std::size_t>(std::floor((last - first) / step + 1e-9)) + 1;
        if (points <= static_cast<std::size_t>(kReadCapacity) && points != channel.wavelengths.size()) {
            channel.wavelengths.clear();
            for (std::size_t i = 0; i < points; ++i) channel.wavelengths.push_back(first + step * static_cast<double>(i));
        }
    }
    for (int i = 0; i < kMaxReadsPerPass; ++i) {
        LONG count = kReadCapacity;
        const HRESULT read = object.pda->GetSpectrumData(kDevNo, channel.number, m_buffer.data(), &count);
        if (FAILED(read) || count <= 0) return;
        count = std::min<LONG>(count, kReadCapacity);
        if (!keep || channel.endMarkSeen) continue;
        const bool mark =
            std::all_of(m_buffer.begin(), m_buffer.begin() + count, [](double v) { return std::isnan(v); });
        // As for samples: spectra before the start mark were measured before
        // the injection (a module whose stream runs on through the run start
        // delivers some), and taking them would push every later spectrum one
        // period late and count the mark as a lost spectrum.
        if (!channel.startMarkSeen) {
            if (mark) {
                channel.startMarkSeen = true;
                channel.heldSpectra.clear();
                continue;
            }
            channel.heldSpectra.emplace_back(m_buffer.begin(), m_buffer.begin() + count);
            if (channel.heldSpectra.size() < kMaxHeldSpectra) continue;
            channel.startMarkSeen = channel.valueSeen = true;
            for (const std::vector<double>& held : channel.heldSpectra)
                if (!fullToRunEnd(channel, m_recorder->spectraGiven()))
                    m_recorder->spectrum(held.data(), held.size(), channel.wavelengths);
            channel.heldSpectra.clear();
            continue;
        }
        if (mark && m_runEnded) {
            channel.endMarkSeen = true;
            continue;
        }
        const std::size_t given = m_recorder->spectraGiven();
        if (fullToRunEnd(channel, given) || (mark && leadingSilenceFull(channel, given))) continue;
        channel.valueSeen = channel.valueSeen || !mark;
        m_recorder->spectrum(m_buffer.data(), static_cast<std::size_t>(count), channel.wavelengths);
    }
}

// Asking for the count makes the module forget the signals' ids, and asking
// for each signal's description gives it its id again: from then on the
// module buffers the signal's samples until the station reads them.
void Acquisition::openSignals(const char* fileName) {
    std::vector<std::string> names;
    for (SubdeviceObject& object : m_objects) {
        if (FAILED(object.base->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&object.info))) || !object.info) {
            object.info = nullptr;
            continue;
        }
        for (const Channel& channel : object.channels) {
            LONG count = 0;
            if (FAILED(object.info->GetSignalCount(kDevNo, channel.number, &count))) count = 0;
            // A signal box's file has a column per signal channel, those
            // that record nothing included (their cells stay empty).
            if (m_signalBox && count == 0) names.push_back(channel.name + " " + std::to_string(channel.number + 1));
            for (LONG index = 0; index < count; ++index) {
                LONG id = 0, type = 0;
                SHORT scalable = 0;
                double coefficient = 1.0;
                Bstr name, units;
                if (FAILED(object.info->GetSignalInfo(kDevNo, channel.number, index, &id, &type, name.out(),
                                                      units.out(), &scalable, &coefficient)))
                    continue;
                std::string text = bstrText(name.get());
                if (text.empty()) text = channel.name + " signal " + std::to_string(index + 1);
                object.signals.push_back({channel.number, id, names.size()});
                names.push_back(columnName(text, deliveredUnit(bstrText(units.get()), coefficient)));
            }
        }
    }
    try {
        if (m_signalBox) m_recorder->openInputEdges();
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    if (names.empty()) return;
    try {
        m_recorder->openSignals(names, fileName);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
}

void Acquisition::readSignals(SubdeviceObject& object, bool keep) {
    std::vector<double>& times = m_signalTimes;
    for (const AuxiliarySignal& signal : object.signals)
        for (int i = 0; i < kMaxReadsPerPass; ++i) {
            LONG count = kReadCapacity;
            if (FAILED(object.info->GetSignalData(kDevNo, signal.channel, signal.id, &count, times.data(),
                                                  m_buffer.data())) ||
                count <= 0)
                break;
            count = std::min<LONG>(count, kReadCapacity);
            if (!keep) continue;
            // The module's times count from the run start and stop with its
            // end: what it takes after the end comes at 0 and is no part of
            // the run, nor is a sample at the run's length or beyond.
            const double length = m_runLength >= 0.0 ? m_runLength : m_options.seconds;
            for (LONG k = 0; k < count; ++k) {
                const double minutes = times[static_cast<std::size_t>(k)];
                if ((!m_runEnded || minutes > 0.0) && minutes * 60.0 < length - 1e-6)
                    m_recorder->signalSample(signal.column, minutes, m_buffer[static_cast<std::size_t>(k)]);
            }
        }
}

void Acquisition::readAll(bool keep) {
    for (SubdeviceObject& object : m_objects)
        for (Channel& channel : object.channels) {
            // Every channel is read so that none falls behind; spectra.csv
            // holds the first spectral channel's.
            if (object.detector) readDetector(object, channel, keep);
            else if (object.pda) readSpectra(object, channel, keep && &channel == &object.channels.front());
        }
    for (SubdeviceObject& object : m_objects)
        if (object.info) readSignals(object, keep);
}

// The channels whose places go to a file: every detector channel, and the
// spectral channel that spectra.csv holds (the first one's).
void Acquisition::forEachRecordedChannel(const std::function<void(SubdeviceObject&, Channel&, std::size_t)>& visit) {
    bool spectra = false;
    for (SubdeviceObject& object : m_objects)
        for (Channel& channel : object.channels) {
            if (object.detector) {
                visit(object, channel, m_recorder->samples(channel.column));
            } else if (object.pda && !spectra && m_recorder->spectral()) {
                spectra = true;
                visit(object, channel, m_recorder->spectraGiven());
            }
        }
}

void Acquisition::awaitRunEndPlaces(double ranFor) {
    if (m_stopped || m_signalBox || sampleRows() == 0) return;
    double slowest = 0.0;
    auto shortOf = [&] {
        bool behind = false;
        forEachRecordedChannel([&](SubdeviceObject&, Channel& channel, std::size_t given) {
            if (given >= placesInRun(channel.rate, ranFor)) return;
            behind = true;
            slowest = std::max(slowest, 1.0 / channel.rate);
        });
        return behind;
    };
    if (!shortOf()) return;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(kEndGraceSeconds + kEndGracePeriods * slowest));
    while (!StopSignals::requested()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) return;
        m_journal.waitForData(std::min(left, kStopCheck));
        readAll(true);
        absorbEvents();
        if (!shortOf()) return;
    }
}

void Acquisition::fillToRunEnd(double ranFor) {
    if (m_stopped || m_signalBox || sampleRows() == 0) return;
    std::string names;
    std::size_t most = 0;
    double seconds = 0.0;
    forEachRecordedChannel([&](SubdeviceObject& object, Channel& channel, std::size_t given) {
        const std::size_t owed = placesInRun(channel.rate, ranFor);
        if (given >= owed) return;
        const double gap = std::numeric_limits<double>::quiet_NaN();
        if (object.detector) {
            for (std::size_t k = given; k < owed; ++k) m_recorder->sample(channel.column, gap);
        } else {
            // A spectrum of missing points alone is a lost one.
            const std::vector<double> lost(std::max<std::size_t>(channel.wavelengths.size(), 1), gap);
            for (std::size_t k = given; k < owed; ++k) m_recorder->spectrum(lost.data(), lost.size(), channel.wavelengths);
        }
        names += (names.empty() ? "" : ", ") + (object.detector ? channel.name : std::string("spectra"));
        // The longest silence, told with its own channel's places.
        const double silent = static_cast<double>(owed - given) / channel.rate;
        if (silent > seconds) seconds = silent, most = owed - given;
    });
    if (names.empty()) return;
    const std::string last = formatNumber(std::round(seconds * 10.0) / 10.0) + " s of the run";
    const std::string places =
        std::to_string(most) + (most == 1 ? " place" : " places") + " to its end written as a gap";
    // An instrument connected again that refuses its method sends lines all
    // along, but not the method's: they are not used.
    if (const double since = m_outages.refusedSince(); since >= 0.0)
        stationRecord(names + ": the instrument refused its method when it was connected again (" +
                      formatMinutes(std::max(0.0, since - m_zero) / 60.0) +
                      " min) and its lines were not used: no sample for the last " + last + "; " + places);
    else
        stationRecord(names + ": no samples came for the last " + last + "; " + places);
}

void Acquisition::acquire() {
    prepareRun();
    if (!m_signalBox) waitForDataFlow();
    // What arrived before the injection belongs to no run.
    openSignals();
    readAll(false);
    // A signal box delivers no data stream: signals.csv and events.csv are its files.
    if (!m_signalBox) openDataFiles();
    startTimedRun();
    const double ranFor = runForSeconds(true, [this] { readAll(true); });
    m_runLength = ranFor;
    awaitRunEndPlaces(ranFor);
    endTimedRun();
    readAll(true);
    fillToRunEnd(ranFor);
    recordRunEnd(ranFor);
}

}  // namespace kvo::station::run_detail
