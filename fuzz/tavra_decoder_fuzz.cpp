// The Tavra payload decoders get whatever the instrument (or anything on its
// address) sends. One source, five targets: TAVRA_DECODER picks the decoder
// (1 status, 2 channel data, 3 spectrum, 4 identification, 5 capabilities).
//
// For any payload the decoder reads nothing past its length (the copy below
// has exactly that size), accepts exactly the payloads long enough for its
// record, makes a record no bigger than the payload can carry, and takes
// far less than the fuzzer's time-out per input: a decoder that turned
// quadratic, or allocated by a count the instrument names, fails here.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "TavraFrames.h"
#include "input_time_limit.h"

#ifndef TAVRA_DECODER
#error "TAVRA_DECODER selects the decoder"
#endif

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

// Each input decodes in microseconds; this is the bound an input must keep
// even under the sanitizers, far below libFuzzer's 10 s (input_time_limit.h
// says how it is counted and why an input over it runs once more).
constexpr std::chrono::milliseconds kInputBudget{100};

WORD WordOf(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD DWordOf(const BYTE* p) { return WordOf(p) | static_cast<DWORD>(WordOf(p + 2)) << 16; }

// The sample a pattern must give, worked out apart from the decoder.
void CheckSample(const TAVRA_SAMPLE& s, DWORD raw, double scale) {
    const bool code = (raw >> 23 & 0xFF) == 0xFF;
    if (s.Measured == code) fail();
    if (code && s.Error != static_cast<LONG>(raw & 0xFFFF)) fail();
    if (!code && (s.Error != 0 || !std::isfinite(s.Value))) fail();
    if (!code) {
        float f;
        std::memcpy(&f, &raw, sizeof f);
        // Unscaled, the float itself; scaled by a power of ten, a value that
        // reads back to the float the instrument sent.
        const double product = static_cast<double>(f) * scale;
        if (s.Value != product && (scale == 1.0 || static_cast<float>(s.Value / scale) != f)) fail();
    }
}

void CheckStatus(const std::vector<BYTE>& p) {
    const auto frame = DecodeStatusFrame(p.data(), static_cast<int>(p.size()));
    if (frame.has_value() != (p.size() >= TAVRA_STATUS_MIN_PAYLOAD)) fail();
    if (!frame) return;
    if (std::memcmp(frame->Header, p.data(), TAVRA_STATUS_HEADER_SIZE) != 0) fail();
    if (frame->HasPage != (p[0] < TAVRA_STATUS_PAGES)) fail();
}

void CheckChannels(const std::vector<BYTE>& p) {
    const auto frame = DecodeChannelDataFrame(p.data(), static_cast<int>(p.size()));
    if (frame.has_value() != (p.size() >= TAVRA_CHANNELS_MIN_PAYLOAD)) fail();
    if (!frame) return;
    if (frame->Sequence != DWordOf(p.data()) || frame->PeriodMs != WordOf(p.data() + 4)) fail();
    for (int k = 0; k < TAVRA_DETECTOR_CHANNELS; ++k) CheckSample(frame->Detector[k], DWordOf(&p[28 + 4 * k]), 1.0);
    for (int j = 0; j < TAVRA_MATH_CHANNELS; ++j) CheckSample(frame->Math[j], DWordOf(&p[60 + 4 * j]), 1.0);
}

void CheckSpectrum(const std::vector<BYTE>& p) {
    const auto frame = DecodeSpectrumFrame(p.data(), static_cast<int>(p.size()));
    if (p.size() < TAVRA_SPECTRUM_MIN_PAYLOAD) {
        if (frame) fail();
        return;
    }
    if (!frame) return;
    const size_t n = frame->Points.size();
    // Never more points than the record holds or the payload carries.
    if (n < 1 || n > TAVRA_MAX_SPECTRUM_POINTS || TAVRA_SPECTRUM_MIN_PAYLOAD + 4 * n > p.size()) fail();
    if (!std::isfinite(frame->StartNm)) fail();
    const double scale = p[6] >= 4 ? 0.001 : 1.0;
    for (size_t i = 0; i < n; ++i) CheckSample(frame->Points[i], DWordOf(&p[16 + 4 * i]), scale);
}

void CheckIdentification(const std::vector<BYTE>& p) {
    const auto id = DecodeIdentificationFrame(p.data(), static_cast<int>(p.size()));
    const bool family = p.size() >= TAVRA_IDENT_SIZE && std::memcmp(p.data(), "Pelko", 5) == 0;
    if (id.has_value() != family) fail();
    if (!id) return;
    // Each text stays inside its field.
    if (id->Model.GetLength() > 4 || id->DevName.GetLength() > 16 || id->Serial.GetLength() > 8) fail();
    if (id->FirmwareVersion != WordOf(p.data() + 44)) fail();
}

void CheckCapabilities(const std::vector<BYTE>& p) {
    CTavraCapabilities base;
    base.CritErrorLevel = -1;
    const auto c = DecodeCapabilitiesFrame(p.data(), static_cast<int>(p.size()), base);
    if (c.has_value() != (p.size() >= TAVRA_CAPABILITIES_SIZE)) fail();
    if (!c) return;
    if (c->WLmin_sam_c != WordOf(p.data()) || c->PXmax != WordOf(p.data() + 30)) fail();
    if (c->IsCommModule != (p[64] != 0) || c->SampleRateRange != p[69] || c->CritErrorLevel != 52) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The frame layer bounds a payload to TAVRA_MAX_PAYLOAD; a little more
    // shows that a decoder needs no such bound of its own.
    if (size > 16384) return 0;
    const std::vector<BYTE> payload(data, data + size);
    kvo::fuzz::WithinTimeBudget(kInputBudget, [&] {
        switch (TAVRA_DECODER) {
            case 1: CheckStatus(payload); break;
            case 2: CheckChannels(payload); break;
            case 3: CheckSpectrum(payload); break;
            case 4: CheckIdentification(payload); break;
            case 5: CheckCapabilities(payload); break;
            default: fail();
        }
    });
    return 0;
}
