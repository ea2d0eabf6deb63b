// The Tavra simulator over a real loopback socket, as the module meets it.
#include "kvo/sim/tavra_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <thread>

#include "kvo/sim/cli.h"
#include "kvo/sim/engine.h"
#include "../fuzz/fuzz_session.h"
#include "tavra_test_util.h"

namespace kvo::sim {
namespace {

using namespace kvo::sim::testing;
using namespace kvo::sim::tavra;

// Used with port 0, so the system picks a free port and the tests read it back from the endpoint.
constexpr const char* kAddress = "127.0.0.61";

// Cuts a fixed-width field at its first zero. In a field filled to the last byte find() gives npos
// and the whole width is returned. The caller must make sure that at + width lies inside the
// buffer.
std::string text(ByteView b, std::size_t at, std::size_t width) {
  std::string s(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + width));
  return s.substr(0, s.find('\0'));
}

std::uint32_t bitsAt(ByteView b, std::size_t at) { return get32(b, at); }
// Lets floats be compared by their bit patterns: a streamed value must match exactly, with no
// tolerance.
std::uint32_t bitsOf(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Runs a TavraModel behind a TcpEndpoint and connects a TavraHost to it over loopback. Tests act
// through the host, as the module would, and look inside the model through withTavra(). Both
// pointers are null until start() is called, so that comes first in a test.
class TavraSim : public ::testing::Test {
 protected:
  void start(Options options = fastOptions()) {
    endpoint = std::make_unique<TcpEndpoint>(std::make_unique<TavraModel>(std::move(options)), kAddress, 0);
    // Must follow the endpoint: it was bound to port 0, and its real port is known once it exists.
    host = std::make_unique<TavraHost>(kAddress, endpoint->port());
  }
  static Options fastOptions() {
    Options o;
    o.lampInit = 0ms;  // lamps lit at power-on: Ready at once
    return o;
  }
  void withTavra(const std::function<void(TavraModel&)>& fn) {
    // The cast is unchecked; it holds because start() gives the endpoint a TavraModel.
    endpoint->withModel([&](Model& m, Session&) { fn(static_cast<TavraModel&>(m)); });
  }
  // Payload of the next status frame.
  Bytes status() {
    auto f = host->nextUnsolicited(kStatusFrame);
    // Throws because the fatal gtest assertions work only in functions returning void; gtest
    // reports the exception as a failure of the test.
    if (!f) throw std::runtime_error("no status frame");
    const auto p = framePayload(*f);
    return Bytes(p.begin(), p.end());
  }
  // The status after everything done so far: frames already queued are skipped.
  Bytes freshStatus() {
    host->unsolicited.clear();
    // Clearing drops what the host has already set aside, but one more status frame may have left
    // the instrument before the latest change. That one is thrown away and the second is returned,
    // so a call takes up to two status periods.
    status();
    return status();
  }
  // Replaces the whole subscription: subscribe(1, 0, 0) after subscribe(1, 0, 1) stops the channel
  // data. A failed ASSERT leaves this helper but not the calling test.
  void subscribe(std::uint8_t status, std::uint8_t spectra, std::uint8_t channels) {
    ASSERT_TRUE(host->exchange(kWriteSubscription, bytes4(status, spectra, channels)));
    ASSERT_EQ(host->lastCode, kWriteSubscription);
  }
  void expectRefused(std::uint16_t code, ByteView payload, TavraRefusal reason) {
    const auto r = host->exchange(code, payload);
    ASSERT_TRUE(r) << std::hex << code;
    // A refusal comes back under the request's code with the top bit set and carries the code and
    // a reason. For 0x0777 the reply code is 0x8777 and the payload is 0x0777 followed by
    // UnknownCommand.
    EXPECT_EQ(host->lastCode, 0x8000 | code) << std::hex << code;
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ(get16(*r, 0), code);
    EXPECT_EQ(get16(*r, 2), static_cast<std::uint16_t>(reason)) << std::hex << code;
  }

  std::unique_ptr<TcpEndpoint> endpoint;
  std::unique_ptr<TavraHost> host;
};

TEST_F(TavraSim, IdentifiesItselfAndKeepsTheUserSpecification) {
  start();
  const auto id = host->exchange(kReadIdentification);
  ASSERT_TRUE(id);
  EXPECT_EQ(host->lastCode, kReadIdentification);
  ASSERT_EQ(id->size(), 64u);
  EXPECT_EQ(text(*id, 0, 16), "Pelko UV-VIS");
  EXPECT_EQ(text(*id, 16, 4), "T600");
  EXPECT_EQ(text(*id, 20, 16), "Tavra");
  EXPECT_EQ(text(*id, 36, 8), "SIM00001");  // a full field has no terminator
  EXPECT_EQ(get16(*id, 44), 106);
  EXPECT_EQ(get16(*id, 46), 2024);
  EXPECT_EQ((*id)[48], 5);
  EXPECT_EQ((*id)[49], 14);

  EXPECT_EQ(text(*host->exchange(kReadASpec), 0, 20), "UV-VIS 190-900 nm");
  EXPECT_EQ(*host->exchange(kReadUSpec), Bytes(20, 0));

  Bytes spec(20, 0);
  const std::string written = "Column oven line 2ab";  // all 20 used: no terminator
  std::memcpy(spec.data(), written.data(), 20);
  const auto ack = host->exchange(kWriteUSpec, spec);
  ASSERT_TRUE(ack);
  EXPECT_EQ(host->lastCode, kWriteUSpec);
  EXPECT_TRUE(ack->empty());
  EXPECT_EQ(text(*host->exchange(kReadUSpec), 0, 20), written);
  // Sixteen is a multiple of four, so the frame itself is well formed and the command refuses it.
  // The read after it shows that a refused write changes nothing.
  expectRefused(kWriteUSpec, Bytes(16, 'x'), TavraRefusal::BadLength);
  EXPECT_EQ(text(*host->exchange(kReadUSpec), 0, 20), written);
}

TEST_F(TavraSim, AnswersEveryCommandFamily) {
  start();
  struct Case {
    std::uint16_t code;
    Bytes payload;
    std::size_t replySize;
  } cases[] = {
      {kReadCapabilities, {}, 76},       {kReadSpectrumPars, {}, 16},  {kReadChannelsPars, {}, 96},
      {kReadModePars, {}, 4},            {kReadConfigPars, {}, 56},    {kReadLampStates, {}, 4},
      {kReadCalibration, {}, 128},       {kReadEthernetInfo, {}, 32},  {kReadInfoRecord, bytes4(0), 60},
      {kReadInfoRecord, bytes4(2), 60},  {kKeepAlive, {}, 0},          {kClearErrors, {}, 0},
      {kWriteDigitalOutputs, bytes4(1), 0},
  };
  // Replies are checked by code and size here; a refusal would show up as a code with the top bit
  // set.
  for (const auto& c : cases) {
    const auto r = host->exchange(c.code, c.payload);
    ASSERT_TRUE(r) << std::hex << c.code;
    EXPECT_EQ(host->lastCode, c.code) << std::hex << c.code;
    EXPECT_EQ(r->size(), c.replySize) << std::hex << c.code;
  }
  EXPECT_EQ(*host->exchange(kReadModePars), defaultModeRecord());
  EXPECT_EQ(*host->exchange(kReadConfigPars), defaultConfigRecord());
  EXPECT_EQ(*host->exchange(kReadChannelsPars), defaultChannelsRecord());
  EXPECT_EQ(*host->exchange(kReadSpectrumPars), defaultSpectrumRecord());
  const auto caps = *host->exchange(kReadCapabilities);
  EXPECT_EQ(get16(caps, 14), 190);   // WLmin_sam
  EXPECT_EQ(get16(caps, 16), 900);   // WLmax_sam
  EXPECT_EQ(caps[60], 1);            // W lamp fitted
  const auto calibration = *host->exchange(kReadCalibration);
  EXPECT_EQ(text(calibration, 100, 8), "SIM00001");
  EXPECT_EQ(get32(calibration, 80), 0x00C0FFEEu);
  const auto board = *host->exchange(kReadInfoRecord, bytes4(1));
  EXPECT_EQ(text(board, 0, 16), "CCD module");
  EXPECT_EQ(get16(board, 44), 206);

  expectRefused(kReadInfoRecord, bytes4(3), TavraRefusal::NotAvailable);  // three boards
  expectRefused(0x0777, {}, TavraRefusal::UnknownCommand);
  // The mode record has four bytes. Eight make a good frame with the wrong size for this command,
  // which is answered, unlike the broken length below.
  expectRefused(kWriteModePars, Bytes(8, 0), TavraRefusal::BadLength);
  // A length that is no multiple of four is no frame at all: no answer.
  host->send(kWriteModePars, Bytes{1, 0, 0});
  EXPECT_FALSE(host->readReply(300ms));
  // Being answered, this request also shows that the link still works after the frame that got
  // silence.
  expectRefused(kWriteSubscription, {}, TavraRefusal::BadLength);
}

TEST_F(TavraSim, ParameterRecordsRoundTripWithinTheInstrumentsLimits) {
  start();
  Bytes config = defaultConfigRecord();
  put16(config, 18, 20);
  config[27] = 6;
  ASSERT_TRUE(host->exchange(kWriteConfigPars, config));
  EXPECT_EQ(host->lastCode, kWriteConfigPars);
  EXPECT_EQ(*host->exchange(kReadConfigPars), config);

  Bytes tooFast = config;
  // Whether a rate is allowed depends on the mode in force: the same record is refused now and
  // taken once FAST is set, so the mode has to be written first.
  put16(tooFast, 18, 50);  // not a rate of the MIDD speed mode
  expectRefused(kWriteConfigPars, tooFast, TavraRefusal::OutOfRange);
  ASSERT_TRUE(host->exchange(kWriteModePars, Bytes{2, 0, 0, 0}));  // FAST
  ASSERT_TRUE(host->exchange(kWriteConfigPars, tooFast));
  EXPECT_EQ(host->lastCode, kWriteConfigPars);
  // Starts from the record just accepted, so byte 6 alone can be the reason for the refusal.
  Bytes badRatio = tooFast;
  badRatio[6] = 7;
  expectRefused(kWriteConfigPars, badRatio, TavraRefusal::OutOfRange);
  expectRefused(kWriteModePars, Bytes{3, 0, 0, 0}, TavraRefusal::OutOfRange);

  Bytes channels = defaultChannelsRecord();
  // A channel takes 12 bytes with its wavelength first, so 12 * 3 is channel 3. The value 100 is
  // below the 190 nm reported in the capabilities.
  put16(channels, 12 * 3, 100);  // below the instrument's wavelengths
  expectRefused(kWriteChannelsPars, channels, TavraRefusal::OutOfRange);
  put16(channels, 12 * 3, 520);
  put32(channels, 12 * 3 + 8, 1);
  ASSERT_TRUE(host->exchange(kWriteChannelsPars, channels));
  EXPECT_EQ(*host->exchange(kReadChannelsPars), channels);

  Bytes spectrum = defaultSpectrumRecord();
  // The default range ends at 800, so a start of 810 lies above the stop.
  put16(spectrum, 0, 810);  // start above stop
  expectRefused(kWriteSpectrumPars, spectrum, TavraRefusal::OutOfRange);
  put16(spectrum, 0, 250);
  put16(spectrum, 2, 260);
  ASSERT_TRUE(host->exchange(kWriteSpectrumPars, spectrum));
  EXPECT_EQ(*host->exchange(kReadSpectrumPars), spectrum);
  // The refused ratio and the refused mode 3 left no trace: the last accepted records are still in
  // force.
  withTavra([&](TavraModel& m) {
    EXPECT_EQ(m.configRecord(), tooFast);
    EXPECT_EQ(m.modeRecord(), (Bytes{2, 0, 0, 0}));
  });
}

TEST_F(TavraSim, OldFirmwareUsesTheShortConfigurationRecord) {
  Options o = fastOptions();
  // The firmware number selects the record layout, so it has to be in the options before the model
  // is built.
  o.identity.firmware = 99;
  start(o);
  const auto old = host->exchange(kReadConfigPars);
  ASSERT_TRUE(old);
  ASSERT_EQ(old->size(), kOldConfigSize);
  EXPECT_EQ(*old, configToOld(defaultConfigRecord()));
  Bytes written = *old;
  put16(written, 16, 5);  // the one sample rate of the old layout
  ASSERT_TRUE(host->exchange(kWriteConfigPars, written));
  EXPECT_EQ(host->lastCode, kWriteConfigPars);
  // A short record is widened when stored: its one rate, 5, lands in both the spectrum field at 16
  // and the channel field at 18.
  withTavra([](TavraModel& m) {
    EXPECT_EQ(get16(m.configRecord(), 16), 5);
    EXPECT_EQ(get16(m.configRecord(), 18), 5);
  });
  // The long record is not accepted as an alternative: this firmware takes the short length alone.
  expectRefused(kWriteConfigPars, defaultConfigRecord(), TavraRefusal::BadLength);
}

TEST_F(TavraSim, LampsDriveTheDeviceStateAndAutozero) {
  Options o;
  // Long enough for the passing states to be caught by a request or a status frame, short enough
  // to wait for.
  o.lampInit = 150ms;
  o.lampOff = 150ms;
  o.autozero = 300ms;
  start(o);
  subscribe(1, 0, 0);
  // With a lamp start-up time the instrument is not Ready at power-on. Each poll blocks in
  // status() until the next frame, so waitFor() advances at the pace of the status frames.
  ASSERT_TRUE(waitFor([&] { return status()[1] == kReady; }));
  EXPECT_EQ(*host->exchange(kReadLampStates), bytes4(kLampOn, kLampOn));

  ASSERT_TRUE(host->exchange(kSetLamps, bytes4(0, 0)));
  // Has to be read within the 150 ms of lampOff; after that both lamps report kLampOff.
  EXPECT_EQ(*host->exchange(kReadLampStates), bytes4(kLampDeinit, kLampDeinit));
  ASSERT_TRUE(waitFor([&] { return status()[1] == kLampsOff; }));
  // Status bytes used in this test: 1 is the device state, 2 the state before it, 3 the D2 lamp
  // and 4 the W lamp.
  Bytes s = status();
  EXPECT_EQ(s[3], kLampOff);
  EXPECT_EQ(s[4], kLampOff);
  expectRefused(kStartAutozero, {}, TavraRefusal::NotReady);

  // One burning lamp is enough for Ready; the W lamp stays off to the end of the test.
  ASSERT_TRUE(host->exchange(kSetLamps, bytes4(1, 0)));  // D2 only
  ASSERT_TRUE(waitFor([&] { return status()[1] == kReady; }));
  subscribe(1, 0, 1);
  std::uint64_t before = 0;
  // Lets the signal clock run to at least 400 ms, so that its restart can be told apart: after the
  // zero it would need that long to reach the old value again, and the check follows at once.
  ASSERT_TRUE(waitFor([&] {
    withTavra([&](TavraModel& m) { before = m.channelSignalMs(); });
    return before >= 400;
  }));
  ASSERT_TRUE(host->exchange(kStartAutozero));
  EXPECT_EQ(host->lastCode, kStartAutozero);
  withTavra([&](TavraModel& m) { EXPECT_LT(m.channelSignalMs(), before); });  // the zero restarts the signal
  // The 300 ms of autozero must outlast the two status frames that freshStatus() takes, or the
  // state would be Ready again.
  s = freshStatus();
  EXPECT_EQ(s[1], kAutozero);
  EXPECT_EQ(s[2], kReady);  // previous state
  EXPECT_EQ(s[3], kLampOn);
  EXPECT_EQ(s[4], kLampOff);
  ASSERT_TRUE(waitFor([&] { return status()[1] == kReady; }));
  withTavra([](TavraModel& m) { EXPECT_EQ(m.autozeroCount(), 1u); });
}

TEST_F(TavraSim, InstrumentWithoutWLampRefusesIt) {
  Options o = fastOptions();
  o.secondLamp = false;
  start(o);
  // Asks for both lamps. The states read below show D2 still lit after the refusal.
  expectRefused(kSetLamps, bytes4(1, 1), TavraRefusal::NotAvailable);
  EXPECT_EQ((*host->exchange(kReadCapabilities))[60], 0);
  EXPECT_EQ(*host->exchange(kReadLampStates), bytes4(kLampOn, kLampOff));
}

TEST_F(TavraSim, StreamsChannelDataAtTheSubscribedRate) {
  start();
  Bytes config = defaultConfigRecord();
  put16(config, 18, 20);  // 20 Hz: a frame every 50 ms
  config[27] = 0;         // M1 = A+B
  config[28] = 4;         // M2 = max(A-D)
  ASSERT_TRUE(host->exchange(kWriteConfigPars, config));
  // Taken before subscribing, so the measured time includes the wait for the first frame.
  const auto t0 = std::chrono::steady_clock::now();
  subscribe(1, 0, 1);
  std::vector<Bytes> frames;
  while (std::chrono::steady_clock::now() - t0 < 1000ms) {
    auto f = host->nextUnsolicited(kChannelFrame, 500ms);
    ASSERT_TRUE(f);
    frames.push_back(*f);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  // One frame per 50 ms of the instrument's clock, the first after 50 ms.
  EXPECT_GE(frames.size() + 2, static_cast<std::size_t>(elapsed.count() / 50) - 1);
  // For 1020 ms, 1020 / 50 = 20: between 17 and 21 frames pass. The lower side is wider to allow
  // for late delivery. The loop runs at least 1000 ms, so the unsigned subtraction above cannot
  // wrap.
  EXPECT_LE(frames.size(), static_cast<std::size_t>(elapsed.count() / 50) + 1);

  const Bytes channels = defaultChannelsRecord();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto p = framePayload(frames[i]);
    ASSERT_EQ(p.size(), kChannelPayload);
    // Counting from 0 without a gap shows that no frame was lost or sent twice.
    EXPECT_EQ(get32(p, 0), i);  // sequence from power-on
    EXPECT_EQ(get16(p, 4), 50);
    EXPECT_EQ(p[24], 0);
    EXPECT_EQ(p[25], 4);
    // The signal advances by one frame interval per frame and starts at 0: frame 2 holds the
    // values for 0.10 s, whatever the real arrival time.
    const double seconds = 0.05 * static_cast<double>(i);
    // Payload layout checked here: eight wavelengths from 8, the two math codes at 24 and 25,
    // eight floats from 28 and the math results at 60 and 64. Channel 3 has its wavelength at 14
    // and its value at 40.
    std::array<float, 8> values{};
    for (std::size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(get16(p, 8 + 2 * k), get16(channels, 12 * k));
      values[k] = channelValue({get16(channels, 12 * k), 440, false}, seconds);
      EXPECT_EQ(bitsAt(p, 28 + 4 * k), bitsOf(values[k])) << "frame " << i << " channel " << k;
    }
    EXPECT_EQ(bitsAt(p, 60), bitsOf(values[0] + values[1]));
    EXPECT_EQ(bitsAt(p, 64), bitsOf(*mathValue2(4, values)));
  }
  // Bytes 8 to 10 repeat the subscription in the order of subscribe(): status, spectra, channels.
  const Bytes s = status();
  EXPECT_EQ(s[8], 1);
  EXPECT_EQ(s[9], 0);
  EXPECT_EQ(s[10], 1);
  // Holds because the rate has been 50 ms since the first frame and no autozero restarted the
  // signal; after 21 frames both sides are 1050.
  withTavra([](TavraModel& m) { EXPECT_EQ(m.channelSignalMs(), 50u * m.channelSequence()); });

  // Unsubscribed: the data stop, the status frames go on.
  subscribe(1, 0, 0);
  // Drops channel frames received before the change. The wait that follows collects status frames
  // again, which the last check counts.
  host->unsolicited.clear();
  EXPECT_FALSE(host->nextUnsolicited(kChannelFrame, 300ms));
  EXPECT_TRUE(host->unsolicited.size() >= 1);
}

// Driven as an endpoint drives it: sleep until the engine's next wake, tick,
// take what is ready. The simulator wakes about when its frames are due (not
// every few milliseconds) and still sends every frame on time.
TEST(TavraEngine, AHostClockBehindTheLampSwitchReadsNoLampTime) {
  Options options;
  options.lampInit = 0ms;
  TavraModel model(options);
  // The host's clock runs an hour behind the one the instrument powered on
  // by: the lamps were switched "later" than every instant it asks about.
  std::vector<Bytes> sent;
  // Stands in for the connection: what the model sends is collected in order, and the test sets
  // the session's time by hand.
  kvo::sim::fuzz::FuzzSession session([&](ByteView frame) {
    sent.emplace_back(frame.begin(), frame.end());
    return true;
  });
  // The model took its power-on time from the real clock when it was built, so every time it is
  // given here lies before the lamps were switched on.
  session.time = Clock::now() - std::chrono::hours(1);
  FrameCodec codec;
  model.onBytes(codec.build(kHostMagic, kWriteSubscription, bytes4(1, 0, 0)), session);
  session.time += 10ms;
  model.tick(session);
  const Bytes* status = nullptr;
  for (const Bytes& f : sent)
    if (frameCode(f) == kStatusFrame && !status) status = &f;
  // The first status frame is needed, as later ones carry other pages.
  ASSERT_NE(status, nullptr);
  const ByteView p = framePayload(*status);
  ASSERT_EQ(p[0], 0);  // the page with the lamp times
  // The lamp has been on for about -3600 s by this clock. The field is unsigned, so a plain
  // conversion would read 4294963696; it has to be held at 0.
  EXPECT_EQ(get32(p, 40 + 12), 0u) << "D2 lamp seconds";
  EXPECT_EQ(get32(p, 40 + 16), 0u) << "W lamp seconds";
}

TEST(TavraEngine, WakesWhenFramesAreDueNotEveryFewMilliseconds) {
  struct Case {
    std::uint16_t channelHz, spectrumHz;
  };
  for (const Case c : {Case{10, 1}, Case{20, 2}}) {
    SCOPED_TRACE(c.channelHz);
    Options options;
    options.lampInit = 0ms;
    Engine engine(std::make_unique<TavraModel>(options), LinkKind::Tcp);
    // The test plays the endpoint's part: begin a session, pass in bytes, then repeat nextWake(),
    // tick() and takeReady(). No socket is involved, so the wakes counted are those the engine
    // asks for.
    engine.beginSession();
    FrameCodec codec;
    Bytes config = defaultConfigRecord();
    put16(config, 16, c.spectrumHz);
    put16(config, 18, c.channelHz);
    const Bytes configure = codec.build(kHostMagic, kWriteConfigPars, config);
    // Sent before the subscription, so that the first frame already comes at the rate under test.
    engine.input(configure);
    const auto start = Clock::now();
    const Bytes subscribe = codec.build(kHostMagic, kWriteSubscription, bytes4(1, 1, 1));
    engine.input(subscribe);
    int wakes = 0, idleWakes = 0;
    std::size_t channelFrames = 0;
    while (Clock::now() - start < 1000ms) {
      const auto wake = engine.nextWake();
      ASSERT_TRUE(wake);
      std::this_thread::sleep_until(*wake);
      const auto now = Clock::now();
      engine.tick(now);
      const auto ready = engine.takeReady(now);
      ++wakes;
      // Adds one for a wake that had nothing to send; the count is used in the failure message
      // alone.
      idleWakes += ready.chunks.empty();
      // Replies and status frames come out of the same queue, so frames are told apart by their
      // code. Each chunk is read as one whole frame.
      for (const Bytes& f : ready.chunks) channelFrames += frameCode(f) == kChannelFrame;
    }
    // The channel and status frames share instants at these rates: one wake
    // each, and at most one more that finds nothing due yet.
    const int instants = 1000 / 100 + static_cast<int>(c.channelHz);
    // At 10 Hz there are 10 + 10 = 20 instants and at most 42 wakes; at 20 Hz, 30 and 62. Waking
    // every 5 ms would take about 200.
    EXPECT_LE(wakes, 2 * instants + 2) << idleWakes << " of them idle";
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Scaled by the time really passed: 1060 ms at 20 Hz gives 21 in whole numbers, so 20 to 22
    // frames are accepted.
    const auto expected = static_cast<std::size_t>(elapsed) * c.channelHz / 1000;
    EXPECT_GE(channelFrames + 1, expected);
    EXPECT_LE(channelFrames, expected + 1);
  }
}

TEST_F(TavraSim, StatusFramesCycleThroughTheirPages) {
  Options o = fastOptions();
  // A short period brings sixteen frames, two full rounds of the pages, in about a third of a
  // second.
  o.statusPeriod = 20ms;
  start(o);
  subscribe(1, 0, 0);
  for (int i = 0; i < 16; ++i) {
    const Bytes s = status();
    ASSERT_EQ(s.size(), kStatusPayload);
    // Counting can begin at page 0 because no status frame is sent before subscribe(). Frame 8
    // shows page 0 again.
    EXPECT_EQ(s[0], i % 8);
    if (s[0] == 1) {
      // The part that changes with the page begins at offset 40; what comes before it has the same
      // place on each page.
      EXPECT_EQ(get16(s, 40 + 12), 4000);  // fan speed of the configuration
    }
    if (s[0] == 3) {
      EXPECT_FLOAT_EQ(getF32(s, 40 + 12), 40.0f);  // illuminator 40.0 degrees
    }
  }
}

// The instrument sends absorbance in mAU: a peak of the sample is hundreds
// of them on a background of about ten at 254 nm.
TEST(TavraSignals, ChannelsAndSpectraAreInMilliAbsorbanceUnits) {
  // Taken at the retention time of the first compound, where its peak is highest. The limits catch
  // a slip of unit: the same height in absorbance units would be below 1.
  const float apex = channelValue({254, 440, false}, kCompounds[0].retentionSeconds);
  EXPECT_GT(apex, 700.0f);
  EXPECT_LT(apex, 900.0f);
  const float baseline = channelValue({254, 440, false}, 0.0);
  EXPECT_GT(baseline, 5.0f);
  EXPECT_LT(baseline, 20.0f);
}

TEST_F(TavraSim, SpectraAreSentInMilliAbsorbanceUnits) {
  start(fastOptions());
  subscribe(1, 1, 0);
  const auto f = host->nextUnsolicited(kSpectrumFrame);
  ASSERT_TRUE(f);
  const auto p = framePayload(*f);
  ASSERT_EQ(p[6], 0);  // unit mode: values as they are
  ASSERT_EQ(getF32(p, 8), 200.0f);
  // Index 54 is read next, so 55 floats must follow the 16-byte head.
  ASSERT_GE(p.size(), 16u + 4u * 55u);
  // The axis starts at 200 nm and has one point per nm, so 254 nm is point 54.
  const float at254 = getF32(p, 16 + 4 * 54);  // the first spectrum: signal time 0, background only
  EXPECT_GT(at254, 5.0f);
  EXPECT_LT(at254, 20.0f);
}

TEST_F(TavraSim, SpectraCarryTheirWavelengthAxis) {
  Options o = fastOptions();
  // Has the instrument multiply its values by 1000 before sending, which the expected values below
  // repeat.
  o.spectrumUnitMode = 4;  // milli-units on the wire
  start(o);
  subscribe(1, 1, 0);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto f = host->nextUnsolicited(kSpectrumFrame);
    ASSERT_TRUE(f);
    const auto p = framePayload(*f);
    // From 200 to 800 nm with both ends is 601 points, not 600: 2420 bytes in all.
    ASSERT_EQ(p.size(), 16u + 4u * 601u);
    EXPECT_EQ(get32(p, 0), i);
    EXPECT_EQ(get16(p, 4), 100);  // 10 Hz
    EXPECT_EQ(p[6], 4);
    EXPECT_EQ(getF32(p, 8), 200.0f);
    EXPECT_EQ(getF32(p, 12), 800.0f);
    // Every fiftieth point, 200, 250 and so on to 800 nm. Spectrum i belongs to signal time 0.1 *
    // i. The product is formed in double and narrowed once, as the bits must agree.
    for (std::size_t n = 0; n < 601; n += 50)
      EXPECT_EQ(bitsAt(p, 16 + 4 * n), bitsOf(static_cast<float>(absorbanceMau(200.0 + n, 0.1 * i) * 1000.0)));
  }
  Bytes spectrum = defaultSpectrumRecord();
  put16(spectrum, 0, 250);
  put16(spectrum, 2, 259);
  ASSERT_TRUE(host->exchange(kWriteSpectrumPars, spectrum));
  // Clears the host's queue, but frames with the old axis may still be on their way, so the loop
  // passes over them until the new start appears.
  host->unsolicited.clear();
  for (;;) {
    const auto f = host->nextUnsolicited(kSpectrumFrame);
    ASSERT_TRUE(f);
    const auto p = framePayload(*f);
    if (getF32(p, 8) != 250.0f) continue;  // one sent before the change
    EXPECT_EQ(getF32(p, 12), 259.0f);
    // From 250 to 259 nm is ten points, both ends included.
    EXPECT_EQ(p.size(), 16u + 4u * 10u);
    break;
  }
}

TEST_F(TavraSim, InjectedErrorsAndWarningsShowInStatus) {
  Options o = fastOptions();
  o.errors = {3};
  o.errorDelay = 400ms;
  start(o);
  subscribe(1, 0, 0);
  // Has to be read before the 400 ms of errorDelay are over.
  EXPECT_EQ(get64(status(), 12), 0u);  // not yet
  // Error n is bit n of the 64-bit field at offset 12, so error 3 reads as 8.
  ASSERT_TRUE(waitFor([&] { return get64(status(), 12) == (std::uint64_t{1} << 3); }));

  withTavra([](TavraModel& m) {
    // A number above 31 shows that the upper half of the field is carried as well.
    m.setError(40, true);
    m.setWarning(7, true);
  });
  Bytes s = freshStatus();
  EXPECT_EQ(get64(s, 12), (std::uint64_t{1} << 3) | (std::uint64_t{1} << 40));
  EXPECT_EQ(get64(s, 20), std::uint64_t{1} << 7);

  ASSERT_TRUE(host->exchange(kClearErrors));
  s = freshStatus();
  EXPECT_EQ(get64(s, 12), 0u);
  EXPECT_EQ(get64(s, 20), std::uint64_t{1} << 7);  // warnings are conditions, not latched

  // The framework's instrument-error switch raises the configured error.
  endpoint->faults().set(parseFaultPlan("error"));
  // Bit 52 appears while the fault plan is set and goes when the plan is cleared, with no
  // kClearErrors from the host.
  EXPECT_EQ(get64(freshStatus(), 12), std::uint64_t{1} << 52);
  EXPECT_GT(endpoint->faults().counters().instrumentErrors, 0u);
  endpoint->faults().clear();
  EXPECT_EQ(get64(freshStatus(), 12), 0u);
}

TEST_F(TavraSim, DamagedRequestsAreIgnoredAndTheNextIsAnswered) {
  start();
  Bytes bad = host->request(kKeepAlive);
  // Without payload the CRC fills bytes 8 to 11, so this flips a checksum bit and leaves the code
  // readable.
  bad[9] ^= 0x40;
  host->sendRaw(bad);
  EXPECT_FALSE(host->readReply(300ms));

  // Both magic bytes occur but not side by side, so no frame begins here and the next request is
  // found.
  host->sendRaw(Bytes{0x00, 0xCD, 0x17, 0xF1, 0x98});
  ASSERT_TRUE(host->exchange(kReadModePars));
  EXPECT_EQ(host->lastCode, kReadModePars);

  // A request cut short, then the host's next request after its time-out.
  const Bytes cut = host->request(kWriteConfigPars, defaultConfigRecord());
  host->sendRaw(Bytes(cut.begin(), cut.begin() + 20));
  // This silence must outlast the time the instrument waits for the rest of a frame. Otherwise the
  // next request would be taken as more of the cut one, of which 20 of 68 bytes have come.
  EXPECT_FALSE(host->readReply(700ms));
  ASSERT_TRUE(host->exchange(kReadLampStates));
  EXPECT_EQ(host->lastCode, kReadLampStates);

  withTavra([](TavraModel& m) {
    // One from the flipped bit alone; the stray bytes are skipped without being counted as a bad
    // CRC.
    EXPECT_EQ(m.parserStats().badCrc, 1u);
    EXPECT_EQ(m.parserStats().stale, 1u);
    // Neither damaged request got as far as the command handling.
    EXPECT_EQ(m.commandCounts().count(kKeepAlive), 0u);
    EXPECT_EQ(m.commandCounts().count(kWriteConfigPars), 0u);
  });
}

TEST_F(TavraSim, ChecksumFaultCorruptsTheReplysCrcOnly) {
  start();
  // The plan is used up by one reply, so the later exchange needs no clearing.
  endpoint->faults().set(parseFaultPlan("bad-crc,times=1"));
  host->send(kKeepAlive);
  // Reads the reply as raw bytes, so the damaged frame itself can be examined. An empty reply is
  // 12 bytes.
  const auto raw = host->client().readExactly(12);
  ASSERT_TRUE(raw);
  const Bytes frame(raw->begin(), raw->end());
  EXPECT_EQ(get16(frame, 6), kKeepAlive);
  FrameCodec codec;
  EXPECT_FALSE(codec.intact(frame));
  EXPECT_TRUE(host->exchange(kKeepAlive));  // the next one is whole again
  EXPECT_EQ(endpoint->faults().counters().corruptedChecksums, 1u);
}

TEST_F(TavraSim, DropAndReconnectStartANewSession) {
  start();
  subscribe(1, 0, 1);
  ASSERT_TRUE(host->nextUnsolicited(kChannelFrame));
  // This text and the lamp switched off below are instrument state that must outlive the
  // connection; the subscription belongs to the session and must not.
  Bytes spec(20, 0);
  spec[0] = 'Q';
  ASSERT_TRUE(host->exchange(kWriteUSpec, spec));
  ASSERT_TRUE(host->exchange(kSetLamps, bytes4(1, 0)));
  std::uint32_t lastSeq = 0;
  withTavra([&](TavraModel& m) { lastSeq = m.channelSequence(); });

  endpoint->faults().dropNow();
  // Waits until the client has seen the drop, so the new connection is not opened while the old
  // one is still up.
  ASSERT_TRUE(host->client().waitClosed());

  host = std::make_unique<TavraHost>(kAddress, endpoint->port());
  EXPECT_FALSE(host->readFrame(300ms));  // nothing until the new session subscribes
  withTavra([](TavraModel& m) { EXPECT_EQ(m.subscription(), (std::array<bool, 3>{false, false, false})); });
  EXPECT_EQ(text(*host->exchange(kReadUSpec), 0, 20), "Q");  // the instrument kept its state
  // Byte 1 is the W lamp, switched off in the first session and not lit again by the new one.
  EXPECT_EQ((*host->exchange(kReadLampStates))[1], kLampOff);
  subscribe(1, 0, 1);
  const auto f = host->nextUnsolicited(kChannelFrame);
  ASSERT_TRUE(f);
  // Frame numbers run on from power-on; a new session does not start again at 0.
  EXPECT_GE(get32(framePayload(*f), 0), lastSeq);
  EXPECT_EQ(endpoint->faults().counters().sessions, 2u);
}

TEST_F(TavraSim, DigitalInputsAndOutput) {
  start();
  subscribe(1, 0, 0);
  // Bits 0 and 1 are the two inputs and read 1 while inactive. Activating input 0 clears bit 0,
  // which leaves 0x02.
  EXPECT_EQ(freshStatus()[6], 0x03);  // inputs inactive (active low)
  withTavra([](TavraModel& m) { m.setInput(0, true); });
  Bytes s = freshStatus();
  EXPECT_EQ(s[6], 0x02);
  EXPECT_EQ(s[7], 0);
  ASSERT_TRUE(host->exchange(kWriteDigitalOutputs, bytes4(3)));
  EXPECT_EQ(freshStatus()[7], 1);
  ASSERT_TRUE(host->exchange(kWriteDigitalOutputs, bytes4(2)));  // bit 0 only
  EXPECT_EQ(freshStatus()[7], 0);

  // Input 2 configured to make an autozero, output 1 following input 1.
  Bytes config = defaultConfigRecord();
  config[45] = 1;
  config[46] = 6;
  ASSERT_TRUE(host->exchange(kWriteConfigPars, config));
  // Input 1 is still active from above, so the output goes to 1 although the last direct write set
  // it to 0.
  EXPECT_EQ(freshStatus()[7], 1);
  withTavra([](TavraModel& m) {
    m.setInput(1, true);
    // Counted within the same call, so the autozero starts in setInput() itself and not at a later
    // tick.
    EXPECT_EQ(m.autozeroCount(), 1u);
  });
  EXPECT_EQ(freshStatus()[6], 0x00);
}

TEST_F(TavraSim, PointErrorsReplaceValues) {
  start();
  withTavra([](TavraModel& m) { m.setPointError(2, 0x1234); });
  subscribe(1, 0, 1);
  const auto f = host->nextUnsolicited(kChannelFrame);
  ASSERT_TRUE(f);
  const auto p = framePayload(*f);
  // The value is replaced by a quiet NaN with the error code in its low bits: 0x7FC00000 with
  // 0x1234 gives 0x7FC01234. Channel 2 is the float at 28 + 4 * 2.
  EXPECT_EQ(get32(p, 28 + 8), 0x7FC01234u);
  // Exponent bits that are all ones mean NaN or infinity, so this checks for an ordinary number in
  // channel 1.
  EXPECT_NE(get32(p, 28 + 4) & 0x7F800000u, 0x7F800000u);  // the channel beside it has its value
  std::uint32_t clearedAt = 0;
  withTavra([&](TavraModel& m) {
    m.setPointError(2, std::nullopt);
    // Read in the same call as the clearing, so no frame can be numbered between the two. Frames
    // below this number may still show the error and are passed over.
    clearedAt = m.channelSequence();  // the next frame's number
  });
  for (;;) {
    const auto g = host->nextUnsolicited(kChannelFrame);
    ASSERT_TRUE(g);
    const auto q = framePayload(*g);
    const bool error = (get32(q, 28 + 8) & 0x7F800000u) == 0x7F800000u;
    if (get32(q, 0) < clearedAt) continue;  // sent before
    EXPECT_FALSE(error);
    break;
  }
}

TEST_F(TavraSim, LogsAreReadInChunks) {
  start();
  // Where a read begins, how many entries are wanted and how many must come. The error log holds
  // 20 entries, so 8 from 16 gives 4; the event log holds 11, so 4 from 8 gives 3. Starting right
  // at the end gives an empty reply, not a refusal.
  struct Chunk {
    std::uint16_t code, start, want;
    std::uint16_t count;
  } chunks[] = {
      {kReadErrorLog, 0, 8, 8}, {kReadErrorLog, 8, 8, 8}, {kReadErrorLog, 16, 8, 4}, {kReadErrorLog, 20, 8, 0},
      {kReadErrorLog, 0, 9, 8},  // the instrument sends eight at most
      {kReadEventLog, 0, 4, 4}, {kReadEventLog, 8, 4, 3}, {kReadEventLog, 11, 4, 0},
  };
  for (const auto& c : chunks) {
    Bytes request(4, 0);
    put16(request, 0, c.start);
    put16(request, 2, c.want);
    const auto r = host->exchange(c.code, request);
    ASSERT_TRUE(r);
    EXPECT_EQ(host->lastCode, c.code);
    const std::size_t entry = c.code == kReadErrorLog ? kErrorLogEntrySize : kEventLogEntrySize;
    // The head repeats the start and gives the number of entries really sent, so the host can tell
    // a short chunk from a full one.
    ASSERT_EQ(r->size(), 4 + c.count * entry) << c.start;
    EXPECT_EQ(get16(*r, 0), c.start);
    EXPECT_EQ(get16(*r, 2), c.count);
    // An entry begins with its own index in the log, which shows that chunks join without gap or
    // overlap.
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(get16(*r, 4 + i * entry), c.start + i);
  }
  Bytes request(4, 0);
  put16(request, 0, 4);
  put16(request, 2, 1);
  const auto e = *host->exchange(kReadErrorLog, request);
  EXPECT_EQ(get64(e, 4 + 28), std::uint64_t{1} << 4);   // entry 4 recorded error 4
  EXPECT_EQ(get32(e, 4 + 8), 3600u * 4 + 17);
  // Only the start changes, one entry is still wanted: number 10, the last of the event log.
  put16(request, 0, 10);
  EXPECT_EQ(text(*host->exchange(kReadEventLog, request), 4 + 24, 164), "Power on");
}

TEST(TavraCli, SettingsReachTheModel) {
  const auto options =
      parseRunOptions({"tavra", "--tcp", std::string(kAddress) + ":0", "--set", "firmware=99", "--set", "error=5"});
  // Parsing only stores the settings; startEndpoint() applies them to the model.
  ASSERT_EQ(options.modelOptions.size(), 2u);
  auto endpoint = startEndpoint(options);
  // The result is held as a plain Endpoint, and the port is asked of the TCP kind.
  auto* tcp = dynamic_cast<TcpEndpoint*>(endpoint.get());
  ASSERT_NE(tcp, nullptr);
  TavraHost host(kAddress, tcp->port());
  EXPECT_EQ(host.exchange(kReadConfigPars)->size(), kOldConfigSize);
  // Error 5 is bit 5, so the mask is 32.
  endpoint->withModel([](Model& m, Session&) { EXPECT_EQ(static_cast<TavraModel&>(m).activeErrors(), 1u << 5); });

  // A setting without "=" is already refused while parsing; the values below pass that stage and
  // fail when applied.
  EXPECT_THROW(parseRunOptions({"tavra", "--tcp", "127.0.0.61:0", "--set", "novalue"}), std::invalid_argument);
  // An unknown name, a value that is no number, an error above bit 63, nine characters for a
  // serial field of eight, and a discovery address outside loopback.
  for (const char* bad : {"colour=red", "firmware=x", "error=64", "serial=123456789", "discovery=10.0.0.1"}) {
    auto o = parseRunOptions({"tavra", "--tcp", "127.0.0.61:0", "--set", bad});
    EXPECT_THROW(startEndpoint(o), std::invalid_argument) << bad;
  }
  std::ostringstream out, err;
  // On the command line the same kind of failure becomes exit code 2 and a message naming the
  // setting, not an exception.
  EXPECT_EQ(runCommandLine({"run", "tavra", "--tcp", "127.0.0.61:0", "--set", "lamps=blue"}, out, err,
                           [](const RunOptions&, Endpoint&) {}),
            2);
  EXPECT_NE(err.str().find("lamps"), std::string::npos);
}

}  // namespace
}  // namespace kvo::sim
