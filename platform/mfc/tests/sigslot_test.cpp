/*
 * Exercises signals with zero, one and three arguments against recorders that append each call to
 * a shared log. The log's contents then show which slots ran and in what order. The later tests
 * vary lifetimes: the slot object dies first, the signal dies first, or a slot object is destroyed
 * by another slot in the middle of an emission.
 */
#include <sigslot.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The log is borrowed, so it must outlive the recorder; each test declares it first.
struct Recorder : public sigslot::has_slots<sigslot::multi_threaded_local> {
    explicit Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void onZero() { log->push_back(name + ":0"); }
    void onOne(int a) { log->push_back(name + ":" + std::to_string(a)); }
    void onThree(int a, const std::string& b, double c) {
        // The double is cut to an int before printing, so the arguments 1, "x" and 2.0 are logged
        // as "1x2".
        log->push_back(name + ":" + std::to_string(a) + b + std::to_string(static_cast<int>(c)));
    }
    std::vector<std::string>* log;
    std::string name;
};

TEST(Sigslot, EmitsToEveryConnectedSlotInOrder) {
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b");
    sigslot::signal0<sigslot::ml> s0;
    sigslot::signal1<int, sigslot::ml> s1;
    sigslot::signal3<int, const std::string&, double> s3;
    s0.connect(&a, &Recorder::onZero);
    s1.connect(&a, &Recorder::onOne);
    s1.connect(&b, &Recorder::onOne);
    s3.connect(&b, &Recorder::onThree);
    s0();
    s1.emit(5);
    s3(1, "x", 2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "a:5", "b:5", "b:1x2"}));
}

TEST(Sigslot, SlotObjectDestroyedFirstIsNoLongerCalled) {
    std::vector<std::string> log;
    sigslot::signal1<int, sigslot::ml> s;
    Recorder keep(&log, "keep");
    {
        Recorder gone(&log, "gone");
        // This recorder is connected first and dies at the end of the block. Its has_slots base
        // takes it out of the signal, while the later connection stays in place.
        s.connect(&gone, &Recorder::onOne);
        s.connect(&keep, &Recorder::onOne);
        s(1);
    }
    s(2);  // would call through a dangling pointer if 'gone' were still connected
    EXPECT_EQ(log, (std::vector<std::string>{"gone:1", "keep:1", "keep:2"}));
    EXPECT_FALSE(s.is_empty());
}

TEST(Sigslot, SignalDestroyedFirstLeavesSlotObjectSafe) {
    std::vector<std::string> log;
    auto r = std::make_unique<Recorder>(&log, "r");
    {
        sigslot::signal0<> s;
        s.connect(r.get(), &Recorder::onZero);
        sigslot::signal1<int> t;
        t.connect(r.get(), &Recorder::onOne);
        // Disconnecting removes the only entry, so the emission that follows reaches nobody and
        // the log stays empty.
        t.disconnect(r.get());
        t(3);
        EXPECT_TRUE(t.is_empty());
    }
    r.reset();  // must not touch the destroyed signals
    EXPECT_TRUE(log.empty());
}

// A slot that destroys another slot object while the signal is emitting.
struct Killer : public sigslot::has_slots<sigslot::ml> {
    // Points at the test's own unique_ptr, so the reset both destroys the recorder and leaves a
    // null the test can check.
    std::unique_ptr<Recorder>* victim = nullptr;
    void fire(int) { victim->reset(); }
};

TEST(Sigslot, SlotDestroyedDuringEmissionIsSkipped) {
    std::vector<std::string> log;
    sigslot::signal1<int, sigslot::ml> s;
    Killer k;
    auto victim = std::make_unique<Recorder>(&log, "victim");
    k.victim = &victim;
    // Slots run in connection order, so the killer must be connected first. The other way round,
    // the victim would log "victim:7" before being destroyed.
    s.connect(&k, &Killer::fire);
    s.connect(victim.get(), &Recorder::onOne);
    s(7);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(victim, nullptr);
    s(8);  // the swept entry is gone for good
    EXPECT_TRUE(log.empty());
}

}  // namespace
