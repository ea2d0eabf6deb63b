// The synthetic sample the simulated Tavra detector "sees": a chromatogram
// of three compounds that repeats every kCycleSeconds, each compound with a
// Gaussian absorption band, on a solvent background that falls off towards
// long wavelengths. Every value is a pure function of wavelength and signal
// time, so tests compute what the instrument sent with the same functions.
//
// Signal time: the k-th channel-data frame after power-on or the last
// autozero is taken at k x its period (the spectrum frames keep their own
// count the same way); see TavraModel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kvo::sim::tavra {

struct Compound {
  double retentionSeconds;
  double widthSeconds;   // Gaussian sigma in time
  double heightAu;       // absorbance at the band maximum, at the peak apex
  double bandNm;         // wavelength of the band maximum
  double bandWidthNm;    // Gaussian sigma in wavelength
};

inline constexpr double kCycleSeconds = 10.0;
inline constexpr std::array<Compound, 3> kCompounds{{
    {2.0, 0.25, 0.80, 254.0, 25.0},
    {4.5, 0.35, 0.50, 280.0, 20.0},
    {7.0, 0.50, 0.30, 230.0, 30.0},
}};

// Absorbance in AU of the solvent background at `nm`.
double backgroundAu(double nm);
// Absorbance in AU at `nm` and signal time `seconds` (background plus the
// compounds, the time taken modulo kCycleSeconds).
double absorbanceAu(double nm, double seconds);
// The same in mAU, the unit the instrument sends its channel values and
// spectra in.
double absorbanceMau(double nm, double seconds);

// A detector channel: its sample wavelength, and the reference wavelength
// when reference use is on (the reading is sample minus reference).
struct ChannelSetting {
  std::uint16_t sampleNm = 254;
  std::uint16_t referenceNm = 440;
  bool useReference = false;
};
// A detector channel's reading in mAU.
float channelValue(const ChannelSetting& channel, double seconds);

// The math channels over the eight detector values A-H. Function 1: 0 A+B,
// 1 (A+B)/2, 2 sum A-D, 3 average A-D, 4 sum E-H, 5 average E-H, 6 sum A-H,
// 7 average A-H. Function 2: 0 A-B, 1 E-F, 2 A/B, 3 E/F, 4 max A-D, 5 max
// E-H. No value (nullopt) for a division by (nearly) zero or an unknown
// function; the instrument sends kPointErrorDivision for it.
std::optional<float> mathValue1(std::uint8_t function, const std::array<float, 8>& channels);
std::optional<float> mathValue2(std::uint8_t function, const std::array<float, 8>& channels);

// Point error codes the simulator puts in place of a value (a NaN whose low
// 16 bits carry the code).
inline constexpr std::uint16_t kPointErrorDivision = 1;
inline constexpr std::uint16_t kPointErrorUnknownFunction = 2;
inline constexpr std::uint32_t pointErrorBits(std::uint16_t code) { return 0x7FC00000u | code; }

}  // namespace kvo::sim::tavra
