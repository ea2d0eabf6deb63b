// The instrument's own parameter records. They travel unchanged between the
// method (stored as byte arrays in the key tree) and the instrument's
// parameter commands, so their layout is the instrument's: little-endian,
// no padding, the sizes pinned below.
#pragma once

#include <bit>
#include <cstddef>

#include "kvo/win/types.h"

static_assert(std::endian::native == std::endian::little,
              "the parameter records are byte images of little-endian instrument records");

// Speed mode, lamp turn mode and negative range (4 bytes).
struct TAVRA_MODE_PARS {
    WORD wSpeedMode;       // 0 SLOW (max. 5 Hz), 1 MIDD (max. 20 Hz), 2 FAST (max. 100 Hz)
    BYTE nLampTurnMode;    // 0 off, 1 on
    BYTE nNegativeRange;   // 0 -0.1 AU, 1 -0.5 AU, 2 -0.8 AU
};

// One analog output of the configuration record.
struct TAVRA_ANALOG_OUTPUT {
    SHORT nOffset;   // mV
    BYTE nRatio;     // 0 0.2V/AU .. 5 10V/AU, 6 "---"
    BYTE nChannel;   // 0..7 channels A..H, 8 M1, 9 M2
};

// The instrument's configuration (56 bytes; instruments below firmware 104
// and older stored methods use a 52-byte layout, see the conversions).
struct TAVRA_CONFIG_PARS {
    TAVRA_ANALOG_OUTPUT AnalogOutput[4];  // 0
    WORD wSpectrumRate;                   // 16, Hz
    WORD wChannelRate;                    // 18, Hz
    WORD wReserved20;                     // 20, kept as the instrument reports it
    WORD wTimeConstant;                   // 22, ms
    WORD wPreheatTime;                    // 24, s
    BYTE nLampPreset;                     // 26: 1 D2, 2 W, 3 both (0 shown as D2)
    BYTE nMathFunction1;                  // 27: 0..7
    BYTE nMathFunction2;                  // 28: 0..5
    BYTE nDisplayChannel;                 // 29: 0..11
    BYTE nDisplayBrightness;              // 30: 1..8
    BYTE nDisplayUnit;                    // 31: 0 AU, 1 mAU, 2 mAU zero supp.
    BYTE nDisplayPrecision;               // 32: 0..2
    BYTE nRemoteKeyLock;                  // 33: 0 locked, 1 allow autozero, 2 unlocked
    BYTE nSoundFlags;                     // 34: bits 0..3
    BYTE nFanMode;                        // 35: 0..3
    WORD wFanVoltage;                     // 36, mV
    WORD wFanSpeed;                       // 38, RPM
    WORD wIlluminatorTemp;                // 40, 0.1 degC
    BYTE nLeakageMode;                    // 42: 0 off, 1 as warning, 2 as error
    BYTE nReserved43;                     // 43: always 0
    BYTE nDigitalInputMode[2];            // 44, 45: 0..3
    BYTE nDigitalOutputMode;              // 46: 0..9
    BYTE nDigitalOutputChannel;           // 47: 0..9
    SHORT nThresholdS1;                   // 48, mAU
    SHORT nThresholdS2;                   // 50, mAU
    WORD wReserved52;                     // 52
    WORD wReserved54;                     // 54
};

// One measuring channel (12 bytes); the channel block holds eight, A to H.
struct TAVRA_CHANNEL_PARS {
    WORD wSampleWL;   // nm
    WORD wSampleBW;   // nm
    WORD wRefWL;      // nm
    WORD wRefBW;      // nm
    DWORD dwRefUse;   // 0 no, anything else yes
};

// The spectrum the PDA detector records (16 bytes).
struct TAVRA_SPECTRUM_PARS {
    WORD wStartWL;    // nm
    WORD wStopWL;     // nm
    WORD wSampleBW;   // nm
    WORD wRefWL;      // nm
    WORD wRefBW;      // nm
    WORD wReserved;   // left as read or loaded
    DWORD dwRefUse;   // 0 off, 1 on
};

constexpr int TAVRA_CHANNEL_COUNT = 8;
constexpr std::size_t TAVRA_CONFIG_PARS_OLD_SIZE = 52;

static_assert(sizeof(TAVRA_MODE_PARS) == 4);
static_assert(sizeof(TAVRA_ANALOG_OUTPUT) == 4);
static_assert(sizeof(TAVRA_CONFIG_PARS) == 56);
static_assert(offsetof(TAVRA_CONFIG_PARS, wSpectrumRate) == 16);
static_assert(offsetof(TAVRA_CONFIG_PARS, wTimeConstant) == 22);
static_assert(offsetof(TAVRA_CONFIG_PARS, nLampPreset) == 26);
static_assert(offsetof(TAVRA_CONFIG_PARS, wFanVoltage) == 36);
static_assert(offsetof(TAVRA_CONFIG_PARS, nLeakageMode) == 42);
static_assert(offsetof(TAVRA_CONFIG_PARS, nThresholdS1) == 48);
static_assert(sizeof(TAVRA_CHANNEL_PARS) == 12);
static_assert(sizeof(TAVRA_CHANNEL_PARS) * TAVRA_CHANNEL_COUNT == 96);
static_assert(sizeof(TAVRA_SPECTRUM_PARS) == 16);
static_assert(offsetof(TAVRA_SPECTRUM_PARS, dwRefUse) == 12);

// The 52-byte layout has one sample rate (at 16, serving both rates) and no
// reserved word at 20; everything after it sits 4 bytes earlier.
// `old52` holds TAVRA_CONFIG_PARS_OLD_SIZE bytes.
void TavraConfigParsFromOld(const BYTE* old52, TAVRA_CONFIG_PARS& pars);
void TavraConfigParsToOld(const TAVRA_CONFIG_PARS& pars, BYTE* old52);

// The instrument's defaults of each record.
void SetDefaultModePars(TAVRA_MODE_PARS& pars);
void SetDefaultConfigPars(TAVRA_CONFIG_PARS& pars);
void SetDefaultChannelPars(TAVRA_CHANNEL_PARS (&pars)[TAVRA_CHANNEL_COUNT]);
void SetDefaultSpectrumPars(TAVRA_SPECTRUM_PARS& pars);

// Values no instrument setting has (stored by hand, or written by a
// corrupted file) brought back into range, field by field.
void RepairModePars(TAVRA_MODE_PARS& pars);
void RepairConfigPars(TAVRA_CONFIG_PARS& pars);
// True when a stored 56-byte record has a field beyond its bounds that only
// the 52-byte layout explains (its bytes then sit 4 places off).
bool IsOldConfigParsLayout(const TAVRA_CONFIG_PARS& pars);
