// Each fault of the plan on the Ubra simulator's answer lines, line by line
// through the engine (no wire): what exactly the host would receive, and what
// the instrument-error switch does to a running pump.
#include <gtest/gtest.h>

#include "kvo/sim/engine.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/ubra_model.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;

struct UbraEngine {
  explicit UbraEngine(const char* plan) {
    engine.faults().set(parseFaultPlan(plan));
    engine.beginSession();
  }
  // Sends one request line and returns the text ready for the wire `ahead` from now, chunk by chunk.
  std::vector<std::string> exchange(const std::string& request, Clock::duration ahead = 0ms, bool* drop = nullptr) {
    engine.input(asBytes(request + "\n"));
    const Engine::Ready r = engine.takeReady(Clock::now() + ahead);
    if (drop) *drop = r.drop;
    std::vector<std::string> chunks;
    for (const Bytes& c : r.chunks) chunks.push_back(asString(c));
    return chunks;
  }
  Engine engine{std::make_unique<UbraModel>(), LinkKind::Pty};
};

using Lines = std::vector<std::string>;

TEST(UbraFaults, FrameFaultsShapeTheAnswerLines) {
  {
    UbraEngine e("truncate,times=1");
    // The first 15 of the 30 bytes of "IDrUBRAS050-FW1.20-SNUB000001\n".
    EXPECT_EQ(e.exchange("#IDr"), Lines{"IDrUBRAS050-FW1"});
    EXPECT_EQ(e.exchange("#STr"), Lines{"STr0\n"});
  }
  {
    UbraEngine e("garbage=5,times=1");
    const Lines r = e.exchange("#STr");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].size(), 5u);
    EXPECT_EQ(r[1], "STr0\n");
  }
  {
    // Past the host's 200 ms reply time-out.
    UbraEngine e("delay=400");
    EXPECT_TRUE(e.exchange("#SCr", 200ms).empty());
    EXPECT_EQ(asString(e.engine.takeReady(Clock::now() + 400ms).chunks.at(0)), "SCr0\n");
  }
  {
    UbraEngine e("drop-after=1");
    bool drop = false;
    EXPECT_EQ(e.exchange("#SCr", 0ms, &drop), Lines{"SCr0\n"});
    EXPECT_TRUE(drop);
  }
  {
    // The lines carry no checksum: the fault leaves them whole and says so.
    UbraEngine e("bad-crc");
    EXPECT_EQ(e.exchange("#SCr"), Lines{"SCr0\n"});
    EXPECT_EQ(e.engine.faults().counters().checksumUnavailable, 1u);
  }
}

TEST(UbraFaults, InstrumentErrorStopsTheRunningPumpUntilTheHostWritesIdle) {
  UbraEngine e("");
  e.exchange("#FSw010");
  EXPECT_EQ(e.exchange("#STw2"), Lines{"STw\n"});
  e.engine.faults().setInstrumentError(true);
  EXPECT_EQ(e.exchange("#SCr"), Lines{"SCr4070\n"}) << "error 7, motor overcurrent";
  EXPECT_EQ(e.exchange("#STr"), Lines{"STr4\n"});
  for (const char* refused : {"FAr", "STw", "IDr", "PSr"})
    EXPECT_EQ(e.exchange(std::string("#") + refused + (refused[2] == 'w' ? "0" : "")),
              Lines{std::string(refused) + "ERR\n"});
  e.engine.faults().setInstrumentError(false);
  // The error stays until the host takes the pump through idle.
  EXPECT_EQ(e.exchange("#SCr"), Lines{"SCr4070\n"});
  EXPECT_EQ(e.exchange("#STw2"), Lines{"STwERR\n"});
  EXPECT_EQ(e.exchange("#STw0"), Lines{"STw\n"});
  EXPECT_EQ(e.exchange("#STw2"), Lines{"STw\n"});
  EXPECT_EQ(e.exchange("#FAr"), Lines{"FAr10\n"});
}

TEST(UbraFaults, ANewSessionForgetsThePartialLineButNotTheRunningPump) {
  UbraEngine e("");
  e.exchange("#FSw010");
  e.exchange("#STw2");
  e.engine.input(asBytes("#FS"));  // the host went away in the middle of a line
  e.engine.beginSession();
  EXPECT_EQ(e.exchange("#FAr"), Lines{"FAr10\n"});
  EXPECT_EQ(e.exchange("#SCr"), Lines{"SCr2000\n"});
}

}  // namespace
}  // namespace kvo::sim
