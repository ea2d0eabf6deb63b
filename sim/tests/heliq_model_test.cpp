// The Heliq thermostat simulator answered frame by frame on a clock of the
// test's own: exact replies worked out by hand from the byte layouts of the
// thermostat's records, the firmware gate of the input/output configuration,
// the column temperature's curve and the host's ready rule along it, the
// start-up modes, inputs and output, alarms, logs and the action log.
#include "kvo/sim/heliq_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace heliq;
using testing::ulvoField;
using testing::ulvoJoin;

// A host of the thermostat on a clock that only moves when the test moves it.
struct HeliqBench : testing::SyncWordBench<HeliqModel> {
  explicit HeliqBench(Options options = {}) : SyncWordBench(std::move(options)) {}
  std::uint16_t heat(bool on) { return send(kControl, {on ? kHeatOn : kHeatOff}); }
  Bytes status() {
    auto [code, p] = call(kReadStatus);
    EXPECT_EQ(code, kReadStatus);
    EXPECT_EQ(p.size(), kStatusSize);
    return p;
  }
  // What the host reads from the status: the column temperature word and the status byte.
  std::int16_t temperatureWord() { return static_cast<std::int16_t>(ulvo::get16(status(), 22)); }
  std::uint8_t statusByte() { return status()[16]; }
  // The host's ready rule: |T - set| <= tolerance with the control on (bits 7-6 = 11).
  bool hostReady(double set, double tolerance) {
    const Bytes s = status();
    const double t = static_cast<std::int16_t>(ulvo::get16(s, 22)) / 100.0;
    return std::abs(t - set) <= tolerance + 1e-9 && (s[16] & 0xC0) == 0xC0;
  }
  void at(Clock::duration since) { now = t0 + since; }
};

Bytes hq16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

// Options with a still column (no ripple), for curves worked out to the hundredth.
Options stillColumn() {
  Options o;
  o.ripple = 0;
  return o;
}

constexpr std::uint16_t kUnknown = 0x8001, kBadLength = 0x8002, kOutOfRange = 0x8003, kNotAvailable = 0x8004,
                        kNotReady = 0x8005;

TEST(HeliqModel, AnswersEachRequestWithItsExactReply) {
  struct Case {
    const char* what;
    std::uint16_t code;
    Bytes request;
    std::uint16_t replyCode;
    Bytes reply;
  };
  // "HELI..." model text, code, serial; firmware 315 (3.15) of 2016/1/1; eight spare bytes.
  const Bytes identification = ulvoJoin({ulvoField("HELIQ THERMOSTAT", 16), ulvoField("HQ20", 4),
                                         ulvoField("HEL00001", 16), {0x01, 0x3B, 0x07, 0xE0, 0x01, 0x01}, Bytes(8, 0)});
  // Masks clear, idle (0x80), byte 17 unused, both inputs inactive, output off, analog 0 V, 22.00 °C.
  const Bytes idleStatus = ulvoJoin({Bytes(16, 0), {0x80, 0x00, 0x03, 0x00, 0x00, 0x00, 0x08, 0x98}});
  // Device time 100 h and run time 20 h before this power-on, bus 24.0 V, no heater power, fans 12.0 V and 11.8 V,
  // fan speeds 2400, 2380, 1800, 1810, 1790, 1805 RPM.
  const Bytes diagnostics = {0x00, 0x05, 0x7E, 0x40, 0x00, 0x01, 0x19, 0x40, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x78,
                             0x00, 0x76, 0x09, 0x60, 0x09, 0x4C, 0x07, 0x08, 0x07, 0x12, 0x06, 0xFE, 0x07, 0x0D};
  const Case cases[] = {
      {"identification", kReadIdentification, {}, kReadIdentification, identification},
      {"advanced specification", kReadASpec, {}, kReadASpec, ulvoField("Column thermostat", 20)},
      {"user specification, empty", kReadUSpec, {}, kReadUSpec, Bytes(20, 0)},
      {"status at power-on", kReadStatus, {}, kReadStatus, idleStatus},
      {"range 5.00 to 85.00", kReadRange, {}, kReadRange, {0x01, 0xF4, 0x21, 0x34}},
      {"tolerance 1.00", kReadTolerance, {}, kReadTolerance, {0x00, 0x64}},
      {"set temperature 30.00", kReadSetTemperature, {}, kReadSetTemperature, {0x0B, 0xB8}},
      {"panel: brightness step 4, beeps, key lock 1, leakage 2-1, log 0", kReadPanel, {}, kReadPanel,
       {4, 0x0F, 1, 1, 0}},
      {"I/O: output remote", kReadIoConfig, {}, kReadIoConfig, {0, 0, 0, 1}},
      {"diagnostics", kReadDiagnostics, {}, kReadDiagnostics, diagnostics},
      {"set temperature 37.55 written", kReadSetTemperature + 1, {0x0E, 0xAB}, kReadSetTemperature + 1, {}},
      {"tolerance 0.50 written", kReadTolerance + 1, {0x00, 0x32}, kReadTolerance + 1, {}},
      {"panel written", kReadPanel + 1, {8, 0x03, 2, 0, 1}, kReadPanel + 1, {}},
      {"I/O written", kReadIoConfig + 1, {1, 2, 1, 5}, kReadIoConfig + 1, {}},
      {"digital output on", kSetDigitalOutput, {0, 1, 0, 0}, kSetDigitalOutput, {}},
      {"errors acknowledged", kControl, {kAcknowledge}, kControl, {}},
      {"unknown command", 0x0999, {}, kUnknown, {0x09, 0x99}},
      {"set temperature of one byte", kReadSetTemperature + 1, {0x0E}, kBadLength, {0x02, 0x81}},
      {"status with a payload", kReadStatus, {0}, kBadLength, {0x02, 0x20}},
      {"set temperature 85.01 over the range", kReadSetTemperature + 1, {0x21, 0x35}, kOutOfRange, {0x02, 0x81}},
      {"set temperature 4.99 under the range", kReadSetTemperature + 1, {0x01, 0xF3}, kOutOfRange, {0x02, 0x81}},
      {"tolerance -0.01", kReadTolerance + 1, {0xFF, 0xFF}, kOutOfRange, {0x02, 0x61}},
      {"tolerance 10.01", kReadTolerance + 1, {0x03, 0xE9}, kOutOfRange, {0x02, 0x61}},
      {"brightness step 0", kReadPanel + 1, {0, 0x0F, 1, 1, 0}, kOutOfRange, {0x02, 0x63}},
      {"brightness step 9", kReadPanel + 1, {9, 0x0F, 1, 1, 0}, kOutOfRange, {0x02, 0x63}},
      {"leakage byte 3", kReadPanel + 1, {4, 0x0F, 1, 3, 0}, kOutOfRange, {0x02, 0x63}},
      {"output mode 6", kReadIoConfig + 1, {0, 0, 0, 6}, kOutOfRange, {0x02, 0x65}},
      {"input mode 3", kReadIoConfig + 1, {0, 3, 0, 1}, kOutOfRange, {0x02, 0x65}},
      {"control code 3", kControl, {3}, kOutOfRange, {0x02, 0x23}},
      {"digital output state 2", kSetDigitalOutput, {0, 2, 0, 0}, kOutOfRange, {0x02, 0xA3}},
      {"board past the Ethernet module", kReadBoard, {3}, kNotAvailable, {0x00, 0x12}},
  };
  for (const Case& c : cases) {
    HeliqBench b;
    const auto [code, payload] = b.call(c.code, c.request);
    EXPECT_EQ(code, c.replyCode) << c.what;
    EXPECT_EQ(payload, c.reply) << c.what;
  }
}

TEST(HeliqModel, WrittenRecordsReadBackAndRefusalsChangeNothing) {
  Options o;
  o.minTemp = -500;
  HeliqBench b(o);
  // -1.23 °C: the word is signed.
  EXPECT_EQ(b.send(kReadSetTemperature + 1, {0xFF, 0x85}), kReadSetTemperature + 1);
  EXPECT_EQ(b.call(kReadSetTemperature).second, (Bytes{0xFF, 0x85}));
  EXPECT_EQ(b.send(kReadSetTemperature + 1, {0x21, 0x35}), kOutOfRange);
  EXPECT_EQ(b.call(kReadSetTemperature).second, (Bytes{0xFF, 0x85}));
  EXPECT_EQ(b.send(kReadPanel + 1, {8, 0x03, 2, 0, 1}), kReadPanel + 1);
  EXPECT_EQ(b.send(kReadPanel + 1, {9, 0x03, 2, 0, 1}), kOutOfRange);
  EXPECT_EQ(b.call(kReadPanel).second, (Bytes{8, 0x03, 2, 0, 1}));
  EXPECT_EQ(b.send(kReadIoConfig + 1, {1, 2, 1, 5}), kReadIoConfig + 1);
  EXPECT_EQ(b.call(kReadIoConfig).second, (Bytes{1, 2, 1, 5}));
  EXPECT_EQ(b.send(kReadTolerance + 1, {0x00, 0x96}), kReadTolerance + 1);
  EXPECT_EQ(b.call(kReadTolerance).second, (Bytes{0x00, 0x96}));
  EXPECT_EQ(b.send(kWriteUSpec, ulvoField("Column oven 7", 20)), kWriteUSpec);
  EXPECT_EQ(b.call(kReadUSpec).second, ulvoField("Column oven 7", 20));
}

TEST(HeliqModel, TakesTheModulesMethodWriteAndReadsItBack) {
  // The method's defaults as the module sends them: 30.0 °C, tolerance 1.0, brightness 3 as step 4, beeper mask
  // 15, key lock 1, leakage mode 1 as 2 - 1, log level 0, I/O modes 0, 0, 0, 1, then heat on.
  HeliqBench b;
  const std::pair<std::uint16_t, Bytes> writes[] = {
      {kReadSetTemperature + 1, {0x0B, 0xB8}}, {kReadTolerance + 1, {0x00, 0x64}}, {kReadPanel + 1, {4, 15, 1, 1, 0}},
      {kReadIoConfig + 1, {0, 0, 0, 1}},       {kControl, {kHeatOn}},
  };
  for (const auto& [code, payload] : writes) EXPECT_EQ(b.send(code, payload), code);
  EXPECT_TRUE(b.model.controlOn());
  const std::pair<std::uint16_t, Bytes> reads[] = {
      {kReadSetTemperature, {0x0B, 0xB8}}, {kReadTolerance, {0x00, 0x64}}, {kReadPanel, {4, 15, 1, 1, 0}},
      {kReadIoConfig, {0, 0, 0, 1}},
  };
  for (const auto& [code, payload] : reads) EXPECT_EQ(b.call(code), (std::pair{code, payload})) << code;
  // The identification refresh: 0x000, 0x006, then the range.
  EXPECT_EQ(b.send(kReadIdentification), kReadIdentification);
  EXPECT_EQ(b.send(kReadUSpec), kReadUSpec);
  EXPECT_EQ(b.call(kReadRange).second, (Bytes{0x01, 0xF4, 0x21, 0x34}));
}

TEST(HeliqModel, InputOutputConfigurationCameWithFirmware221) {
  for (const auto& [firmware, known] : {std::pair{220, false}, std::pair{221, true}}) {
    Options o;
    o.identity.firmware = static_cast<std::uint16_t>(firmware);
    HeliqBench b(o);
    EXPECT_EQ(b.send(kReadIoConfig), known ? std::uint16_t{kReadIoConfig} : kUnknown) << firmware;
    EXPECT_EQ(b.send(kReadIoConfig + 1, {0, 0, 0, 1}), known ? std::uint16_t{kReadIoConfig + 1} : kUnknown) << firmware;
    EXPECT_EQ(b.send(kReadPanel), kReadPanel) << firmware;  // the rest of the method is there on both
  }
}

TEST(HeliqModel, StatusCarriesTemperaturesAndTheAnalogInputInTheirScales) {
  {
    // -25.00 °C is F6 3C.
    Options o = stillColumn();
    o.ambient = -25.0;
    HeliqBench b(o);
    const Bytes s = b.status();
    EXPECT_EQ(Bytes(s.begin() + 22, s.end()), (Bytes{0xF6, 0x3C}));
  }
  {
    // 80.00 °C is 1F 40 once the column holds it.
    HeliqBench b(stillColumn());
    EXPECT_EQ(b.send(kReadSetTemperature + 1, {0x1F, 0x40}), kReadSetTemperature + 1);
    EXPECT_EQ(b.heat(true), kControl);
    b.at(120s);
    const Bytes s = b.status();
    EXPECT_EQ(Bytes(s.begin() + 22, s.end()), (Bytes{0x1F, 0x40}));
    EXPECT_EQ(s[16], kModeControl | kPhaseEquilibrated);
    b.model.setAnalogInput(0xFFFF);  // the word is unsigned: 6553.5 V
    const Bytes analog = b.status();
    EXPECT_EQ(Bytes(analog.begin() + 20, analog.begin() + 22), (Bytes{0xFF, 0xFF}));
  }
}

TEST(HeliqModel, ColumnRampsAtItsRateAndDriftsBackWhenOff) {
  struct Point {
    std::chrono::milliseconds at;
    std::int16_t temperature;  // °C x 100
    std::uint8_t status;
  };
  HeliqBench b(stillColumn());
  EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(4000)), kReadSetTemperature + 1);  // 40.00
  EXPECT_EQ(b.statusByte(), kModeIdle);  // a set point alone does not heat
  EXPECT_EQ(b.heat(true), kControl);
  // 1 K/s from 22 °C: 40 °C after 18 s, held from then on.
  const Point heating[] = {{0ms, 2200, 0xC1}, {5s, 2700, 0xC1}, {17s, 3900, 0xC1}, {18s, 4000, 0xC0},
                           {25s, 4000, 0xC0}, {30s, 4000, 0xC0}};
  for (const Point& p : heating) {
    b.at(p.at);
    EXPECT_EQ(b.temperatureWord(), p.temperature) << p.at.count();
    EXPECT_EQ(b.statusByte(), p.status) << p.at.count();
  }
  EXPECT_EQ(b.heat(false), kControl);
  // Off: 0.1 K/s back to 22 °C, reached 180 s later.
  const Point cooling[] = {{40s, 3900, 0x80}, {120s, 3100, 0x80}, {210s, 2200, 0x80}, {300s, 2200, 0x80}};
  for (const Point& p : cooling) {
    b.at(p.at);
    EXPECT_EQ(b.temperatureWord(), p.temperature) << p.at.count();
    EXPECT_EQ(b.statusByte(), p.status) << p.at.count();
  }
  // A set point below the column cools it with the control on: phase 2.
  EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(1500)), kReadSetTemperature + 1);
  EXPECT_EQ(b.heat(true), kControl);
  b.at(303s);
  EXPECT_EQ(b.temperatureWord(), 1900);
  EXPECT_EQ(b.statusByte(), kModeControl | kPhaseCooling);
}

TEST(HeliqModel, SetPointChangeAndRateStartANewLineFromWhereTheColumnStands) {
  Options o = stillColumn();
  o.rate = 0.5;
  HeliqBench b(o);
  EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(4000)), kReadSetTemperature + 1);
  EXPECT_EQ(b.heat(true), kControl);
  b.at(4s);
  EXPECT_EQ(b.temperatureWord(), 2400);
  EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(2500)), kReadSetTemperature + 1);
  b.at(6s);
  EXPECT_EQ(b.temperatureWord(), 2500);  // one more degree at 0.5 K/s, then held
  EXPECT_EQ(b.statusByte(), kModeControl | kPhaseEquilibrated);
}

TEST(HeliqModel, HostReadinessFollowsTheToleranceAlongTheCurve) {
  {
    // The default ripple of 0.05 K stays inside a 1.0 K tolerance: ready from 39.00 °C on and for good.
    HeliqBench b;
    EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(4000)), kReadSetTemperature + 1);
    EXPECT_EQ(b.heat(true), kControl);
    for (auto t = 0ms; t <= 60s; t += 100ms) {
      b.at(t);
      EXPECT_EQ(b.hostReady(40.0, 1.0), t >= 17s) << t.count();
    }
  }
  {
    // A ripple of 1.5 K around 40 °C (period 10 s from arrival at 18 s) leaves a 1.0 K tolerance and comes back.
    Options o;
    o.ripple = 1.5;
    HeliqBench b(o);
    EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(4000)), kReadSetTemperature + 1);
    EXPECT_EQ(b.heat(true), kControl);
    const std::pair<std::chrono::milliseconds, std::int16_t> swing[] = {
        {18s, 4000}, {20500ms, 4150}, {23s, 4000}, {25500ms, 3850}, {28s, 4000}};
    for (const auto& [t, word] : swing) {
      b.at(t);
      EXPECT_EQ(b.temperatureWord(), word) << t.count();
      EXPECT_EQ(b.hostReady(40.0, 1.0), word == 4000) << t.count();
    }
  }
}

TEST(HeliqModel, FrozenColumnNeverReachesTheSetPoint) {
  Options o = stillColumn();
  o.freezeAfter = 3s;
  HeliqBench b(o);
  EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(4000)), kReadSetTemperature + 1);
  EXPECT_EQ(b.heat(true), kControl);
  for (auto t : {3s, 10s, 100s}) {
    b.at(t);
    EXPECT_EQ(b.temperatureWord(), 2500) << t.count();
    EXPECT_EQ(b.statusByte(), kModeControl | kPhaseHeating) << t.count();
    EXPECT_FALSE(b.hostReady(40.0, 1.0));
  }
  // Switched off before the heater fails, the column drifts back as usual.
  HeliqBench d(o);
  EXPECT_EQ(d.heat(true), kControl);
  d.at(2s);
  EXPECT_EQ(d.heat(false), kControl);
  d.at(12s);
  EXPECT_EQ(d.temperatureWord(), 2300);  // 24 °C at 2 s, then 0.1 K/s for 10 s
  // The test's own switch: held at once, moving again from where it stood.
  HeliqBench c(stillColumn());
  EXPECT_EQ(c.send(kReadSetTemperature + 1, hq16(4000)), kReadSetTemperature + 1);
  EXPECT_EQ(c.heat(true), kControl);
  c.at(5s);
  c.model.freeze(true, c.now);
  c.at(10s);
  EXPECT_EQ(c.temperatureWord(), 2700);
  c.model.freeze(false, c.now);
  c.at(12s);
  EXPECT_EQ(c.temperatureWord(), 2900);
}

TEST(HeliqModel, StartUpModesRefuseTheControlUntilOperational) {
  Options o;
  o.startup = 1000ms;
  o.preOperational = 500ms;
  HeliqBench b(o);
  EXPECT_EQ(b.statusByte(), kModeInitialising);
  EXPECT_EQ(b.heat(true), kNotReady);
  b.at(1200ms);
  EXPECT_EQ(b.statusByte(), kModePreOperational);
  EXPECT_EQ(b.heat(true), kNotReady);
  b.at(1500ms);
  EXPECT_EQ(b.statusByte(), kModeIdle);
  EXPECT_EQ(b.heat(true), kControl);
  EXPECT_EQ(b.statusByte(), kModeControl | kPhaseHeating);
}

TEST(HeliqModel, InputsRunTheirModesAndTheOutputFollowsItsMode) {
  HeliqBench b;
  b.model.setInput(0, true, b.now);
  EXPECT_EQ(b.status()[18], 0x02);  // a clear bit is an active input
  b.model.setInput(0, false, b.now);
  b.model.setInput(1, true, b.now);
  EXPECT_EQ(b.status()[18], 0x01);
  b.model.setInput(1, false, b.now);

  // Input 1 a safety stop, input 2 the heat switch.
  EXPECT_EQ(b.send(kReadIoConfig + 1, {0, 1, 2, 3}), kReadIoConfig + 1);
  b.model.setInput(1, true, b.now);
  EXPECT_TRUE(b.model.controlOn());
  EXPECT_EQ(b.status()[19], 1);  // output mode 3: follows the heat
  b.model.setInput(0, true, b.now);
  EXPECT_FALSE(b.model.controlOn());
  EXPECT_EQ(b.status()[19], 0);

  // Output modes: 0 off, 1 remote, 2 error, 4 input 1, 5 input 2; input 1 and 2 are both active here.
  b.model.setError(9, true, b.now);
  const std::pair<std::uint8_t, std::uint8_t> outputs[] = {{0, 0}, {1, 1}, {2, 1}, {4, 1}, {5, 1}};
  EXPECT_EQ(b.send(kSetDigitalOutput, {0, 1, 0, 0}), kSetDigitalOutput);
  for (const auto& [mode, expected] : outputs) {
    EXPECT_EQ(b.send(kReadIoConfig + 1, {0, 0, 0, mode}), kReadIoConfig + 1);
    EXPECT_EQ(b.status()[19], expected) << int(mode);
  }
  b.model.setError(9, false, b.now);
  EXPECT_EQ(b.send(kControl, {kAcknowledge}), kControl);
  b.model.setInput(0, false, b.now);
  EXPECT_EQ(b.send(kSetDigitalOutput, {0, 0, 0, 0}), kSetDigitalOutput);
  for (std::uint8_t mode : {1, 2, 4}) {
    EXPECT_EQ(b.send(kReadIoConfig + 1, {0, 0, 0, mode}), kReadIoConfig + 1);
    EXPECT_EQ(b.status()[19], 0) << int(mode);
  }
}

TEST(HeliqModel, ErrorsLatchUntilAcknowledgedAndWarningsFollowTheirCause) {
  Options o;
  o.errors = {34};
  o.warnings = {6};
  o.errorDelay = 2s;
  HeliqBench b(o);
  const Bytes before = b.status();
  EXPECT_EQ(Bytes(before.begin(), before.begin() + 16), Bytes(16, 0));
  b.at(2s);
  // Error 34 is bit 2 of the second word; warning 6 bit 6 of the first warning word.
  const Bytes after = b.status();
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 16),
            ulvoJoin({{0, 0, 0, 0}, {0, 0, 0, 4}, {0, 0, 0, 0x40}, {0, 0, 0, 0}}));
  b.model.setError(5, true, b.now);
  b.model.setWarning(6, false, b.now);
  EXPECT_EQ(b.send(kControl, {kAcknowledge}), kControl);
  // The event error 34 goes; error 5 stays while its cause lasts, and goes with the next acknowledge.
  EXPECT_EQ(b.model.errors(), std::uint64_t{1} << 5);
  EXPECT_EQ(b.model.warnings(), 0u);
  b.model.setError(5, false, b.now);
  EXPECT_EQ(b.model.errors(), std::uint64_t{1} << 5);
  EXPECT_EQ(b.send(kControl, {kAcknowledge}), kControl);
  EXPECT_EQ(b.model.errors(), 0u);
}

std::vector<Bytes> heliqLog(HeliqBench& b, std::uint16_t code, std::size_t recordSize, std::size_t fullPage) {
  std::vector<Bytes> records;
  std::uint16_t first = 0;
  for (int pages = 0; pages < 100; ++pages) {
    const auto [reply, p] = b.call(code, ulvoJoin({hq16(first), hq16(100)}));
    EXPECT_EQ(reply, code);
    const std::uint16_t n = ulvo::get16(p, 2);
    EXPECT_EQ(p.size(), 4 + n * recordSize);
    for (std::size_t i = 0; i < n; ++i)
      records.emplace_back(p.begin() + 4 + i * recordSize, p.begin() + 4 + (i + 1) * recordSize);
    first = static_cast<std::uint16_t>(first + n);
    if (n < fullPage) break;
  }
  return records;
}

TEST(HeliqModel, LogsRecordAlarmsAndControlChanges) {
  HeliqBench b;
  EXPECT_EQ(b.heat(true), kControl);
  b.at(90s);
  b.model.setError(12, true, b.now);
  // 20 earlier records and the new error, with the status byte of the moment.
  auto errors = heliqLog(b, kReadErrorLog, ulvo::kErrorRecordSize, 8);
  ASSERT_EQ(errors.size(), 21u);
  EXPECT_EQ(ulvo::get16(errors.back(), 0), 21);
  EXPECT_EQ(errors.back()[2], kModeControl | kPhaseEquilibrated);
  EXPECT_EQ(ulvo::get32(errors.back(), 4), 90u);
  EXPECT_EQ(ulvo::get64(errors.back(), 8), std::uint64_t{1} << 12);
  auto events = heliqLog(b, kReadEventLog, ulvo::kEventRecordSize, 4);
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(testing::fieldText(events.back(), 8, 120), "Temperature control on");
}

TEST(HeliqModel, InformationRecordsFollowTheThermostat) {
  HeliqBench b;
  EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(4000)), kReadSetTemperature + 1);
  EXPECT_EQ(b.heat(true), kControl);
  b.at(10s);
  Bytes d = b.call(kReadDiagnostics).second;
  ASSERT_EQ(d.size(), kDiagnosticsSize);
  EXPECT_EQ(ulvo::get32(d, 0), 360010u);
  EXPECT_EQ(ulvo::get32(d, 4), 72010u);
  EXPECT_EQ(ulvo::get16(d, 10), 100);  // full heater power while heating
  b.at(60s);
  d = b.call(kReadDiagnostics).second;
  EXPECT_EQ(ulvo::get32(d, 4), 72060u);
  EXPECT_EQ(ulvo::get16(d, 10), 36);  // holding 40 °C over 22 °C ambient
  const Bytes board = b.call(kReadBoard, {1}).second;
  ASSERT_EQ(board.size(), ulvo::kBoardSize);
  EXPECT_EQ(testing::fieldText(board, 0, 16), "DISPLAY");
  EXPECT_EQ(ulvo::get16(board, 44), 316);  // firmware 3.16, big-endian
  const Bytes ethernet = b.call(kReadEthernet).second;
  ASSERT_EQ(ethernet.size(), ulvo::kEthernetSize);
  EXPECT_EQ(Bytes(ethernet.begin() + 4, ethernet.begin() + 8), (Bytes{127, 0, 0, 1}));
  Options bare;
  bare.ethernet = false;
  HeliqBench n(bare);
  EXPECT_EQ(n.send(kReadEthernet), kNotAvailable);
  EXPECT_EQ(n.send(kReadBoard, {2}), kNotAvailable);
  EXPECT_EQ(n.send(kReadBoard, {1}), kReadBoard);
}

TEST(HeliqModel, ActionLogHoldsEveryCommandTakenWithItsInstant) {
  const testing::ScratchFile log("heliq_actions");
  Options o;
  o.actionLogPath = log.path();
  HeliqBench b(o);
  EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(4000)), kReadSetTemperature + 1);
  EXPECT_EQ(b.send(kReadTolerance + 1, hq16(150)), kReadTolerance + 1);
  EXPECT_EQ(b.send(kReadPanel + 1, {4, 15, 1, 1, 0}), kReadPanel + 1);
  EXPECT_EQ(b.send(kReadIoConfig + 1, {0, 1, 2, 3}), kReadIoConfig + 1);
  b.at(1500ms);
  EXPECT_EQ(b.heat(true), kControl);
  EXPECT_EQ(b.send(kSetDigitalOutput, {0, 1, 0, 0}), kSetDigitalOutput);
  EXPECT_EQ(b.send(kReadSetTemperature + 1, hq16(9000)), kOutOfRange);  // refused: nothing taken
  b.at(2250ms);
  b.model.setInput(0, true, b.now);  // the safety stop switches the heat off as a command would
  EXPECT_EQ(log.contents(),
            "0.000 set 40.00\n"
            "0.000 tolerance 1.50\n"
            "0.000 panel 4 15 1 1 0\n"
            "0.000 io 0 1 2 3\n"
            "1.500 heat on\n"
            "1.500 output 1\n"
            "2.250 heat off\n");
  ASSERT_EQ(b.model.actions().size(), 7u);
  EXPECT_EQ(b.model.actions()[4].at, b.t0 + 1500ms);
}

TEST(HeliqModel, SettingsTakeEffectAsAtPowerOnAndRefuseBadValues) {
  HeliqModel oven;
  oven.setOption("firmware", "220");
  oven.setOption("rate", "2.5");
  oven.setOption("min-temp", "-5");
  oven.setOption("set-temp", "45.5");
  EXPECT_EQ(oven.options().identity.firmware, 220);
  EXPECT_DOUBLE_EQ(oven.options().rate, 2.5);
  EXPECT_EQ(oven.options().minTemp, -500);
  EXPECT_DOUBLE_EQ(oven.setTemperature(), 45.5);
  const std::pair<const char*, const char*> bad[] = {
      {"rate", "-1"},          {"rate", "fast"},          {"ripple", "11"},           {"max-temp", "-10"},
      {"discovery", "10.0.0.1"}, {"error", "64"},         {"name", "HELIQ THERMOSTAT 2"}, {"discovery-fault", "loud"},
      {"freeze-after-ms", "-1"}, {"flow", "1"},
  };
  for (const auto& [key, value] : bad) EXPECT_THROW(oven.setOption(key, value), std::invalid_argument) << key;
}

}  // namespace
}  // namespace kvo::sim
