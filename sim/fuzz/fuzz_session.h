// The session the simulator fuzz targets hand their model: every frame the
// model sends must pass the target's check, else the run traps. The clock
// stands still until the target moves it. Used on the fuzzer's one thread.
#pragma once

#include <functional>
#include <utility>

#include "kvo/sim/model.h"

namespace kvo::sim::fuzz {

class FuzzSession : public Session {
 public:
  explicit FuzzSession(std::function<bool(ByteView)> frameOk) : frameOk_(std::move(frameOk)) {}
  void send(ByteView frame) override {
    if (!frameOk_(frame)) __builtin_trap();
  }
  void setModemLines(ModemLines) override {}
  ModemLines modemLines() const override { return {}; }
  HostLines hostLines() const override { return {}; }
  bool instrumentError() override { return errorSwitch; }
  LinkKind link() const override { return linkKind; }
  Clock::time_point now() const override { return time; }
  void log(std::string_view) override {}

  Clock::time_point time = Clock::now();
  bool errorSwitch = false;
  LinkKind linkKind = LinkKind::Tcp;

 private:
  std::function<bool(ByteView)> frameOk_;
};

}  // namespace kvo::sim::fuzz
