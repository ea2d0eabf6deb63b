// The settings of the Ubra model (`instrument-sim run ubra --set KEY=VALUE`).
#include <stdexcept>

#include "kvo/sim/option_values.h"
#include "kvo/sim/ubra_model.h"

namespace kvo::sim {

namespace {

long long number(std::string_view key, std::string_view text, long long lo, long long hi) {
  return optionNumber("ubra", key, text, lo, hi);
}

double decimal(std::string_view key, std::string_view text, double lo, double hi) {
  return optionDecimal("ubra", key, text, lo, hi);
}

// A field of the identification: printable, and without the "-" that separates the fields.
std::string idField(std::string_view key, std::string_view value) {
  // Bytes above 0x7F are refused too: where char is signed they are negative and fall under c <= '
  // ', elsewhere they exceed '~'. An empty value passes this loop, which is why the model key
  // tests for it first.
  for (char c : value)
    if (c <= ' ' || c > '~' || c == '-')
      throw std::invalid_argument("ubra: " + std::string(key) + " takes printable characters without '-' or blanks");
  return optionText("ubra", key, value, 16);
}

}  // namespace

// Each branch converts before it assigns, so a value that throws leaves its option as it was and
// skips the powerOn at the end. Keys not listed here go to Model::setOption.
void UbraModel::setOption(std::string_view key, std::string_view value) {
  ubra::Options& o = options_;
  if (key == "model") {
    if (value.empty()) throw std::invalid_argument("ubra: model needs the identification's model word");
    o.model = idField(key, value);
  } else if (key == "firmware") {
    o.firmware = idField(key, value);
  } else if (key == "serial") {
    o.serial = idField(key, value);
  } else if (key == "fine-flow") {
    o.fineFlow = number(key, value, 0, 1) != 0;
  } else if (key == "column") {
    o.column = decimal(key, value, 0.0, 1000.0);
  } else if (key == "pressure-ms") {
    o.pressureLag = std::chrono::milliseconds(number(key, value, 0, 600'000));
  } else if (key == "bypass") {
    o.bypass = decimal(key, value, 0.0, 1000.0);
  } else if (key == "purge-limit") {
    o.purgeLimit = decimal(key, value, 0.0, 1000.0);
  } else if (key == "total-seconds") {
    // The upper limit of 999'999'999 fits a 32-bit long, so the cast loses nothing where long is
    // that narrow.
    o.totalSeconds = static_cast<long>(number(key, value, 0, 999'999'999));
  } else if (key == "motor-seconds") {
    o.motorSeconds = static_cast<long>(number(key, value, 0, 999'999'999));
  } else if (key == "revolutions") {
    o.revolutions = static_cast<long>(number(key, value, 0, 999'999'999));
  } else if (key == "input1") {
    o.input1 = number(key, value, 0, 1) != 0;
  } else if (key == "error") {
    o.error = static_cast<int>(number(key, value, 0, 9));
  } else if (key == "fault-error") {
    // The lower bound is 1, while error above also takes 0.
    o.faultError = static_cast<int>(number(key, value, 1, 9));
  } else if (key == "refuse-limit") {
    o.refuseLimit = number(key, value, 0, 1) != 0;
  } else if (key == "action-log") {
    o.actionLogPath = std::string(value);
  } else {
    Model::setOption(key, value);
  }
  // Reached after a key handled here and after one that Model::setOption takes without throwing,
  // so several settings in a row power the model on once each.
  powerOn(Clock::now());
}

}  // namespace kvo::sim
