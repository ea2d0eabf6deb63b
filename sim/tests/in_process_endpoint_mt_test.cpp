// The in-process endpoints start their thread only once they are whole: a
// model that works its link from its very first tick must find the adapter
// (serial pair, HID) fully built. Under the thread sanitizer a thread started
// inside the base constructor shows up as a race on the adapter's virtual
// table; the fixture adapter below shows it without one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kvo/sim/in_process_endpoint.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace kvo::sim::testing;

// Toggles CTS on every tick from the first one and counts its ticks.
class BusyLinesModel : public Model {
 public:
  explicit BusyLinesModel(std::atomic<int>& ticks) : ticks_(ticks) {}
  std::string name() const override { return "busy-lines"; }
  void onBytes(ByteView, Session&) override {}
  std::chrono::milliseconds tickInterval() const override { return std::chrono::milliseconds{1}; }
  void tick(Session& session) override {
    session.setModemLines({(ticks_ % 2) == 0, false, false, false});
    ++ticks_;
  }

 private:
  std::atomic<int>& ticks_;
};

TEST(InProcessEndpointStart, SerialPairIsWholeBeforeTheModelsFirstTick) {
  std::atomic<int> ticks{0};
  for (int round = 0; round < 5; ++round) {
    const int before = ticks.load();
    SerialPairEndpoint endpoint(std::make_unique<BusyLinesModel>(ticks), "sim-start-pair");
    ASSERT_TRUE(waitFor([&] { return ticks.load() > before + 3; }));
  }
}

// An adapter whose own part takes a while to build after the base part: the
// model's session and ticks must all see it built.
class SlowAdapter final : public InProcessEndpoint {
 public:
  SlowAdapter(std::unique_ptr<Model> model, std::atomic<bool>& built)
      : InProcessEndpoint(DeferStart{}, std::move(model), LinkKind::SerialPair, "slow adapter", Wire{}) {
    std::this_thread::sleep_for(std::chrono::milliseconds{50});
    built = true;
    start();
  }
  ~SlowAdapter() override { stop(); }
};

class WitnessModel : public Model {
 public:
  WitnessModel(std::atomic<bool>& built, std::atomic<int>& early, std::atomic<int>& calls)
      : built_(built), early_(early), calls_(calls) {}
  std::string name() const override { return "witness"; }
  void reset() override { see(); }
  void onBytes(ByteView, Session&) override {}
  std::chrono::milliseconds tickInterval() const override { return std::chrono::milliseconds{1}; }
  void tick(Session&) override { see(); }

 private:
  void see() {
    if (!built_) ++early_;
    ++calls_;
  }
  std::atomic<bool>& built_;
  std::atomic<int>& early_;
  std::atomic<int>& calls_;
};

TEST(InProcessEndpointStart, NoSessionBeforeTheAdapterIsBuilt) {
  std::atomic<bool> built{false};
  std::atomic<int> early{0}, calls{0};
  SlowAdapter endpoint(std::make_unique<WitnessModel>(built, early, calls), built);
  ASSERT_TRUE(waitFor([&] { return calls.load() > 5; }));
  EXPECT_EQ(early.load(), 0) << "the model ran while the adapter was being built";
}

}  // namespace
}  // namespace kvo::sim
