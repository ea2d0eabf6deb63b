/*
 * Models a detector's signal as a smooth background plus one peak per compound, Gaussian in both
 * time and wavelength, repeating every kCycleSeconds. channelValue turns that absorbance into one
 * channel's reading, and mathValue1 and mathValue2 combine eight such values by function number.
 * The functions keep no state, so equal arguments give equal results.
 */
#include "kvo/sim/tavra_signals.h"

#include <algorithm>
#include <cmath>

namespace kvo::sim::tavra {

namespace {
double gauss(double x, double centre, double sigma) {
  const double z = (x - centre) / sigma;
  return std::exp(-0.5 * z * z);
}
}  // namespace

// Decays by a factor of e every 40 nm: 0.05 at 190 nm, about 0.018 at 230 nm.
double backgroundAu(double nm) { return 0.05 * std::exp(-(nm - 190.0) / 40.0); }

double absorbanceAu(double nm, double seconds) {
  double t = std::fmod(seconds, kCycleSeconds);
  // fmod keeps the sign of its input, so -1 s becomes kCycleSeconds - 1.
  if (t < 0) t += kCycleSeconds;
  double a = backgroundAu(nm);
  for (const auto& c : kCompounds)
    a += c.heightAu * gauss(t, c.retentionSeconds, c.widthSeconds) * gauss(nm, c.bandNm, c.bandWidthNm);
  return a;
}

double absorbanceMau(double nm, double seconds) { return 1000.0 * absorbanceAu(nm, seconds); }

float channelValue(const ChannelSetting& channel, double seconds) {
  double a = absorbanceMau(channel.sampleNm, seconds);
  if (channel.useReference) a -= absorbanceMau(channel.referenceNm, seconds);
  return static_cast<float>(a);
}

namespace {
float sum(const std::array<float, 8>& v, int from, int to) {
  float s = 0;
  for (int i = from; i <= to; ++i) s += v[i];
  return s;
}
std::optional<float> ratio(float a, float b) {
  // A divisor this near zero gives no value instead of a huge or infinite one.
  if (std::fabs(b) < 1e-9f) return std::nullopt;
  return a / b;
}
}  // namespace

std::optional<float> mathValue1(std::uint8_t function, const std::array<float, 8>& v) {
  switch (function) {
    case 0: return v[0] + v[1];
    case 1: return (v[0] + v[1]) / 2;
    case 2: return sum(v, 0, 3);
    case 3: return sum(v, 0, 3) / 4;
    case 4: return sum(v, 4, 7);
    case 5: return sum(v, 4, 7) / 4;
    case 6: return sum(v, 0, 7);
    case 7: return sum(v, 0, 7) / 8;
    default: return std::nullopt;
  }
}

std::optional<float> mathValue2(std::uint8_t function, const std::array<float, 8>& v) {
  switch (function) {
    case 0: return v[0] - v[1];
    case 1: return v[4] - v[5];
    case 2: return ratio(v[0], v[1]);
    case 3: return ratio(v[4], v[5]);
    // The end iterator is exclusive, so this covers v[0] to v[3].
    case 4: return *std::max_element(v.begin(), v.begin() + 4);
    case 5: return *std::max_element(v.begin() + 4, v.end());
    default: return std::nullopt;
  }
}

}  // namespace kvo::sim::tavra
