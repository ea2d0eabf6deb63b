// The HID box models on a clock of the test's own: the reports of the own
// signals, the script player, the timed faults and the settings.
#include <gtest/gtest.h>

#include <fstream>

#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/model_registry.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace hidbox;

// Collects what the model sends, with the test's time in ms from the box's start.
struct BoxSession : Session {
  struct Sent {
    std::uint64_t ms;
    Bytes report;
  };
  // The clock is plain data: `now()` hands the model `time`, and only the tests move it, so no
  // test sleeps and a run gives the same times on every machine.
  Clock::time_point start;
  Clock::time_point time;
  std::vector<Sent> sent;
  // One entry per `dropLink` call. An empty optional stands for a drop with no time of return.
  std::vector<std::optional<Clock::time_point>> drops;

  // Copies the bytes out of the view, because the list outlives the call and a view does not own
  // what it shows.
  void send(ByteView frame) override { sent.push_back({ms(), Bytes(frame.begin(), frame.end())}); }
  void setModemLines(ModemLines) override {}
  ModemLines modemLines() const override { return {}; }
  HostLines hostLines() const override { return {}; }
  bool instrumentError() override { return false; }
  LinkKind link() const override { return LinkKind::Hid; }
  Clock::time_point now() const override { return time; }
  void log(std::string_view) override {}
  void dropLink(std::optional<Clock::time_point> backAt) override { drops.push_back(backAt); }
  // Whole milliseconds, rounded down. The result is unsigned, so `time` must not lie before
  // `start`.
  std::uint64_t ms() const { return std::chrono::duration_cast<std::chrono::milliseconds>(time - start).count(); }
};

// The model started, and ticked along the endpoint's way up to `untilMs`.
struct Box {
  // The model is declared before the session, and both constructors end in `powerOn()`, so a `Box`
  // is ready to run as soon as it exists.
  HidBoxModel model;
  BoxSession session;
  explicit Box(Options options) : model(std::move(options)) { powerOn(); }
  explicit Box(Preset preset, std::vector<std::pair<std::string, std::string>> settings = {})
      : model(preset) {
    // Settings go in one at a time in the given order, and before `powerOn()`, so that the reset
    // already finds them in place.
    for (const auto& [k, v] : settings) model.setOption(k, v);
    powerOn();
  }
  // The order matters: the reset comes first, because the start time read next is an optional that
  // is dereferenced unchecked. The session's clock then begins at that instant, which makes every
  // report time count from 0 ms.
  void powerOn() {
    model.reset();
    session.start = *model.startTime();
    session.time = session.start;
  }
  // Jumps from one due tick to the next instead of stepping by a fixed amount. A tick due exactly
  // at `untilMs` still runs, so a 5 ms period run to 10 gives reports at 0, 5 and 10 ms. Later
  // calls go on from where the clock stands.
  void runTo(std::uint64_t untilMs) {
    for (;;) {
      const auto due = model.nextTickDue(session.time);
      if (!due || model.tickInterval() == 0ms || *due > session.start + std::chrono::milliseconds(untilMs)) break;
      // A tick that is already overdue runs at the present time. Without the maximum the clock
      // would go backwards.
      session.time = std::max(session.time, *due);
      model.tick(session);
      // A new drop ends the run at once and leaves the clock at the instant of the drop, not at
      // `untilMs`, as an endpoint would stop ticking a box that is gone.
      if (!session.drops.empty() && session.drops.size() > handledDrops) return;
    }
    // Reached when no further tick falls in the span. The clock still moves to the end, so the
    // next call starts from the asked time.
    session.time = session.start + std::chrono::milliseconds(untilMs);
  }
  // How many entries of `drops` the test has dealt with. It must be raised after a drop, or the
  // next `runTo` returns after its first tick.
  std::size_t handledDrops = 0;
};

// High byte first: 0x03 0xE8 gives 3 * 256 + 232 = 1000.
std::uint16_t counter(const Bytes& r) { return static_cast<std::uint16_t>(r[2] << 8 | r[3]); }
// High byte first as well: 0x09 0xC4 gives 2500 mV.
std::uint16_t analog(const Bytes& r) { return static_cast<std::uint16_t>(r[6] << 8 | r[7]); }

// Wants an exact match, so the time asked for must be one at which a report was sent. It throws on
// a miss, which fails the test with the time in the message instead of comparing some other
// report. With several reports in one millisecond the first is returned.
const BoxSession::Sent& reportAt(const BoxSession& s, std::uint64_t ms) {
  for (const auto& r : s.sent)
    if (r.ms == ms) return r;
  throw std::runtime_error("no report at " + std::to_string(ms) + " ms");
}

// The inputs and the analog input a report shows at an instant.
struct Expect {
  std::uint64_t ms;
  int input1, input2, mv;
};

// Checks bytes 4 and 5 as the two inputs and bytes 6 and 7 as the analog value. The trace adds the
// row's time to a failure, since all rows share the same three checks.
void expectLevels(const BoxSession& s, std::initializer_list<Expect> table) {
  for (const auto& e : table) {
    SCOPED_TRACE(e.ms);
    const auto& r = reportAt(s, e.ms).report;
    EXPECT_EQ(r[4], e.input1);
    EXPECT_EQ(r[5], e.input2);
    EXPECT_EQ(analog(r), e.mv);
  }
}

TEST(HidBoxModel, OwnReportsCarryIdKindCounterAndLevelsEveryPeriod) {
  Box box(Preset::Nerio, {{"counter-start", "1000"}});
  // With the preset's 10 ms period the last report before 95 ms is the one at 90, so ten are
  // expected, counting the one at 0.
  box.runTo(95);
  ASSERT_EQ(box.session.sent.size(), 10u);
  for (std::size_t k = 0; k < box.session.sent.size(); ++k) {
    const auto& [ms, r] = box.session.sent[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(ms, 10 * k);
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 3);
    // The counter advances by the milliseconds passed, not by one per report: the tenth report, at
    // 90 ms, carries 1090.
    EXPECT_EQ(counter(r), 1000 + 10 * k);
    EXPECT_EQ(r[8], 0);
  }
  EXPECT_EQ(box.model.reportsSent(), 10u);
}

TEST(HidBoxModel, CounterWrapsAt65536) {
  // Steps of 5 ms from 65530 reach 65535, the largest 16-bit value, and then 65540 - 65536 = 4.
  Box box(Preset::RiloHid, {{"counter-start", "65530"}, {"period-ms", "5"}});
  box.runTo(10);
  ASSERT_EQ(box.session.sent.size(), 3u);
  EXPECT_EQ(counter(box.session.sent[0].report), 65530);
  EXPECT_EQ(counter(box.session.sent[1].report), 65535);
  EXPECT_EQ(counter(box.session.sent[2].report), 4);
}

TEST(HidBoxModel, NerioShowsTheCollectorsRun) {
  // Defaults: a 20 s cycle, the start pulse 0-200 ms, recycling 1000-3000 ms,
  // four fractions of 2000 ms from 4000 ms every 3000 ms with 100 ms ramps
  // between 2500 and 200 mV.
  Box box(Preset::Nerio);
  // Runs a little past one cycle, so that the last two rows show the start pulse coming again at
  // 20000 ms.
  box.runTo(20100);
  // Both inputs read 0 while their signal is active, and an edge belongs to the new level: input 1
  // is 0 at 190 and 1 at 200. Halfway down a ramp the value is 2500 - 2300 / 2 = 1350. A fraction
  // holds 200 mV up to its end and ramps up after it, so 6000 still shows 200 and 6100 shows 2500.
  // The fourth fraction starts at 4000 + 3 * 3000 = 13000.
  expectLevels(box.session, {
      {0, 0, 1, 2500},      {190, 0, 1, 2500},    {200, 1, 1, 2500},     {990, 1, 1, 2500},
      {1000, 1, 0, 2500},   {2990, 1, 0, 2500},   {3000, 1, 1, 2500},    {4000, 1, 1, 2500},
      {4050, 1, 1, 1350},   {4100, 1, 1, 200},    {5990, 1, 1, 200},     {6000, 1, 1, 200},
      {6050, 1, 1, 1350},   {6100, 1, 1, 2500},   {7000, 1, 1, 2500},    {7100, 1, 1, 200},
      {13000, 1, 1, 2500},  {14000, 1, 1, 200},   {15100, 1, 1, 2500},   {20000, 0, 1, 2500},
      {20100, 0, 1, 2500},
  });
}

TEST(HidBoxModel, ContactBounceFlipsAfterEachEdgeForTheBounceTime) {
  // A 1 ms period gives a report for every millisecond, which the loops below need: with the
  // default period most of their look-ups would throw.
  Box box(Preset::Nerio, {{"period-ms", "1"}, {"bounce-ms", "20"}, {"bounce-step-ms", "3"}});
  box.runTo(3040);
  std::string input2;
  for (std::uint64_t ms = 997; ms < 1025; ++ms) input2 += reportAt(box.session, ms).report[5] ? '1' : '0';
  // Off at 1000 ms; on again in the odd 3 ms steps until 1020 ms.
  EXPECT_EQ(input2, "111" "000111000111000111" "00" "00000");
  // The other edge bounces back the same way, from on to off.
  std::string back;
  for (std::uint64_t ms = 3000; ms < 3021; ++ms) back += reportAt(box.session, ms).report[5] ? '1' : '0';
  // The seventh step begins at 3018 with the new level, and the bounce ends at 3020 on that same
  // level, so the last three characters are alike.
  EXPECT_EQ(back, "111000111000111000111");
}

TEST(HidBoxModel, RiloHidShowsSquareWavesAndATriangle) {
  // Input 1 off for the first half of 2000 ms, input 2 of 3000 ms; the analog
  // input 0 -> 1600 -> 0 mV over 8000 ms.
  Box tri(Preset::RiloHid);
  tri.runTo(8000);
  // The triangle climbs 1600 mV in 4000 ms, so 1000 ms gives 400, and 10 ms before the end leaves
  // 1600 * 10 / 4000 = 4. At 8000 input 2 is 2000 ms into its third period and so on, although the
  // analog input has started over.
  expectLevels(tri.session, {{0, 0, 0, 0},    {1000, 1, 0, 400},  {2000, 0, 1, 800},  {3000, 1, 0, 1200},
                         {4000, 0, 0, 1600}, {6000, 0, 0, 800}, {7990, 1, 1, 4},     {8000, 0, 1, 0}});
}

TEST(HidBoxModel, OtherWavesReachTheSameLevels) {
  struct Case {
    const char* wave;
    std::uint64_t ms;
    int mv;
  };
  // The ramp rises over the whole 8000 ms: 1600 * 7990 / 8000 = 1598. The sine swings by 800
  // around 800 mV, so it peaks after a quarter of the cycle and reaches 0 after three quarters.
  const Case cases[] = {{"ramp", 0, 0},    {"ramp", 2000, 400},  {"ramp", 7990, 1598}, {"sine", 0, 800},
                        {"sine", 2000, 1600}, {"sine", 6000, 0}, {"sine", 4000, 800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wave) + " " + std::to_string(c.ms));
    Options o = presetOptions(Preset::RiloHid);
    HidBoxModel m(o);
    m.setOption("wave", c.wave);
    // Asks for the levels directly from the options and a time, with no session and no ticks.
    EXPECT_EQ(levelsAt(m.options(), c.ms).analogMv, c.mv);
  }
}

TEST(HidBoxModel, PlaysAScriptAtItsTimesAndThenFallsSilent) {
  Options o = presetOptions(Preset::Nerio);
  // Each line is a time in ms and the report's bytes in hex. Two lines share 10 ms and differ in
  // length, and the last is longer than the own reports, which shows that a script's reports go
  // out as written.
  o.script = parseReportScript(
      "0 00 03 03 E8 01 01 03 20 00\n"
      "10 00 03 03 F2 00 01 03 20 00\n"
      "10 00 02 03 F2 00 01 03 20\n"
      "250 07 03 04 E2 00 00 02 58 00 11 22\n",
      "s");
  Box box(o);
  // One millisecond before the next line is due, as is 249 below, so a report sent early would
  // show in the count.
  box.runTo(9);
  ASSERT_EQ(box.session.sent.size(), 1u);
  box.runTo(249);
  ASSERT_EQ(box.session.sent.size(), 3u);
  EXPECT_EQ(box.session.sent[1].ms, 10u);
  EXPECT_EQ(box.session.sent[2].report, (Bytes{0x00, 0x02, 0x03, 0xF2, 0x00, 0x01, 0x03, 0x20}));
  box.runTo(1000);
  ASSERT_EQ(box.session.sent.size(), 4u);
  EXPECT_EQ(box.session.sent[3].ms, 250u);
  EXPECT_EQ(box.session.sent[3].report, (Bytes{0x07, 0x03, 0x04, 0xE2, 0x00, 0x00, 0x02, 0x58, 0x00, 0x11, 0x22}));
  // After the last line both ways of asking for a next tick say there is none, and either one ends
  // `runTo`.
  EXPECT_EQ(box.model.tickInterval(), 0ms);
  EXPECT_EQ(box.model.nextTickDue(box.session.time), std::nullopt);
}

TEST(HidBoxModel, ATickLateSendsEveryDueScriptReportInOrder) {
  Options o = presetOptions(Preset::RiloHid);
  o.script = parseReportScript("0 00 03 00 01\n5 00 03 00 02\n7 00 03 00 03\n30 00 03 00 04\n", "s");
  Box box(o);
  // Moves the clock without ticking, so the reports of 0, 5 and 7 ms are all overdue when the
  // single tick comes. The one for 30 ms must stay behind.
  box.session.time = box.session.start + 20ms;
  box.model.tick(box.session);
  ASSERT_EQ(box.session.sent.size(), 3u);
  EXPECT_EQ(box.session.sent[2].report, (Bytes{0x00, 0x03, 0x00, 0x03}));
  EXPECT_EQ(box.model.nextTickDue(box.session.time), box.session.start + 30ms);
}

TEST(HidBoxModel, TimedFaultsSilenceAndRekindReports) {
  // A span is written as start plus length and leaves out its end: 100+50 silences 100 to 140, and
  // the report at 150 is back. In the same way 200 and 210 carry kind 9, and 220 carries 3 again.
  Box box(Preset::RiloHid, {{"silence", "100+50"}, {"wrong-kind", "200+20"}, {"fault-kind", "9"}});
  box.runTo(300);
  std::vector<std::uint64_t> times;
  for (const auto& r : box.session.sent) times.push_back(r.ms);
  for (std::uint64_t ms : {100, 110, 140}) EXPECT_EQ(std::count(times.begin(), times.end(), ms), 0) << ms;
  for (std::uint64_t ms : {90, 150, 190, 220}) EXPECT_EQ(reportAt(box.session, ms).report[1], 3) << ms;
  for (std::uint64_t ms : {200, 210}) EXPECT_EQ(reportAt(box.session, ms).report[1], 9) << ms;
  // A silence without an end lasts.
  Box quiet(Preset::Nerio, {{"silence", "50"}});
  quiet.runTo(1000);
  // The reports at 0, 10, 20, 30 and 40 ms; the one at 50 is already silenced.
  EXPECT_EQ(quiet.session.sent.size(), 5u);
}

TEST(HidBoxModel, ReportLengthAndIdShapeEveryReportAndTheDescriptor) {
  Box shortBox(Preset::Nerio, {{"report-length", "8"}});
  shortBox.runTo(0);
  ASSERT_EQ(shortBox.session.sent.size(), 1u);
  // Eight bytes cut off the last byte of the usual nine. The levels are those of 0 ms, with 0x09C4
  // for 2500 mV.
  EXPECT_EQ(shortBox.session.sent[0].report, (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x09, 0xC4}));
  // The length setting counts the id byte, but the descriptor's count does not: 8 becomes 0x07
  // here.
  EXPECT_EQ(reportDescriptor(shortBox.model.options()),
            (Bytes{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x07,
                   0x09, 0x01, 0x81, 0x02, 0xC0}));
  Box numbered(Preset::Nerio, {{"report-id", "7"}, {"report-length", "300"}});
  numbered.runTo(0);
  ASSERT_EQ(numbered.session.sent.size(), 1u);
  EXPECT_EQ(numbered.session.sent[0].report.size(), 300u);
  EXPECT_EQ(numbered.session.sent[0].report[0], 7);
  const Bytes d = reportDescriptor(numbered.model.options());
  // A report id adds two bytes to the descriptor, which moves everything after them by two. The
  // count then sits at offset 16 instead of 14, and takes two bytes, low byte first, because 299
  // does not fit in one.
  EXPECT_EQ(Bytes(d.begin() + 7, d.begin() + 9), (Bytes{0x85, 0x07}));
  EXPECT_EQ(Bytes(d.begin() + 16, d.begin() + 19), (Bytes{0x96, 0x2B, 0x01}));  // 299 payload bytes
}

TEST(HidBoxModel, UnplugDropsTheLinkAndPowersOnAgainAtItsEnd) {
  Box box(Preset::Nerio, {{"unplug", "100+55"}, {"counter-start", "500"}});
  // Returns at the drop, long before 400 ms.
  box.runTo(400);
  ASSERT_EQ(box.session.drops.size(), 1u);
  EXPECT_EQ(box.session.drops[0], box.session.start + 155ms);
  EXPECT_EQ(box.session.sent.back().ms, 90u);  // nothing at or after the unplug
  // The endpoint starts the next session when the box is back.
  box.handledDrops = 1;
  box.model.reset();
  box.runTo(200);
  // The first session sent ten reports, at 0 to 90 ms, so index 10 is the first of the second. Its
  // periods count from the return at 155, hence the next at 165.
  const auto& first = box.session.sent[10];
  EXPECT_EQ(first.ms, 155u);
  EXPECT_EQ(counter(first.report), 500);  // the box's counter starts again
  EXPECT_EQ(counter(reportAt(box.session, 165).report), 510);
  // One for the reset in the constructor and one for the reset above.
  EXPECT_EQ(box.model.powerOns(), 2u);
}

TEST(HidBoxModel, ScriptUnplugLinesUnplugAndDropWhatFallsIntoTheGap) {
  Options o = presetOptions(Preset::RiloHid);
  // The gap runs from 20 to 60 ms. The report at 30 falls into it and is lost, not sent late,
  // while the one at the very instant of the replug goes out.
  o.script = parseReportScript("0 00 03 00 01\n20 unplug\n30 00 03 00 02\n60 replug\n60 00 03 00 03\n", "s");
  Box box(o);
  box.runTo(100);
  ASSERT_EQ(box.session.drops.size(), 1u);
  EXPECT_EQ(box.session.drops[0], box.session.start + 60ms);
  box.handledDrops = 1;
  box.model.reset();
  box.runTo(100);
  ASSERT_EQ(box.session.sent.size(), 2u);
  EXPECT_EQ(box.session.sent[1].report, (Bytes{0x00, 0x03, 0x00, 0x03}));
  // An unplug without a replug is for good.
  Options never = presetOptions(Preset::RiloHid);
  never.script = parseReportScript("0 00 03\n20 unplug\n30 00 03\n", "s");
  Box gone(never);
  gone.runTo(100);
  ASSERT_EQ(gone.session.drops.size(), 1u);
  EXPECT_EQ(gone.session.drops[0], std::nullopt);
}

TEST(HidBoxModel, SettingsRefuseUnknownKeysAndBadValues) {
  HidBoxModel m(Preset::Nerio);
  m.setOption("serial", "");
  m.setOption("version", "0x0A10");
  // Read as hex even without a prefix: "1234" is 0x1234, not 1234.
  m.setOption("vid", "1234");
  EXPECT_EQ(m.options().serial, "");
  EXPECT_EQ(m.options().version, 0x0A10);
  EXPECT_EQ(m.options().vendorId, 0x1234);
  // A span needs a number on both sides of its plus sign, and the id 256 does not fit in a
  // report's one id byte.
  const std::pair<const char*, const char*> bad[] = {
      {"colour", "red"},      {"period-ms", "0"},      {"version", "12345"}, {"vid", "xyz"},
      {"report-length", "1"}, {"report-id", "256"},    {"unplug", "100+"},   {"unplug", "+5"},
      {"silence", "a+5"},     {"wave", "square"},
  };
  EXPECT_THROW(m.setOption("serial", std::string(127, 'x')), std::invalid_argument);
  for (const auto& [k, v] : bad) EXPECT_THROW(m.setOption(k, v), std::invalid_argument) << k << "=" << v;
  const std::string path = ::testing::TempDir() + "hid_box_bad_script.txt";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the model opens it. The single digit on the second line is what must be refused.
  std::ofstream(path) << "0 00 03\n1 00 3\n";
  try {
    m.setOption("reports", path);
    ADD_FAILURE() << "a bad script was taken";
  } catch (const std::invalid_argument& e) {
    // Searching backwards from position 0 finds only a match at the very start, so this checks
    // that the message begins with the path and the line number 2.
    EXPECT_EQ(std::string(e.what()).rfind(path + ":2: ", 0), 0u) << e.what();
  }
}

TEST(HidBoxModel, RegistryHoldsBothPresetsWithTheirIdentity) {
  for (const char* name : {"nerio", "rilohid"}) {
    auto model = ModelRegistry::instance().create(name);
    auto* box = dynamic_cast<HidBoxModel*>(model.get());
    // Stops the test here if the registry built another type, because the lines below use the
    // pointer.
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->name(), name);
    EXPECT_EQ(box->options().vendorId, 0x03EB);
    EXPECT_EQ(box->options().productId, 0x2013);
    EXPECT_EQ(box->options().product, "RILOHID");
    EXPECT_EQ(box->options().version, 0x0102);
    // The serial is the one checked value that differs between the presets. The name becomes a
    // string so that the text is compared and not the pointer.
    EXPECT_EQ(box->options().serial, std::string(name) == "nerio" ? "NER00001" : "RHD00001");
  }
}

}  // namespace
}  // namespace kvo::sim
