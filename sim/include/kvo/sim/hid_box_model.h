// The "nerio" and "rilohid" models: the USB HID input box (vendor 0x03EB,
// product 0x2013, product string "RILOHID") that sends input reports on its
// own, never asked. A report, as the host reads it:
//
//   byte 0    report id, 0 (the box numbers no reports)
//   byte 1    kind, 3
//   bytes 2-3 the box's millisecond counter, big-endian, wrapping at 65536
//   byte 4    digital input 1 (0 off, 1 on)
//   byte 5    digital input 2
//   bytes 6-7 the analog input in mV, big-endian
//   byte 8..  0
//
// The box's report descriptor gives the host the input report length
// (`report-length`, the id byte counted). Both presets are the same box: the
// "nerio" one is wired to a fraction collector and shows its run (a start
// pulse on input 1, recycling while input 2 is off, a fraction while the
// analog level sits below the thresholds), the "rilohid" one shows square
// waves on the inputs and a wave on the analog input. A report script
// (`reports=FILE`) replaces the own signal with its reports.
//
// Faults of its own, timed from the box's start: unplugged for a while
// (`unplug`, and the script's unplug/replug lines), silent (`silence`),
// reports of another kind (`wrong-kind`); and, for the whole run, reports of
// another length (`report-length` under 9) or numbered with another id
// (`report-id`).
//
// Owned by its endpoint, which calls it on the endpoint's thread; tests call
// it with a session and a clock of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/model.h"
#include "kvo/sim/report_script.h"

#if KVO_SIM_HAVE_HID
#include "kvo/hid/hid.h"
#endif

namespace kvo::sim {

class HidEndpoint;

namespace hidbox {

constexpr std::uint16_t kVendorId = 0x03EB;
constexpr std::uint16_t kProductId = 0x2013;
constexpr const char* kProduct = "RILOHID";
constexpr std::uint8_t kReportKind = 3;
constexpr std::size_t kReportLength = 9;  // host bytes, the id byte counted

enum class Preset { Nerio, RiloHid };

// What the box's inputs show at a time of its run.
struct Levels {
  bool input1 = true;
  bool input2 = true;
  std::uint16_t analogMv = 0;
  bool operator==(const Levels&) const = default;
};

// A window of the run in ms from the box's start; no length: to the end.
struct Window {
  std::uint32_t atMs = 0;
  std::optional<std::uint32_t> forMs;
  bool contains(std::uint64_t t) const { return t >= atMs && (!forMs || t < std::uint64_t(atMs) + *forMs); }
};

struct Options {
  Preset preset = Preset::Nerio;
  // Identity.
  std::uint16_t vendorId = kVendorId;
  std::uint16_t productId = kProductId;
  std::uint16_t version = 0x0102;
  std::string product = kProduct;
  std::string manufacturer = "KVO";
  std::string serial;  // the preset's when not set
  // Reports.
  std::uint32_t periodMs = 10;
  std::uint16_t counterStart = 0;  // the counter at power-on
  std::size_t reportLength = kReportLength;
  std::uint8_t reportId = 0;  // 0: unnumbered, as the real box
  // Common to both signals.
  std::uint32_t bounceMs = 0;      // contact bounce after each digital edge
  std::uint32_t bounceStepMs = 3;  // the contact flips this often while it bounces
  std::uint16_t highMv = 2500, lowMv = 200;
  // The collector's run (nerio), repeating every cycleMs.
  std::uint32_t cycleMs = 20000;
  std::uint32_t startPulseMs = 200;  // input 1 off at the cycle's start
  std::uint32_t recycleAtMs = 1000, recycleMs = 2000;  // input 2 off
  std::uint32_t fractions = 4;
  std::uint32_t firstFractionAtMs = 4000, fractionMs = 2000, fractionGapMs = 1000;
  std::uint32_t rampMs = 100;  // the analog level's fall and rise
  // The signal box (rilohid).
  std::uint32_t input1PeriodMs = 2000, input2PeriodMs = 3000;  // square waves, off first
  std::uint32_t waveMs = 8000;
  enum class Wave { Triangle, Ramp, Sine } wave = Wave::Triangle;
  // Faults.
  std::vector<Window> unplugs, silences, wrongKinds;
  std::uint8_t faultKind = 2;
  // Script.
  std::optional<ReportScript> script;
};

// The preset's defaults (the serial number "NER00001" or "RHD00001", the
// rilohid's analog levels 0-1600 mV).
Options presetOptions(Preset preset);

// The signal's levels at time t (ms from the box's start), bounce included.
Levels levelsAt(const Options& options, std::uint64_t t);

// One report as the host reads it, `options.reportLength` bytes.
Bytes makeReport(const Options& options, std::uint16_t counter, const Levels& levels, std::uint8_t kind);

// The report descriptor: a vendor collection with one input report of
// reportLength - 1 bytes, numbered when reportId is not 0.
Bytes reportDescriptor(const Options& options);

}  // namespace hidbox

class HidBoxModel final : public Model {
 public:
  explicit HidBoxModel(hidbox::Preset preset);
  explicit HidBoxModel(hidbox::Options options);

  std::string name() const override;
  void reset() override;
  void onBytes(ByteView data, Session& session) override;
  std::chrono::milliseconds tickInterval() const override;
  void tick(Session& session) override;
  std::optional<Clock::time_point> nextTickDue(Clock::time_point now) const override;
  // Keys in sim/README.md. `reports=FILE` loads a script ("FILE:LINE: ..." for a bad line).
  void setOption(std::string_view key, std::string_view value) override;

  const hidbox::Options& options() const { return options_; }
  // The box's start (its first session): time 0 of the run and the script.
  std::optional<Clock::time_point> startTime() const { return start_; }
  // Sees each report as it goes out: ms from the box's start and the bytes
  // as the host reads them (before the frame faults of the link).
  using ReportObserver = std::function<void(std::uint32_t timeMs, ByteView report)>;
  void setReportObserver(ReportObserver observer) { observer_ = std::move(observer); }

  // What has happened since the box's start.
  std::uint64_t reportsSent() const { return sent_; }
  std::uint64_t outputReports() const { return outputReports_; }
  std::uint32_t powerOns() const { return powerOns_; }

#if KVO_SIM_HAVE_HID
  // The virtual device as the host finds it: identity and descriptor.
  kvo::hid::VirtualDeviceConfig deviceConfig() const;
#endif

 private:
  struct Event {
    std::uint64_t atMs;
    enum class What { Report, Unplug } what;
  };
  std::optional<Event> nextEvent() const;
  std::optional<std::uint64_t> nextOwnReport() const;
  std::optional<std::uint64_t> nextUnplug() const;
  void skipTo(std::uint64_t t);
  void sendDue(std::uint64_t upTo, Session& session);
  void send(std::uint64_t t, Bytes report, Session& session);
  Clock::time_point at(std::uint64_t ms) const { return *start_ + std::chrono::milliseconds(ms); }
  std::uint64_t msSinceStart(Clock::time_point now) const;

  hidbox::Options options_;
  ReportObserver observer_;
  std::optional<Clock::time_point> start_;  // the box's start: the run's and the script's time 0
  std::uint64_t powerOnMs_ = 0;             // the current power-on, ms from the start
  std::uint64_t ownIndex_ = 0;              // the next own report since power-on
  std::size_t scriptIndex_ = 0;             // the next script line
  std::size_t unplugIndex_ = 0;             // the next unplug window or script unplug
  std::vector<hidbox::Window> unplugPlan_;  // the settings' and the script's, by time
  std::uint64_t sent_ = 0, outputReports_ = 0;
  std::uint32_t powerOns_ = 0;
};

#if KVO_SIM_HAVE_HID
// The in-process entry, for hosts in this process (the station's --sim):
// the box on a virtual HID device of the platform. `model` must be a
// HidBoxModel ("nerio" or "rilohid" of the registry, settings applied);
// throws std::invalid_argument otherwise.
std::unique_ptr<HidEndpoint> startHidBox(std::unique_ptr<Model> model);
#endif

}  // namespace kvo::sim
