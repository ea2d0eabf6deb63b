// The HID boxes as a host in this process reaches them: found by enumeration
// with their ids and product string, identity and capabilities read through
// the HID calls, reports read overlapped; the script player's timing, the
// unplug and replug, each fault, and `instrument-sim run <box> --hid`.
#include <gtest/gtest.h>

#if KVO_SIM_HAVE_HID
#include <fstream>
#include <sstream>

#include "kvo/sim/cli.h"
#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/hid_endpoint.h"
#include "kvo/sim/hid_host.h"
#include "kvo/sim/model_registry.h"
#include "kvo/win/error.h"
#include "sim_test_util.h"
#include "wait_for.h"
#endif

namespace kvo::sim {
namespace {

#if !KVO_SIM_HAVE_HID
TEST(HidBoxLink, NeedsThePlatformVirtualDevice) { GTEST_SKIP() << "virtual HID devices are not built"; }
#else

using namespace kvo::sim::testing;
using namespace std::chrono_literals;

std::unique_ptr<HidEndpoint> box(const char* name, std::vector<std::pair<std::string, std::string>> settings = {}) {
  auto model = ModelRegistry::instance().create(name);
  for (const auto& [k, v] : settings) model->setOption(k, v);
  return startHidBox(std::move(model));
}

std::string scriptFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

std::uint16_t linkCounter(const Bytes& r) { return static_cast<std::uint16_t>(r[2] << 8 | r[3]); }

// Reads until a report comes or `limit` passes.
std::optional<Bytes> nextReport(HidHost& host, std::chrono::milliseconds limit = 2000ms, unsigned* error = nullptr) {
  return host.read(static_cast<unsigned>(limit.count()), error);
}

TEST(HidBoxLink, HostFindsEachBoxWithTheIdentityAndDescriptorItLooksFor) {
  struct Case {
    const char* model;
    std::vector<std::pair<std::string, std::string>> settings;
    std::wstring serial;
    std::uint16_t version;
    std::uint16_t inputLength;
  };
  const Case cases[] = {
      {"nerio", {}, L"NER00001", 0x0102, 9},
      {"rilohid", {}, L"RHD00001", 0x0102, 9},
      {"nerio", {{"serial", "BOX-7"}, {"version", "0210"}, {"report-length", "65"}}, L"BOX-7", 0x0210, 65},
      {"rilohid", {{"serial", ""}, {"report-id", "4"}}, L"", 0x0102, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto endpoint = box(c.model, c.settings);
    EXPECT_EQ(endpoint->describe().rfind("hid 03EB:2013 ", 0), 0u) << endpoint->describe();
    const auto paths = findHidDevices(0x03EB, 0x2013, L"RILOHID");
    ASSERT_EQ(std::count(paths.begin(), paths.end(), endpoint->device().devicePath()), 1);
    HidHost host(endpoint->device().devicePath());
    ASSERT_TRUE(host.isOpen());
    const auto id = host.identity();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->vendorId, 0x03EB);
    EXPECT_EQ(id->productId, 0x2013);
    EXPECT_EQ(id->product, L"RILOHID");
    EXPECT_EQ(id->serial, c.serial);
    EXPECT_EQ(id->hasSerial, !c.serial.empty());
    EXPECT_EQ(id->version, c.version);
    EXPECT_EQ(id->inputLength, c.inputLength);
    EXPECT_EQ(id->outputLength, 0);
    EXPECT_EQ(id->featureLength, 0);
  }
  // Another product string is not the box.
  auto other = box("nerio", {{"product", "RILOHID2"}});
  const auto paths = findHidDevices(0x03EB, 0x2013, L"RILOHID");
  EXPECT_EQ(std::count(paths.begin(), paths.end(), other->device().devicePath()), 0);
}

TEST(HidBoxLink, OwnSignalReportsArriveEveryPeriodWithTheCounterRunning) {
  // Timed from before the box exists: a host that opens it late finds the
  // first reports queued and reads them at once, but the twelfth cannot
  // come before eleven periods of the box's own.
  const auto started = Clock::now();
  auto endpoint = box("rilohid", {{"counter-start", "65500"}});
  HidHost host(endpoint->device().devicePath());
  ASSERT_TRUE(host.isOpen());
  std::vector<Bytes> reports;
  while (reports.size() < 12) {
    auto r = nextReport(host);
    ASSERT_TRUE(r);
    reports.push_back(*r);
  }
  const auto took = Clock::now() - started;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(reports[i].size(), 9u);
    EXPECT_EQ(reports[i][0], 0);
    EXPECT_EQ(reports[i][1], 3);
    if (i > 0) {
      EXPECT_EQ(static_cast<std::uint16_t>(linkCounter(reports[i]) - linkCounter(reports[i - 1])), 10);
    }
  }
  EXPECT_GE(took, 100ms);  // eleven periods of 10 ms after the first
}

TEST(HidBoxLink, ScriptReportsArriveAtTheirTimesWithTheirBytes) {
  // The box plays from its start: the reports are far enough apart on a
  // slow machine for the host to open the device before the second.
  const auto step = kvo::test::scaled(200ms);
  const std::string path = scriptFile("hid_box_link_script.txt",
                                      "# three reports\n"
                                      "0 00 03 03 E8 01 00 03 20 00\n" +
                                          std::to_string(step.count()) + " 00 03 04 B0 00 00 02 58 00\n" +
                                          std::to_string(2 * step.count()) + " 00 03 05 78 01 01 0B B8\n");
  auto endpoint = box("nerio", {{"reports", path}});
  HidHost host(endpoint->device().devicePath());
  ASSERT_TRUE(host.isOpen());
  // The first may have gone before the host opened the device.
  std::vector<std::pair<Clock::time_point, Bytes>> got;
  while (got.size() < 3) {
    auto r = nextReport(host, 1500ms + 2 * step);
    if (!r) break;
    got.emplace_back(Clock::now(), *r);
  }
  ASSERT_GE(got.size(), 2u);
  const auto& second = got[got.size() - 2];
  const auto& third = got.back();
  EXPECT_EQ(second.second, (Bytes{0x00, 0x03, 0x04, 0xB0, 0x00, 0x00, 0x02, 0x58, 0x00}));
  // One byte short of a report, it reaches the host as short as it was sent.
  EXPECT_EQ(third.second, (Bytes{0x00, 0x03, 0x05, 0x78, 0x01, 0x01, 0x0B, 0xB8}));
  const auto gap = third.first - second.first;
  EXPECT_GE(gap, step * 3 / 4);
  EXPECT_LE(gap, step * 2);
  unsigned error = 0;
  EXPECT_FALSE(nextReport(host, 300ms, &error)) << "the script is over";
}

TEST(HidBoxLink, TimedUnplugTakesTheBoxAwayAndBringsItBack) {
  auto endpoint = box("nerio", {{"unplug", "150+400"}, {"counter-start", "1000"}});
  const auto path = endpoint->device().devicePath();
  auto host = std::make_unique<HidHost>(path);
  ASSERT_TRUE(host->isOpen());
  unsigned error = 0;
  while (nextReport(*host, 1000ms, &error)) {
  }
  EXPECT_EQ(error, unsigned(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_FALSE(endpoint->device().plugged());
  const auto present = findHidDevices(0x03EB, 0x2013);
  EXPECT_EQ(std::count(present.begin(), present.end(), path), 0) << "an unplugged box is not enumerated";
  ASSERT_TRUE(waitFor([&] { return endpoint->device().plugged(); }, 2000ms));
  host = std::make_unique<HidHost>(path);
  ASSERT_TRUE(host->isOpen());
  const auto r = nextReport(*host);
  ASSERT_TRUE(r);
  // Powered on again: the counter starts over.
  EXPECT_LT(linkCounter(*r), 1300);
  EXPECT_GE(linkCounter(*r), 1000);
  EXPECT_EQ(endpoint->faults().counters().sessions, 2u);
}

TEST(HidBoxLink, ScriptUnplugAndReplugLinesDoTheSame) {
  const std::string path = scriptFile("hid_box_link_unplug.txt",
                                      "0 00 03 00 00 01 01 00 00\n"
                                      "100 unplug\n"
                                      "350 replug\n"
                                      "400 00 03 00 0A 01 01 00 00\n");
  auto endpoint = box("rilohid", {{"reports", path}});
  const auto device = endpoint->device().devicePath();
  ASSERT_TRUE(waitFor([&] { return !endpoint->device().plugged(); }, 2000ms));
  ASSERT_TRUE(waitFor([&] { return endpoint->device().plugged(); }, 2000ms));
  HidHost host(device);
  ASSERT_TRUE(host.isOpen());
  EXPECT_EQ(nextReport(host), (Bytes{0x00, 0x03, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x00}));
}

TEST(HidBoxLink, ReportFaultsReachTheHost) {
  // Report length and id: the whole run.
  {
    auto endpoint = box("nerio", {{"report-length", "8"}});
    HidHost host(endpoint->device().devicePath());
    const auto r = nextReport(host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 8u);
  }
  {
    auto endpoint = box("nerio", {{"report-id", "7"}});
    HidHost host(endpoint->device().devicePath());
    const auto r = nextReport(host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 9u);
    EXPECT_EQ((*r)[0], 7);
    EXPECT_EQ((*r)[1], 3);
  }
  // Wrong kind, then silence, by time.
  {
    auto endpoint = box("rilohid", {{"wrong-kind", "0+300"}, {"silence", "300+500"}});
    HidHost host(endpoint->device().devicePath());
    const auto r = nextReport(host);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[1], 2);
    while (auto more = nextReport(host, 200ms)) EXPECT_EQ((*more)[1], 2);
    const auto quietFrom = Clock::now();
    const auto after = nextReport(host, 1500ms);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)[1], 3);
    EXPECT_GE(Clock::now() - quietFrom, 250ms);
  }
  // The plan's frame faults: a garbage report of its own, a halved report.
  {
    auto endpoint = box("nerio");
    // From 200 ms on the inputs are on and the analog input high: no zeros in bytes 4-7.
    std::this_thread::sleep_for(250ms);
    HidHost host(endpoint->device().devicePath());
    endpoint->faults().set(parseFaultPlan("garbage=8,truncate,times=1"));
    std::vector<Bytes> got;
    for (int i = 0; i < 40; ++i) {
      auto r = nextReport(host);
      ASSERT_TRUE(r);
      got.push_back(*r);
    }
    EXPECT_EQ(endpoint->faults().counters().garbageInjections, 1u);
    EXPECT_EQ(endpoint->faults().counters().truncatedFrames, 1u);
    std::size_t halved = 0, whole = 0;
    // Each reaches the host as long as it went out: the halved report 4
    // bytes (id, kind, counter), the garbage its 8.
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_GE(got[i].size(), 2u);
      if (got[i].size() == 4 && got[i][1] == 3) {
        ++halved;
        // The garbage went just ahead of it, a report of its own: id 0, random bytes.
        ASSERT_GE(i, 1u);
        EXPECT_EQ(got[i - 1].size(), 8u);
        EXPECT_EQ(got[i - 1][0], 0);
      } else if (got[i].size() == 9 && got[i][1] == 3 && got[i][4] == 1 && got[i][5] == 1) {
        ++whole;
      }
    }
    EXPECT_EQ(halved, 1u);
    EXPECT_GE(whole, got.size() - 2);
  }
  // The plan's drop unplugs until the plan is set again.
  {
    auto endpoint = box("nerio");
    const auto path = endpoint->device().devicePath();
    endpoint->faults().set(parseFaultPlan("drop-after=3"));
    ASSERT_TRUE(waitFor([&] { return !endpoint->device().plugged(); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(endpoint->device().plugged());
    endpoint->faults().clear();
    ASSERT_TRUE(waitFor([&] { return endpoint->device().plugged(); }));
    HidHost host(path);
    EXPECT_TRUE(nextReport(host));
  }
}

TEST(HidBoxLink, RunPrintsReportsAndSelftestReadsThemAsAHost) {
  {
    std::ostringstream out, err;
    const int status = runCommandLine({"run", "rilohid", "--hid", "--selftest", "--seconds", "0.3"}, out, err,
                                      [](const RunOptions&, Endpoint&) { FAIL() << "selftest waits itself"; });
    EXPECT_EQ(status, 0) << out.str() << err.str();
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("hid 03EB:2013 ", 0), 0u) << text;
    EXPECT_NE(text.find("# selftest: serial \"RHD00001\", version 1.02, input reports of 9 bytes\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" 00 03 "), std::string::npos) << text;
    EXPECT_NE(text.find("# selftest: "), text.rfind("# selftest: ")) << text;
  }
  {
    // A box that sends nothing fails the selftest.
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine({"run", "nerio", "--hid", "--selftest", "--seconds", "0.2", "--set", "silence=0"}, out,
                             err, [](const RunOptions&, Endpoint&) {}),
              1)
        << out.str();
    EXPECT_NE(out.str().find("# selftest: 0 reports read"), std::string::npos) << out.str();
  }
  {
    // Without --selftest each report sent is a script line, after the endpoint's line.
    const std::string path = scriptFile("hid_box_cli.txt", "0 00 03 00 01 01 01 00 05\n20 00 03 00 15 00 01 00 05\n");
    std::ostringstream out, err;
    const int status = runCommandLine({"run", "nerio", "--hid", "--reports", path}, out, err,
                                      [](const RunOptions&, Endpoint&) { std::this_thread::sleep_for(150ms); });
    EXPECT_EQ(status, 0) << err.str();
    std::istringstream lines(out.str());
    std::string first, second, third;
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, third);
    EXPECT_EQ(first.rfind("hid 03EB:2013 ", 0), 0u);
    EXPECT_EQ(second, "0 00 03 00 01 01 01 00 05");
    EXPECT_EQ(third, "20 00 03 00 15 00 01 00 05");
  }
  struct Usage {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string bad = scriptFile("hid_box_cli_bad.txt", "0 00 03\n5 0x03\n");
  const Usage usages[] = {
      {{"run", "nerio", "--tcp", "127.0.0.1:0"}, "nerio is a USB HID box: run it with --hid"},
      {{"run", "nerio", "--pty", "--selftest"}, "--selftest goes with --hid"},
      {{"run", "nerio", "--hid", "--reports", bad}, bad + ":2: "},
      {{"run", "echo", "--hid"}, "is no USB HID box"},
  };
  for (const auto& u : usages) {
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine(u.args, out, err, [](const RunOptions&, Endpoint&) {}), 2) << u.message;
    EXPECT_NE(err.str().find(u.message), std::string::npos) << err.str();
  }
}
#endif

}  // namespace
}  // namespace kvo::sim
