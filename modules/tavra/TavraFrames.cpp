/*
 * Turns raw payload bytes into typed records, one decoder for each type of frame. Each frame
 * decoder checks the pointer and the length before it reads at fixed offsets, and answers nullopt
 * instead of a partly filled record. Channel and spectrum values all pass through
 * DecodeTavraSample, which separates measured numbers from error codes. The decoders share no
 * state and take no lock, so storing the result in the device record is left to the caller.
 */
#include "TavraFrames.h"

#include <cmath>
#include <cstring>

#include "TavraBytes.h"
#include "Units.h"

using namespace tavra_bytes;

TAVRA_SAMPLE DecodeTavraSample(DWORD raw, double scale) {
    TAVRA_SAMPLE sample;
    // An exponent with all bits set is an infinity or NaN in IEEE 754, never a finite number, so
    // such a word carries an error code in its low 16 bits: 0x7F800005 gives Error 5. The scale is
    // not applied to it.
    if ((raw & 0x7F800000u) == 0x7F800000u) {
        sample.Error = static_cast<LONG>(raw & 0xFFFF);
        return sample;
    }
    float value;
    std::memcpy(&value, &raw, sizeof value);
    sample.Measured = true;
    sample.Value = KvoScaledFloat(value, scale);
    return sample;
}

std::optional<TAVRA_STATUS_FRAME> DecodeStatusFrame(const BYTE* payload, int length) {
    if (!payload || length < TAVRA_STATUS_MIN_PAYLOAD) return std::nullopt;
    TAVRA_STATUS_FRAME frame;
    std::memcpy(frame.Header, payload, TAVRA_STATUS_HEADER_SIZE);
    // Byte 0 is the page number. From TAVRA_STATUS_PAGES upwards the frame is still returned, but
    // with its header only, so check HasPage before using Page.
    frame.HasPage = payload[0] < TAVRA_STATUS_PAGES;
    if (frame.HasPage) std::memcpy(frame.Page, payload + TAVRA_STATUS_HEADER_SIZE, TAVRA_STATUS_PAGE_SIZE);
    return frame;
}

std::optional<TAVRA_CHANNEL_FRAME> DecodeChannelDataFrame(const BYTE* payload, int length) {
    if (!payload || length < TAVRA_CHANNELS_MIN_PAYLOAD) return std::nullopt;
    TAVRA_CHANNEL_FRAME frame;
    frame.Sequence = DWordAt(payload);
    frame.PeriodMs = WordAt(payload + 4);
    // With eight channels the wavelengths fill bytes 8 to 23 and the values bytes 28 to 59; the
    // math functions start at 24 and the math values at 60.
    for (int i = 0; i < TAVRA_DETECTOR_CHANNELS; ++i) {
        frame.DetectorWL[i] = WordAt(payload + 8 + 2 * i);
        frame.Detector[i] = DecodeTavraSample(DWordAt(payload + 28 + 4 * i), 1.0);
    }
    for (int j = 0; j < TAVRA_MATH_CHANNELS; ++j) {
        frame.MathFunction[j] = payload[24 + j];
        frame.Math[j] = DecodeTavraSample(DWordAt(payload + 60 + 4 * j), 1.0);
    }
    return frame;
}

std::optional<TAVRA_SPECTRUM_FRAME> DecodeSpectrumFrame(const BYTE* payload, int length) {
    if (!payload || length < TAVRA_SPECTRUM_MIN_PAYLOAD) return std::nullopt;
    // The point count comes from two floats of the instrument: computed and
    // range-checked in double, so a NaN or a huge span never reaches an
    // integer conversion or the record's arrays.
    const double start = FloatAt(payload + 8);
    // Both ends count: 200 to 400 nm gives 200 + 1 = 201 points, and an end of 400.5 still gives
    // 201.
    const double span = std::trunc(static_cast<double>(FloatAt(payload + 12)) - start) + 1.0;
    // The range test is negated on purpose: comparisons with NaN are false, so a NaN span is
    // rejected too.
    if (!std::isfinite(start) || !(span >= 1.0 && span <= TAVRA_MAX_SPECTRUM_POINTS)) return std::nullopt;
    const int n = static_cast<int>(span);
    // The first length check covered only the fixed part; 201 points need 804 bytes more.
    if (length < TAVRA_SPECTRUM_MIN_PAYLOAD + 4 * n) return std::nullopt;
    TAVRA_SPECTRUM_FRAME frame;
    frame.Sequence = DWordAt(payload);
    frame.PeriodMs = WordAt(payload + 4);
    frame.UnitMode = payload[6];
    frame.StartNm = start;
    const double scale = frame.UnitMode >= 4 ? 0.001 : 1.0;
    frame.Points.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        frame.Points[static_cast<size_t>(i)] = DecodeTavraSample(DWordAt(payload + 16 + 4 * i), scale);
    return frame;
}

std::optional<TAVRA_IDENTIFICATION> DecodeIdentificationFrame(const BYTE* payload, int length) {
    if (!payload || length < TAVRA_IDENT_SIZE) return std::nullopt;
    if (std::memcmp(payload, "Pelko", 5) != 0) return std::nullopt;
    TAVRA_IDENTIFICATION id;
    id.Model = TextAt(payload + 16, 4);
    id.DevName = TextAt(payload + 20, 16);
    id.Serial = TextAt(payload + 36, 8);
    id.FirmwareVersion = WordAt(payload + 44);
    // Version 104 becomes "1.04"; the padding keeps 104 apart from 140.
    id.Firmware.Format(_T("%d.%02d"), id.FirmwareVersion / 100, id.FirmwareVersion % 100);
    id.FirmwareDate.Format(_T("%d/%d/%d"), WordAt(payload + 46), payload[48], payload[49]);
    return id;
}

std::optional<CTavraCapabilities> DecodeCapabilitiesFrame(const BYTE* payload, int length,
                                                          const CTavraCapabilities& base) {
    if (!payload || length < TAVRA_CAPABILITIES_SIZE) return std::nullopt;
    // Starting from the base keeps its values for whatever the frame does not carry.
    CTavraCapabilities c = base;
    // The table follows the order of the words in the payload, two bytes each from byte 0;
    // swapping entries would swap limits without any error.
    DWORD* const limits[16] = {&c.WLmin_sam_c, &c.WLmax_sam_c, &c.WLmin_ref_c, &c.WLmax_ref_c, &c.BWmin_c,
                               &c.BWmax_sam_c, &c.BWmax_ref_c, &c.WLmin_sam,   &c.WLmax_sam,   &c.WLmin_ref,
                               &c.WLmax_ref,   &c.BWmin,       &c.BWmax_sam,   &c.BWmax_ref,   &c.PXmin,
                               &c.PXmax};
    for (int i = 0; i < 16; ++i) *limits[i] = WordAt(payload + 2 * i);
    bool* const options[5] = {&c.IsSecLamp, &c.IsLeakSensor, &c.IsCellTempReg, &c.IsAmbientTempReg,
                              &c.IsCommModule};
    for (int i = 0; i < 5; ++i) *options[i] = payload[60 + i] != 0;
    DWORD* const variants[5] = {&c.Display, &c.Grating, &c.SigProcess, &c.TimeConstRange, &c.SampleRateRange};
    for (int i = 0; i < 5; ++i) *variants[i] = payload[65 + i];
    // Not read from the frame: this replaces the value from the base every time.
    c.CritErrorLevel = 52;
    return c;
}
