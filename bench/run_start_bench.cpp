// How soon a run has its first sample, against the floor of a bare client's
// first channel frame, both against the Tavra simulator at its default method
// in this process. The floor: from the subscription to the first channel
// frame (the instrument sends it one period later). The station: `station
// run` in this process, from the run start line to the first data event after
// it in events.log (--verbose logs each). A method transfer switches the
// instrument's data streams off, so a station that left them off until its
// next status poll started every run that much later. Counter: ratio_vs_bare
// (the floor is registered first).
#include <benchmark/benchmark.h>

#include <objbase.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/commands.h"
#include "tavra_reader.h"

namespace kvo::bench {
// In exchange_bench_wsa.cpp: Winsock started for the life of the process.
void startSockets();
}  // namespace kvo::bench

namespace {

namespace fs = std::filesystem;
using kvo::bench::Clock;
const char* const kAddress = "127.0.5.40";
constexpr std::uint16_t kTavraPort = 10001;  // the module's fixed LAN port

double& bareSeconds() {
    static double value = 0;
    return value;
}

// Sockets and COM for the life of the process, as the station program starts them.
void startStationOnce() {
    static const bool started = [] {
        kvo::bench::startSockets();
        return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }();
    (void)started;
}

// Minutes of a line's time cell; nullopt for a cell that is not a number
// (the log writes "?" for a time it could not format).
std::optional<double> lineMinutes(const std::string& cell) {
    double minutes = 0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), minutes);
    if (ec != std::errc() || end != cell.data() + cell.size()) return std::nullopt;
    return minutes;
}

// Seconds from the run start line to the first data line after it; NaN when
// none. Lines without a usable time are skipped.
double firstDataAfterStart(const fs::path& eventsLog) {
    std::ifstream in(eventsLog);
    std::string line;
    std::getline(in, line);  // header
    double start = NAN;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() < 3) continue;  // a data line's empty text has no cell
        const std::optional<double> time = lineMinutes(fields[0]);
        if (!time) continue;
        const double minutes = *time;
        if (fields[2] == "run" && fields.size() > 7 && fields[7].rfind("run start:", 0) == 0) start = minutes;
        else if (fields[2] == "data" && !std::isnan(start)) return (minutes - start) * 60.0;
    }
    return NAN;
}

void BM_BareFirstChannelFrame(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        kvo::sim::TcpEndpoint sim(std::make_unique<kvo::sim::TavraModel>(), kAddress, kTavraPort);
        kvo::bench::Reader reader(kAddress, kTavraPort);
        if (!reader.connected()) return state.SkipWithError("no connection to the simulator");
        const auto subscribed = Clock::now();
        if (!reader.exchange(kvo::sim::tavra::kWriteSubscription, kvo::sim::Bytes{1, 1, 1, 0}) ||
            !reader.awaitChannelFrame(subscribed + std::chrono::seconds(5)))
            return state.SkipWithError("no channel frame");
        const double seconds = std::chrono::duration<double>(Clock::now() - subscribed).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    bareSeconds() = total / static_cast<double>(state.iterations());
}

void BM_StationFirstSampleAfterRunStart(benchmark::State& state) {
    startStationOnce();
    const fs::path out = fs::temp_directory_path() / ("kvo-run-start-bench-" + std::to_string(::getpid()));
    double total = 0;
    for (auto _ : state) {
        kvo::sim::TcpEndpoint sim(std::make_unique<kvo::sim::TavraModel>(), kAddress, kTavraPort);
        std::ostringstream o, e;
        const std::vector<std::string> args = {"run",       "tavra",   "--tcp", kAddress, "--seconds", "0.5",
                                               "--verbose", "--force", "--out", out.string()};
        if (kvo::station::runStation(args, o, e) != 0) return state.SkipWithError(("station run: " + e.str()).c_str());
        const double seconds = firstDataAfterStart(out / "events.log");
        if (std::isnan(seconds)) return state.SkipWithError("no data after the run start");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    const double mean = total / static_cast<double>(state.iterations());
    if (bareSeconds() > 0) state.counters["ratio_vs_bare"] = mean / bareSeconds();
}

BENCHMARK(BM_BareFirstChannelFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StationFirstSampleAfterRunStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
