// The "tavra" model: a Tavra UV-Vis detector with eight channels, two math
// channels and spectra, speaking the binary frame protocol of
// kvo/sim/tavra_frame.h over TCP (port 10001 on the real instrument).
//
// It answers every command of the instrument's command set, keeps the
// parameter records (mode, configuration, channels, spectrum), lamps,
// device state, active errors and warnings, digital inputs and output,
// autozero, the error and operation logs, and sends status, channel-data and
// spectrum frames at the subscribed rates with the synthetic signals of
// kvo/sim/tavra_signals.h. Optionally it answers LAN discovery on a loopback
// UDP address (kvo/sim/discovery.h).
//
// Frames from the host with a damaged CRC, a bad length or a foreign start
// are ignored, as the instrument ignores them (the host times out). A
// command it does not know, a record of the wrong length and a value outside
// the instrument's limits are refused with an error reply: code
// 0x8000 | command, payload {u16 command, u16 reason} (TavraRefusal).
//
// Instrument state survives a reconnection; the connection's own state
// (subscriptions, partial input) does not: each new client starts with no
// device-initiated frames until it subscribes.
//
// Tests reach the model through Endpoint::withModel (it runs on the
// endpoint's thread otherwise) and may call the setters below there.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/model.h"
#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_signals.h"

namespace kvo::sim {

class DiscoveryResponder;

namespace tavra {

// Command codes of the host's requests.
enum Command : std::uint16_t {
  kReadIdentification = 0x0000,
  kReadASpec = 0x0004,
  kReadUSpec = 0x0006,
  kWriteUSpec = 0x0007,
  kReadInfoRecord = 0x0012,
  kReadEthernetInfo = 0x0022,
  kReadErrorLog = 0x0034,
  kReadEventLog = 0x0038,
  kClearErrors = 0x0053,
  kKeepAlive = 0x0090,
  kReadCapabilities = 0x0100,
  kReadSpectrumPars = 0x0104,
  kWriteSpectrumPars = 0x0106,
  kReadChannelsPars = 0x0108,
  kWriteChannelsPars = 0x010A,
  kReadModePars = 0x0120,
  kWriteModePars = 0x0122,
  kReadConfigPars = 0x0124,
  kWriteConfigPars = 0x0126,
  kReadLampStates = 0x0130,
  kSetLamps = 0x0132,
  kStartAutozero = 0x0138,
  kWriteSubscription = 0x0142,
  kWriteDigitalOutputs = 0x014A,
  kReadCalibration = 0x020A,
  kDiscovery = 0x0900,
};

// Frames the instrument sends by itself.
inline constexpr std::uint16_t kStatusFrame = 0x0144;
inline constexpr std::uint16_t kSpectrumFrame = 0x0146;
inline constexpr std::uint16_t kChannelFrame = 0x0148;

inline constexpr std::size_t kStatusPayload = 72;
inline constexpr std::size_t kChannelPayload = 68;
inline constexpr std::size_t kModeSize = 4;
inline constexpr std::size_t kConfigSize = 56;
inline constexpr std::size_t kOldConfigSize = 52;  // firmware below 1.04
inline constexpr std::size_t kChannelsSize = 96;
inline constexpr std::size_t kSpectrumSize = 16;
inline constexpr std::size_t kErrorLogEntrySize = 52;
inline constexpr std::size_t kEventLogEntrySize = 188;
inline constexpr std::size_t kMaxSpectrumPoints = (kMaxPayload - 16) / 4;

// The reason word of an error reply.
enum class TavraRefusal : std::uint16_t {
  UnknownCommand = 1,
  BadLength = 2,
  OutOfRange = 3,
  NotAvailable = 4,
  NotReady = 5,
};

// Device states (status byte 1) and lamp status codes (bytes 3 and 4).
enum DeviceState : std::uint8_t {
  kStartingUp = 1, kLampsOff = 2, kLampsUpdating = 3, kPreheating = 4, kAutozero = 5, kReady = 6
};
enum LampStatus : std::uint8_t { kLampOff = 0, kLampOn = 1, kLampInit = 2, kLampDeinit = 3 };

struct Identity {
  std::string family = "Pelko UV-VIS";   // 16 characters at most; must begin "Pelko"
  std::string model = "T600";            // 4
  std::string deviceName = "Tavra";      // 16
  std::string serial = "SIM00001";       // 8
  std::uint16_t firmware = 106;          // version x 100: 1.06
  std::uint16_t firmwareYear = 2024;
  std::uint8_t firmwareMonth = 5;
  std::uint8_t firmwareDay = 14;
  std::string aspec = "UV-VIS 190-900 nm";  // 20
  std::string uspec;                         // 20, written by the host
  std::array<std::uint8_t, 6> mac{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
};

struct Options {
  Identity identity;
  bool secondLamp = true;    // the W lamp is fitted
  bool ethernet = true;      // communication module fitted (answers 0x0022)
  int boards = 3;            // information records 0..boards-1
  std::chrono::milliseconds statusPeriod{100};
  std::chrono::milliseconds lampInit{200};   // ignition: status Init, device "Lamps updating"
  std::chrono::milliseconds lampOff{100};    // switch-off: status Deinit
  std::chrono::milliseconds autozero{300};   // device state "Autozero..."
  std::chrono::milliseconds startup{0};      // device state "Starting up..." after power-on
  // Lamps lit at power-on: -1 as the lamp preset of the configuration says,
  // else bit 0 D2, bit 1 W.
  int powerOnLamps = -1;
  // Parameter records held at power-on in place of the factory's (empty:
  // the factory's), as an instrument that stored them keeps them.
  Bytes powerOnMode, powerOnConfig, powerOnChannels, powerOnSpectrum;
  // Hours of age time (status page 0) the instrument had at power-on.
  std::uint32_t ageHours = 4321;
  std::vector<int> errors;     // active (latched) error codes at power-on
  std::vector<int> warnings;   // active warning codes at power-on
  std::chrono::milliseconds errorDelay{0};  // the power-on errors/warnings appear this late
  int faultErrorCode = 52;     // the error the fault plan's instrument-error switch raises
  std::uint8_t spectrumUnitMode = 0;  // >= 4: spectrum values sent in milli-units
  // When the spectra are switched on again in a session (after a method,
  // whose lamp cycle stopped the streams), their stream begins this much
  // later than the subscription asks: spectra back after the channel data.
  std::chrono::milliseconds spectraAfter{0};
  unsigned errorLogEntries = 20;      // entries in the logs at power-on
  unsigned eventLogEntries = 10;
  std::array<std::uint8_t, 4> ip{127, 0, 0, 1};  // shown in the network record
  std::string discoveryAddress;       // answer LAN discovery on this 127.x address
  std::uint16_t discoveryPort = 51455;
};

// Default parameter records of the instrument (as its factory settings).
Bytes defaultModeRecord();
Bytes defaultConfigRecord();
Bytes defaultChannelsRecord();
Bytes defaultSpectrumRecord();

// The 52-byte configuration layout of firmware below 1.04 and back.
Bytes configToOld(ByteView config56);
Bytes configFromOld(ByteView config52);

// Identification reply payload (64 bytes) and the discovery reply payload.
Bytes identificationPayload(const Identity& id);
Bytes discoveryPayload(const Identity& id);

}  // namespace tavra

class TavraModel : public Model {
 public:
  explicit TavraModel(tavra::Options options = {});
  ~TavraModel() override;

  std::string name() const override { return "tavra"; }
  void reset() override;
  void onBytes(ByteView data, Session& session) override;
  std::chrono::milliseconds tickInterval() const override;
  void tick(Session& session) override;
  std::optional<Clock::time_point> nextTickDue(Clock::time_point now) const override;
  std::optional<ChecksumField> checksumField(ByteView frame) const override;
  void setOption(std::string_view key, std::string_view value) override;

  const tavra::Options& options() const { return options_; }

  // --- instrument controls for tests (call inside withModel) ---
  void setError(int code, bool active);
  void setWarning(int code, bool active);
  // Digital input 0 or 1; active inputs read as a clear bit in status byte 6.
  void setInput(int index, bool active, Clock::time_point now = Clock::now());
  // A channel (0-7 detector, 8-9 math) sends this point error instead of a
  // value while set.
  void setPointError(int channel, std::optional<std::uint16_t> code);
  void setAnalogInput(float volts) { analogInput_ = volts; }
  // The lamps switched at the instrument's own keys (bit 0 D2, bit 1 W).
  void switchLamps(int flags, Clock::time_point now = Clock::now());
  // The instrument stands still for `duration` (its firmware busy): no
  // frame, no measurement; then it numbers on from where it stopped, at
  // its pace, without catching up.
  void standStill(std::chrono::milliseconds duration);

  // --- what the instrument holds ---
  std::uint8_t deviceState(Clock::time_point now = Clock::now());
  std::uint8_t lampStatus(int lamp, Clock::time_point now = Clock::now()) const;
  std::uint64_t activeErrors() const;
  std::uint64_t activeWarnings() const { return warnings_; }
  bool digitalOutput() const;
  std::array<bool, 3> subscription() const { return {subStatus_, subSpectra_, subChannels_}; }
  const Bytes& modeRecord() const { return mode_; }
  const Bytes& configRecord() const { return config_; }
  const Bytes& channelsRecord() const { return channels_; }
  const Bytes& spectrumRecord() const { return spectrum_; }
  const std::string& userSpec() const { return options_.identity.uspec; }
  unsigned autozeroCount() const { return autozeros_; }
  unsigned keepAliveCount() const { return keepAlives_; }
  // Requests answered (replies and refusals) by command code.
  const std::map<std::uint16_t, unsigned>& commandCounts() const { return commandCounts_; }
  // Every subscription (0x0142) taken, in order.
  struct SubscriptionRequest {
    bool status, spectra, channels;
  };
  const std::vector<SubscriptionRequest>& subscriptionRequests() const { return subscriptionRequests_; }
  // The channel-data frames sent, the last kChannelFrameLog of them: each
  // frame's number, its signal time, and the time of the instrument's clock
  // it was due at, when it measured the values (a stalled thread sends it
  // later, with the same time).
  struct ChannelFrame {
    std::uint32_t sequence;
    std::uint64_t signalMs;
    Clock::time_point due;
  };
  static constexpr std::size_t kChannelFrameLog = 100000;
  const std::deque<ChannelFrame>& channelFrames() const { return channelFrames_; }
  const tavra::FrameParser::Stats& parserStats() const { return parser_.stats(); }
  // Number and signal time of the next channel-data and spectrum frame: the
  // frame numbered channelSequence() + k carries the values of
  // channelSignalMs() + k x period while rate and zero stay as they are.
  std::uint32_t channelSequence() const { return channelSeq_; }
  std::uint32_t spectrumSequence() const { return spectrumSeq_; }
  std::uint64_t channelSignalMs() const { return channelTimeMs_; }
  std::uint64_t spectrumSignalMs() const { return spectrumTimeMs_; }
  std::uint32_t statusFramesSent() const { return statusSent_; }
  std::uint16_t discoveryPort() const;  // the bound UDP port, 0 without a responder

 private:
  struct Lamp {
    bool fitted = true;
    bool on = false;
    bool wasOn = false;  // for the Deinit phase after a switch-off
    Clock::time_point switchedAt{};
    double litSeconds = 0;  // accumulated on-time before `switchedAt`
  };
  struct Stream {
    bool on = false;
    Clock::time_point start{};
    std::uint64_t sent = 0;
    std::uint32_t periodMs = 100;
  };
  struct ErrorLogEntry {
    std::uint16_t id;
    std::array<std::uint8_t, 6> date;  // yy-2000, mo, d, h, mi, s
    std::uint32_t opSeconds;
    std::uint16_t opMs;
    std::uint8_t previousState, state, d2, w;
    std::uint64_t errors, warnings;
    std::uint32_t flags;
  };
  struct EventLogEntry {
    std::uint16_t id;
    std::uint32_t opSeconds;
    std::uint16_t opCode;
    std::string text;
  };

  void powerOn(Clock::time_point now);
  void refresh(Clock::time_point now);  // device state, timed injections, log entries
  std::uint8_t computeState(Clock::time_point now) const;
  void switchLamp(Lamp& lamp, bool on, Clock::time_point now);
  void handle(ByteView frame, Session& session);
  void reply(Session& session, std::uint16_t code, ByteView payload = {});
  void refuse(Session& session, std::uint16_t code, tavra::TavraRefusal reason);
  bool validMode(ByteView m) const;
  bool validConfig(ByteView c, ByteView mode) const;
  bool validChannels(ByteView c) const;
  bool validSpectrum(ByteView s) const;
  void applySubscription(bool status, bool spectra, bool channels, Clock::time_point now);
  void restartDataStreams(Clock::time_point now);
  void sendDue(Session& session, Clock::time_point now);
  Bytes statusPayload(Clock::time_point now, Session& session);
  Bytes channelPayload();
  Bytes spectrumPayload();
  tavra::ChannelSetting channelSetting(int k) const;
  std::array<float, 8> channelValues(double seconds) const;
  Bytes pagePayload(int page, Clock::time_point now) const;
  void logEvent(std::uint16_t opCode, std::string text, Clock::time_point now);
  void logErrorEntry(Clock::time_point now);
  std::uint32_t uptimeSeconds(Clock::time_point now) const;
  double lampSeconds(const Lamp& lamp, Clock::time_point now) const;
  void startAutozero(Clock::time_point now);
  void updateDiscovery();

  tavra::Options options_;
  tavra::FrameCodec codec_;
  tavra::FrameParser parser_;

  // instrument state
  Clock::time_point powerOnAt_{};
  Bytes mode_, config_, channels_, spectrum_;
  Lamp d2_, w_;
  std::uint64_t errors_ = 0, warnings_ = 0;
  bool faultErrorActive_ = false;
  bool pendingInjection_ = false;
  std::uint8_t inputs_ = 0x03;  // active low
  bool remoteOutput_ = false;
  float analogInput_ = 0.0f;
  Clock::time_point autozeroUntil_{};
  unsigned autozeros_ = 0, keepAlives_ = 0;
  std::uint8_t state_ = tavra::kLampsOff, previousState_ = tavra::kLampsOff;
  std::array<std::optional<std::uint16_t>, 10> pointErrors_{};
  float lastCompared_ = 0;  // the channel the digital output compares, in mAU
  std::vector<ErrorLogEntry> errorLog_;
  std::vector<EventLogEntry> eventLog_;
  std::uint64_t loggedErrors_ = 0;

  // signals
  std::uint32_t channelSeq_ = 0, spectrumSeq_ = 0, statusSent_ = 0;
  std::uint64_t channelTimeMs_ = 0, spectrumTimeMs_ = 0;  // signal time since power-on or autozero
  int page_ = 0;

  // connection state
  bool subStatus_ = false, subSpectra_ = false, subChannels_ = false;
  bool spectraSubscribed_ = false;  // the session's spectra were on once: switching them on again is a return
  Stream statusStream_, channelStream_, spectrumStream_;
  std::map<std::uint16_t, unsigned> commandCounts_;
  std::vector<SubscriptionRequest> subscriptionRequests_;
  std::deque<ChannelFrame> channelFrames_;

  std::unique_ptr<DiscoveryResponder> discovery_;
};

}  // namespace kvo::sim
