/*
 * Converts the configuration record between its 52-byte and 56-byte layouts, fills the parameter
 * records with defaults and brings stored fields back within their bounds. A stored configuration
 * has to pass IsOldConfigParsLayout before RepairConfigPars, because the repair overwrites the
 * very out-of-range bytes by which the old layout is recognised. The functions keep no state and
 * work only on the caller's records.
 */
#include "TavraPars.h"

#include <cstring>

void TavraConfigParsFromOld(const BYTE* old52, TAVRA_CONFIG_PARS& pars) {
    // Zeroed because bytes 20 and 21 have no source in the old layout; the copies below fill all
    // the others.
    BYTE bytes[sizeof(TAVRA_CONFIG_PARS)] = {};
    std::memcpy(bytes, old52, 16);
    // The one sample rate of the old layout serves both rates.
    std::memcpy(bytes + 16, old52 + 16, 2);
    std::memcpy(bytes + 18, old52 + 16, 2);
    // The remaining 34 bytes move from 18..51 to 22..55, which ends exactly at the new size.
    std::memcpy(bytes + 22, old52 + 18, TAVRA_CONFIG_PARS_OLD_SIZE - 18);
    std::memcpy(&pars, bytes, sizeof pars);
}

// Loses the spectrum rate and wReserved20: rates of 10 (spectrum) and 20 (channel) come back from
// TavraConfigParsFromOld as 20 and 20.
void TavraConfigParsToOld(const TAVRA_CONFIG_PARS& pars, BYTE* old52) {
    BYTE bytes[sizeof(TAVRA_CONFIG_PARS)];
    std::memcpy(bytes, &pars, sizeof bytes);
    std::memcpy(old52, bytes, 16);
    std::memcpy(old52 + 16, bytes + 18, 2);  // the channel sample rate
    std::memcpy(old52 + 18, bytes + 22, TAVRA_CONFIG_PARS_OLD_SIZE - 18);
}

void SetDefaultModePars(TAVRA_MODE_PARS& pars) {
    pars = {};
    pars.wSpeedMode = 1;
    pars.nLampTurnMode = 0;
    pars.nNegativeRange = 0;
}

void SetDefaultConfigPars(TAVRA_CONFIG_PARS& pars) {
    // Clears the fields not set below, among them the reserved words, math functions and digital
    // input modes.
    pars = {};
    for (int k = 0; k < 4; ++k) {
        pars.AnalogOutput[k].nOffset = 0;
        pars.AnalogOutput[k].nRatio = 6;
        pars.AnalogOutput[k].nChannel = static_cast<BYTE>(k);
    }
    pars.wSpectrumRate = 10;
    pars.wChannelRate = 10;
    pars.wTimeConstant = 1000;
    pars.wPreheatTime = 0;
    pars.nLampPreset = 3;
    pars.nDisplayBrightness = 4;
    pars.nDisplayUnit = 1;
    pars.nDisplayPrecision = 2;
    pars.nRemoteKeyLock = 0;
    pars.nSoundFlags = 15;
    pars.nFanMode = 2;
    pars.wFanVoltage = 12000;
    pars.wFanSpeed = 4000;
    pars.wIlluminatorTemp = 400;
    pars.nLeakageMode = 1;
    pars.nDigitalOutputMode = 1;
    pars.nThresholdS1 = 1000;
    pars.nThresholdS2 = 2000;
}

void SetDefaultChannelPars(TAVRA_CHANNEL_PARS (&pars)[TAVRA_CHANNEL_COUNT]) {
    static constexpr WORD kWavelengths[TAVRA_CHANNEL_COUNT] = {230, 254, 298, 380, 230, 254, 298, 380};
    // Each channel gets 8 nm bandwidth and a 440 nm reference 50 nm wide, switched off.
    for (int i = 0; i < TAVRA_CHANNEL_COUNT; ++i) pars[i] = {kWavelengths[i], 8, 440, 50, 0};
}

void SetDefaultSpectrumPars(TAVRA_SPECTRUM_PARS& pars) { pars = {200, 800, 8, 440, 50, 0, 0}; }

namespace {
// Checks the upper bound only; the replacement is chosen per field and need not be the bound.
template <class T>
void limit(T& field, unsigned highest, T repaired) {
    if (field > highest) field = repaired;
}
}  // namespace

// Falls back to the highest value, not the default: speed mode 7 becomes 2, although
// SetDefaultModePars sets 1.
void RepairModePars(TAVRA_MODE_PARS& pars) {
    limit<WORD>(pars.wSpeedMode, 2, 2);
    limit<BYTE>(pars.nLampTurnMode, 1, 1);
    limit<BYTE>(pars.nNegativeRange, 2, 2);
}

bool IsOldConfigParsLayout(const TAVRA_CONFIG_PARS& p) {
    // In an old record, offset 43 holds the digital output channel, so channel 3 shows up here as
    // nReserved43 = 3.
    return p.nReserved43 > 0 || p.nDigitalInputMode[0] > 3 || p.nDigitalInputMode[1] > 3 || p.nSoundFlags > 15 ||
           p.nDisplayPrecision > 2 || p.nDisplayUnit > 2 || p.nDisplayChannel > 11 || p.nDigitalOutputChannel > 9 ||
           p.nDigitalOutputMode > 9 || p.nFanMode > 3 || p.nLampPreset > 3 || p.nLeakageMode > 2 ||
           p.nMathFunction1 > 7 || p.nMathFunction2 > 5 || p.nRemoteKeyLock > 2;
}

// Only BYTE fields are bounded; rates, time constant, offsets, fan values and thresholds stay as
// stored.
void RepairConfigPars(TAVRA_CONFIG_PARS& p) {
    for (auto& output : p.AnalogOutput) {
        limit<BYTE>(output.nChannel, 9, 0);
        limit<BYTE>(output.nRatio, 6, 2);
    }
    limit<BYTE>(p.nReserved43, 0, 0);
    limit<BYTE>(p.nDigitalInputMode[0], 3, 0);
    limit<BYTE>(p.nDigitalInputMode[1], 3, 0);
    limit<BYTE>(p.nSoundFlags, 15, 15);
    limit<BYTE>(p.nDisplayPrecision, 2, 2);
    limit<BYTE>(p.nDisplayUnit, 2, 1);
    limit<BYTE>(p.nDisplayChannel, 11, 0);
    limit<BYTE>(p.nDigitalOutputChannel, 9, 0);
    limit<BYTE>(p.nDigitalOutputMode, 9, 1);
    limit<BYTE>(p.nFanMode, 3, 2);
    limit<BYTE>(p.nLampPreset, 3, 3);
    limit<BYTE>(p.nLeakageMode, 2, 1);
    limit<BYTE>(p.nMathFunction1, 7, 0);
    limit<BYTE>(p.nMathFunction2, 5, 0);
    limit<BYTE>(p.nRemoteKeyLock, 2, 0);
    // The display offers the brightness steps 1 to 8 (8 is full brightness,
    // a valid setting); anything above is no step at all and goes back to
    // the default. Because 8 is valid, the brightness is not among the
    // signs of the old layout.
    limit<BYTE>(p.nDisplayBrightness, 8, 4);
}
