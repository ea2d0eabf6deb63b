// Long throughput check of the bundled Tavra simulator against bare readers in
// this process: one device at the highest rates (FAST mode, channels and
// spectra of 711 points at 100 Hz), then eight devices at the default method.
// Every reader checks the sequence numbers of the channel and spectrum frames
// and counts what arrived against the instrument's clock; the process's
// resident memory is sampled after a quarter of the run and at its end.
// Exits 1 when a frame was lost or came short, or memory grew; prints each
// scenario's frames, gaps, memory and CPU per second of run.
//
// KVO_THROUGHPUT_SECONDS sets each scenario's length (default 60; the test
// command runs it shorter).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kvo/sim/tcp_endpoint.h"
#include "process_usage.h"
#include "tavra_reader.h"

namespace {

using namespace kvo::bench;
using namespace kvo::sim;
using namespace kvo::sim::tavra;

struct Rates {
    std::uint16_t mode;        // speed mode: 2 FAST
    std::uint16_t channelHz;   // 0: the default configuration's
    std::uint16_t spectrumHz;
    std::uint16_t firstNm, lastNm;
};

bool setUp(Reader& reader, const Rates& rates, Tally& tally) {
    auto config = reader.exchange(kReadConfigPars, {});
    auto spectrum = reader.exchange(kReadSpectrumPars, {});
    auto mode = reader.exchange(kReadModePars, {});
    if (!config || !spectrum || !mode) return false;
    if (rates.channelHz) {
        put16(*mode, 0, rates.mode);
        put16(*config, 16, rates.spectrumHz);
        put16(*config, 18, rates.channelHz);
        put16(*config, 22, 10);  // a time constant the fast mode allows
        put16(*spectrum, 0, rates.firstNm);
        put16(*spectrum, 2, rates.lastNm);
        if (!reader.exchange(kWriteModePars, *mode) || !reader.exchange(kWriteConfigPars, *config) ||
            !reader.exchange(kWriteSpectrumPars, *spectrum))
            return false;
    }
    tally.spectrumHz = get16(*config, 16);
    tally.channelHz = get16(*config, 18);
    return reader.exchange(kWriteSubscription, Bytes{1, 1, 1, 0}).has_value();
}

// Runs `devices` simulators with a reader each for `seconds`; true when
// nothing was lost and memory stayed flat.
bool scenario(const char* name, int devices, const Rates& rates, std::chrono::seconds seconds, int firstHost) {
    std::vector<std::unique_ptr<TcpEndpoint>> instruments;
    std::vector<std::unique_ptr<Reader>> readers;
    std::vector<Tally> tallies(static_cast<std::size_t>(devices));
    for (int d = 0; d < devices; ++d) {
        const std::string address = "127.0.5." + std::to_string(firstHost + d);
        instruments.push_back(std::make_unique<TcpEndpoint>(std::make_unique<TavraModel>(), address, 0));
        readers.push_back(std::make_unique<Reader>(address, instruments.back()->port()));
        if (!readers.back()->connected() || !setUp(*readers.back(), rates, tallies[static_cast<std::size_t>(d)])) {
            std::printf("%s: device %d could not be set up\n", name, d + 1);
            return false;
        }
    }
    std::atomic<bool> stop{false};
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    std::vector<std::thread> threads;
    for (int d = 0; d < devices; ++d)
        threads.emplace_back([&, d] { readers[static_cast<std::size_t>(d)]->stream(stop, tallies[static_cast<std::size_t>(d)]); });
    std::this_thread::sleep_for(seconds / 4);
    const double early = residentMiB();
    std::this_thread::sleep_until(start + seconds);
    const double late = residentMiB();
    stop = true;
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuStart;

    bool ok = true;
    std::uint64_t channels = 0, spectra = 0, gaps = 0;
    for (int d = 0; d < devices; ++d) {
        Tally& t = tallies[static_cast<std::size_t>(d)];
        channels += t.channelFrames;
        spectra += t.spectrumFrames;
        gaps += t.gaps;
        // The first frames come a period after the subscription; allow two short per stream.
        const auto expectedChannels = static_cast<std::uint64_t>(elapsed * t.channelHz);
        const auto expectedSpectra = static_cast<std::uint64_t>(elapsed * t.spectrumHz);
        if (t.failed || t.gaps || t.channelFrames + 2 < expectedChannels || t.spectrumFrames + 2 < expectedSpectra) {
            std::printf("%s: device %d: %s%llu channel frames of %llu, %llu spectra of %llu, %llu gaps\n", name, d + 1,
                        t.failed ? (t.why + ", ").c_str() : "", static_cast<unsigned long long>(t.channelFrames),
                        static_cast<unsigned long long>(expectedChannels),
                        static_cast<unsigned long long>(t.spectrumFrames),
                        static_cast<unsigned long long>(expectedSpectra), static_cast<unsigned long long>(t.gaps));
            ok = false;
        }
    }
    // Flat: what the readers and simulators hold does not grow with the run.
    const bool flat = late - early < 4.0;
    ok = ok && flat;
    std::printf("%s: %d device(s), %.1f s: %llu channel frames, %llu spectra, %llu gaps; resident %.1f MiB after a "
                "quarter, %.1f MiB at the end; CPU %.2f %% of a core%s\n",
                name, devices, elapsed, static_cast<unsigned long long>(channels),
                static_cast<unsigned long long>(spectra), static_cast<unsigned long long>(gaps), early, late,
                100.0 * cpu / elapsed, ok ? "" : "  FAILED");
    return ok;
}

}  // namespace

int main() {
    const char* env = std::getenv("KVO_THROUGHPUT_SECONDS");
    const long seconds = env ? std::strtol(env, nullptr, 10) : 60;
    if (seconds < 4 || seconds > 3600) {
        std::fprintf(stderr, "sim_throughput: KVO_THROUGHPUT_SECONDS must be 4 to 3600\n");
        return 2;
    }
    const auto length = std::chrono::seconds(seconds);
    bool ok = scenario("highest rates", 1, Rates{2, 100, 100, 190, 900}, length, 1);
    ok = scenario("default method", 8, Rates{0, 0, 0, 0, 0}, length, 11) && ok;
    return ok ? 0 : 1;
}
