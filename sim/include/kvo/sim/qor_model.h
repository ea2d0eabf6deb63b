// The "qor" model: a Qor CCD UV-Vis detector on ASCII lines. A request is
// "#", two command letters, an access letter (r w s u), arguments and LF; the
// answer echoes the three letters, carries the payload and ends with LF.
// A refused request is answered with the echo and "ERR", an unknown one with
// "???ERR".
//
// Two instruments: the series-18 detector (four channels and spectra, the
// 64-bit status record "SYr") and an older two-channel one without spectra
// (the 32-bit status line "SXr"; the series-18 settings are refused). The
// commands are one table of (letters, access, who answers it, handler); the
// handlers keep the instrument's settings, lamp, state, errors and digital
// inputs and outputs, which survive a reconnection.
//
// The two digital inputs are the modem lines CTS and DSR of the serial pair
// (an input is on while its line is inactive) and bits 0 and 1 of status
// byte 5 (0 while on); both start on, as the lines of an idle cable read. Faults beyond the framework's: the instrument-error
// switch refuses every command; `overlong=N` sends a line of N characters
// ahead of every answer.
//
// Runs on its endpoint's thread; tests use Endpoint::withModel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kvo/sim/model.h"
#include "kvo/sim/framing.h"

namespace kvo::sim {

namespace qor {

struct Options {
  std::string deviceType = "Qor18DAD800";
  std::string model = "SQX7";
  std::string serial = "18-0042";
  std::uint16_t firmware = 0x0105;
  std::string extendedName = "Qor18DAD800";
  std::string aSpec;
  std::string displayName = "QOR18";
  std::string lampId = "D2-7731";
  int lampHours100 = 12345;  // hundredths of an hour
  int wavelengthMin = 190;
  int wavelengthMax = 800;
  std::size_t overlong = 0;  // characters of a line sent ahead of every answer
};

// The series-18 detector and the older two-channel one.
Options series18();
Options olderTwoChannel();

// The sum the status lines carry behind ":" (character codes modulo 2^16).
std::string checkSum16(std::string_view payload);

}  // namespace qor

class QorModel : public Model {
 public:
  explicit QorModel(qor::Options options = qor::series18());

  std::string name() const override { return "qor"; }
  void reset() override;
  void onBytes(ByteView data, Session& session) override;
  std::chrono::milliseconds tickInterval() const override { return std::chrono::milliseconds{20}; }
  void tick(Session& session) override;
  std::optional<ChecksumField> checksumField(ByteView frame) const override;
  void setOption(std::string_view key, std::string_view value) override;

  bool isSeries18() const;
  // Inputs 1 and 2 (true = on), driven onto CTS and DSR.
  void setInputs(bool input1, bool input2);
  void setErrorMask(std::uint64_t mask) { errors_ = mask; }
  void setState(int state) { state_ = state; }

  // What the host set.
  int sampleRate() const { return sampleRate_; }
  int state() const { return state_; }
  bool lampOn() const { return lampOn_; }
  int outputs() const { return outputs_; }  // bit 0 output 1, bit 1 output 2
  const std::array<int, 4>& wavelengths() const { return wavelengths_; }
  std::pair<int, int> window() const { return window_; }
  bool dataStream() const { return dataStream_; }
  bool spectraStream() const { return spectraStream_; }
  bool scanMode() const { return scanMode_; }
  int autozeros() const { return autozeros_; }
  const std::string& lastRequest() const { return lastRequest_; }

  // One answer line without its LF, as the instrument gives it; empty when
  // it sends nothing (a stream start it does not acknowledge).
  std::string answer(const std::string& request);

 private:
  struct Command;
  using Handler = std::optional<std::string> (QorModel::*)(std::string_view args);
  static const Command kCommands[];

  std::optional<std::string> identity(std::string_view field);
  std::optional<std::string> readDeviceType(std::string_view) { return identity("DT"); }
  std::optional<std::string> readModel(std::string_view) { return identity("MD"); }
  std::optional<std::string> readSerial(std::string_view) { return identity("SN"); }
  std::optional<std::string> readFirmware(std::string_view) { return identity("SW"); }
  std::optional<std::string> readExtended(std::string_view) { return identity("EX"); }
  std::optional<std::string> readASpec(std::string_view) { return identity("AS"); }
  std::optional<std::string> readDisplayName(std::string_view) { return identity("XN"); }
  std::optional<std::string> readLampHours(std::string_view);
  std::optional<std::string> readLampId(std::string_view) { return identity("LN"); }
  std::optional<std::string> readStatus18(std::string_view args);
  std::optional<std::string> readStatusOld(std::string_view args);
  std::optional<std::string> readNumber(std::string_view args);
  std::optional<std::string> writeNumber(std::string_view args);
  std::optional<std::string> readWavelengths(std::string_view);
  std::optional<std::string> writeWavelengths(std::string_view args);
  std::optional<std::string> readRange(std::string_view);
  std::optional<std::string> writeWindow(std::string_view args);
  std::optional<std::string> readDisplay(std::string_view);
  std::optional<std::string> writeDisplay(std::string_view args);
  std::optional<std::string> readRatios(std::string_view);
  std::optional<std::string> writeRatios(std::string_view args);
  std::optional<std::string> readOffsets(std::string_view);
  std::optional<std::string> writeOffsets(std::string_view args);
  std::optional<std::string> readDigitalConfig(std::string_view);
  std::optional<std::string> writeDigitalConfig(std::string_view args);
  std::optional<std::string> readThresholds(std::string_view);
  std::optional<std::string> writeThresholds(std::string_view args);
  std::optional<std::string> writeOutputs(std::string_view args);
  std::optional<std::string> writeLamp(std::string_view args);
  std::optional<std::string> autozero(std::string_view);
  std::optional<std::string> acknowledge(std::string_view);
  std::optional<std::string> acknowledgeTrue(std::string_view);
  std::optional<std::string> writeScanFlag(std::string_view args);
  std::optional<std::string> streamData(std::string_view);
  std::optional<std::string> stopData(std::string_view);
  std::optional<std::string> writeSpectra18(std::string_view args);
  std::optional<std::string> startSpectra(std::string_view);
  std::optional<std::string> stopSpectra(std::string_view);

  std::string statusRecord(int page) const;
  int* numberField(std::string_view letters);
  ModemLines modemLines() const;

  qor::Options options_;
  LineFramer framer_;
  std::string command_;  // letters of the request being answered
  std::string lastRequest_;
  // Lines are driven only when they changed, or at a session's start when
  // they differ from the pair's idle state (both inactive: both inputs on).
  bool linesDirty_ = false;

  int state_ = 2;
  bool lampOn_ = true;
  std::uint64_t errors_ = 0;
  bool input1_ = true, input2_ = true;  // on: CTS and DSR inactive, as an idle cable
  int outputs_ = 0;
  int sampleRate_ = 10, timeConstant_ = 3, bandwidth_ = 8, autoLamp_ = 1, dFunction_ = 0, dThreshold_ = 100;
  int beepMask_ = 0x0F, negativeRange_ = 0, leakMode_ = 1, remoteKeyLock_ = 0;
  int brightness_ = 4, channelSelection_ = 0;  // brightness as the instrument counts it (from 1)
  std::array<int, 4> wavelengths_{254, 280, 230, 320};
  std::pair<int, int> window_{190, 800};
  std::array<int, 4> ratios_{1, 1, 1, 1};
  std::array<int, 4> offsets_{0, 0, 0, 0};
  int inputConfig_ = 0x21, outputConfig_ = 0x43;  // input 2 / output 2 in the high nibble
  int thresholdA_ = 1000, thresholdB_ = 2000;
  bool dataStream_ = false, spectraStream_ = false, scanMode_ = false, scanArmed_ = false;
  int autozeros_ = 0;
};

}  // namespace kvo::sim
