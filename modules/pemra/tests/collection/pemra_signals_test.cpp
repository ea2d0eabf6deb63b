// The collector's signal side: the station's signal descriptions choose
// each filter's length from the method's rows, samples of undescribed
// signals are refused, and the level and slope of signal 0 come back as
// two output signals with their descriptions, notifications and reads.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "Pemra_FRCSignals.h"

namespace {

// Stands in for the station and keeps what the collector tells it. Descriptions go into a map by
// id, so describing a signal again replaces its entry, and notifications are logged in the order
// they arrive.
class FakeSignalHost : public IPemra_FRCSignalHost {
public:
    bool SetSignalInput(const CFRCInputDescriptor& d) override {
        m_Inputs[d.m_nID] = d;
        return true;
    }
    bool HasSignalInput(long id) const override { return m_Inputs.count(id) != 0; }
    void RemoveSignalInputs() override { m_Inputs.clear(); }
    double GetRunTime() const override { return m_dRunTime; }
    bool IsMasterSubDevice() const override { return m_bMaster; }
    CString GetName() const override { return L"FRC"; }
    void FireAuxiliarySignal(long id, long count) override { m_Notified.emplace_back(id, count); }

    std::map<long, CFRCInputDescriptor> m_Inputs;
    // Tests set this by hand before feeding samples. The buffered points carry it as their time.
    double m_dRunTime = 0.0;
    bool m_bMaster = true;
    std::vector<std::pair<long, long>> m_Notified;
};

CFRCInputDescriptor Input(long id, const wchar_t* name) {
    CFRCInputDescriptor d;
    d.m_nID = id;
    d.m_strName = name;
    return d;
}

// Names signal 0 "UV" and signal 1 "RI". A signal finds its row by its place in this list, so the
// row with index 5 belongs to neither name, and the two rows with index 0 show which of them wins.
CPemra_FRCMethod SignalMethod() {
    CPemra_FRCMethod m;
    m.m_ExtSignalDataArr = {L"UV", L"RI"};
    FCTableRow outside, ri, uv, uvAgain;
    // Placed first on purpose: a lookup that took the first row without looking at its index would
    // get filter 4.
    outside.Index = 5;
    outside.Filter = 4;
    ri.Index = 1;
    ri.Filter = 3;
    uv.Index = 0;
    uv.Filter = 9;
    // A second row for signal 0 with another filter. If the last match won, the length would be 1
    // and the level below would come out as 20 instead of 12.
    uvAgain.Index = 0;
    uvAgain.Filter = 1;
    m.m_FCTable = {outside, ri, uv, uvAgain};
    return m;
}

class PemraSignals : public ::testing::Test {
protected:
    FakeSignalHost m_Host;
    // Takes a reference to the host, so m_Host has to be declared before it and is destroyed after
    // it.
    CPemra_FRCSignals m_Signals{m_Host};
};

TEST_F(PemraSignals, DescriptionsChooseTheFilterOfTheFirstMatchingRow) {
    const CPemra_FRCMethod method = SignalMethod();
    // Returns true when the name leads to a row of the method, here "UV" to index 0 and on to the
    // first row with that index.
    EXPECT_TRUE(m_Signals.DefineSignalInput(Input(0, L"UV"), &method));  // the row with filter 9
    const double samples[] = {10.0, 20.0};
    EXPECT_TRUE(m_Signals.PutSignalData(0, samples, 2));
    double level = 0.0, slope = 0.0;
    ASSERT_TRUE(m_Signals.Filters().GetSignalLevel(0, &level, &slope));
    // A length of 9 gives alpha 2 / (9 + 1) = 0.2. The first sample sets the level to 10, the
    // second moves it to 10 + 0.2 * (20 - 10) = 12, and the slope is the change of the level at
    // the last sample, 12 - 10 = 2.
    EXPECT_DOUBLE_EQ(level, 12.0);  // alpha 0.2
    EXPECT_DOUBLE_EQ(slope, 2.0);

    // Names compare with their case; an unmatched description is kept, and
    // its filter starts anew with the length it had.
    EXPECT_FALSE(m_Signals.DefineSignalInput(Input(1, L"ri"), &method));
    EXPECT_TRUE(m_Host.HasSignalInput(1));
    EXPECT_TRUE(m_Signals.DefineSignalInput(Input(1, L"RI"), &method));
    // Without a method there are no names to match, so the result is false. The next case gets the
    // same answer from a method whose name list is empty.
    EXPECT_FALSE(m_Signals.DefineSignalInput(Input(2, L"UV"), nullptr));
    CPemra_FRCMethod noNames = method;
    noNames.m_ExtSignalDataArr.clear();
    EXPECT_FALSE(m_Signals.DefineSignalInput(Input(2, L"UV"), &noNames));
    // The false results above mean "no filter length found", not "refused": the host still holds
    // the description.
    EXPECT_TRUE(m_Host.HasSignalInput(2));

    // A new description of signal 0 forgets its samples.
    EXPECT_FALSE(m_Signals.DefineSignalInput(Input(0, L"Other"), &method));
    // The name "Other" matches nothing, yet the filter was restarted, so there is no level until
    // new samples come.
    EXPECT_FALSE(m_Signals.Filters().GetSignalLevel(0, &level, &slope));

    // Removes the descriptions at the host as well, which is checked through signal 1.
    EXPECT_TRUE(m_Signals.ClearSignalInputs());
    EXPECT_FALSE(m_Host.HasSignalInput(1));
}

// A description at the host is what lets samples in. Whether a method row was found for the signal
// plays no part in it.
TEST_F(PemraSignals, SamplesOfUndescribedSignalsAreRefused) {
    const double samples[] = {1.0, 2.0};
    EXPECT_FALSE(m_Signals.PutSignalData(3, samples, 2));
    // Both result pointers may be null when just the existence of a level is of interest.
    EXPECT_FALSE(m_Signals.Filters().GetSignalLevel(3, nullptr, nullptr));
    // The result is false for want of a method and is not looked at. The call matters because it
    // registers signal 3 with the host.
    m_Signals.DefineSignalInput(Input(3, L"UV"), nullptr);
    // A null array or a count of zero is accepted as nothing to do. The filter stays without
    // samples, so asking for its level still fails below.
    EXPECT_TRUE(m_Signals.PutSignalData(3, nullptr, 2));
    EXPECT_TRUE(m_Signals.PutSignalData(3, samples, 0));
    EXPECT_FALSE(m_Signals.Filters().GetSignalLevel(3, nullptr, nullptr));
}

// Walks through the station's enumeration: ask for the count, prepare, then ask for each signal by
// the index the station gives it. The outputs remember that index as their id.
TEST_F(PemraSignals, OutputDescriptions) {
    EXPECT_EQ(m_Signals.GetSignalCount(), 2);
    // Just the master sub-device offers the two outputs, so a second sub-device does not announce
    // them again. The flag stays off for the rest of the test, and GetSignalInfo still answers.
    m_Host.m_bMaster = false;
    EXPECT_EQ(m_Signals.GetSignalCount(), 0);

    m_Signals.PrepareSignals();
    struct Expect {
        // The index is the station's own number, 3 and 4 here. The signal id is the collector's, 0
        // for the level and 1 for the slope.
        long index, signalId;
        const wchar_t* name;
    } expected[] = {{3, 0, L"Level1 FRC"}, {4, 1, L"Slope1 FRC"}};
    for (const auto& e : expected) {
        // Started at values the call must overwrite, so an output left untouched shows up.
        long signalId = -1, type = -1;
        CString name, units;
        bool scalable = false;
        double coef = 0.0;
        ASSERT_TRUE(m_Signals.GetSignalInfo(e.index, &signalId, type, name, units, scalable, &coef));
        EXPECT_EQ(signalId, e.signalId);
        EXPECT_EQ(type, 5);
        EXPECT_EQ(name, e.name);
        EXPECT_EQ(units, L"V");
        EXPECT_TRUE(scalable);
        EXPECT_EQ(coef, 0.001);
    }
    long signalId = -1, type = -1;
    CString name, units;
    bool scalable = false;
    // Indexes 3 and 4 have taken both outputs, so a third index gets no description.
    EXPECT_FALSE(m_Signals.GetSignalInfo(5, &signalId, type, name, units, scalable, nullptr));
    // The outputs took over the station's indexes, which later serve for notifications and for
    // reading the data.
    EXPECT_EQ(m_Signals.Level().GetId(), 3);
    EXPECT_EQ(m_Signals.Slope().GetId(), 4);
    // Preparing again drops the ids to -1, so the station has to ask for both descriptions once
    // more before the outputs can be used.
    m_Signals.PrepareSignals();
    EXPECT_EQ(m_Signals.Level().GetId(), -1);
    EXPECT_EQ(m_Signals.Slope().GetId(), -1);
}

// Follows samples of signal 0 through the filter into the two buffers, out to the host as
// notifications and back through reads. Both filters keep length 1, because no method is given.
TEST_F(PemraSignals, LevelAndSlopeOfSignalZeroComeBack) {
    m_Signals.DefineSignalInput(Input(0, L"UV"), nullptr);
    m_Signals.DefineSignalInput(Input(1, L"RI"), nullptr);
    const double samples[] = {10.0, 20.0};
    // Not described by the station yet: nothing is buffered or announced.
    m_Signals.PutSignalData(0, samples, 2);
    EXPECT_EQ(m_Signals.Level().GetCount(), 0);
    EXPECT_TRUE(m_Host.m_Notified.empty());

    m_Signals.PrepareSignals();
    long id;
    long type;
    CString name, units;
    bool scalable;
    // Asked for its effect, not its answers: this ties index 3 to the level and index 4 on the
    // next line to the slope. Before that, samples pass through the filter without being buffered.
    m_Signals.GetSignalInfo(3, &id, type, name, units, scalable, nullptr);
    m_Signals.GetSignalInfo(4, &id, type, name, units, scalable, nullptr);

    m_Host.m_dRunTime = 1.5;
    // One call adds one point to each output, however many samples it brings. With length 1, alpha
    // is 2 / (1 + 1) = 1, so the level is the last sample, 20, and the slope is 20 - 10.
    m_Signals.PutSignalData(0, samples, 2);  // level 20, slope 10 (filter length 1)
    m_Host.m_dRunTime = 1.75;
    const double next[] = {16.0};
    m_Signals.PutSignalData(0, next, 1);  // level 16, slope -4
    m_Signals.PutSignalData(1, next, 1);  // other signals feed only their filter
    // Each notification carries the index and the number of points now waiting, so the second call
    // reports 2 and not 1. The level is announced before the slope.
    EXPECT_EQ(m_Host.m_Notified, (std::vector<std::pair<long, long>>{{3, 1}, {4, 1}, {3, 2}, {4, 2}}));

    double times[4] = {}, values[4] = {};
    // Goes in as the room in the arrays and comes back as the number of points written.
    long count = 4;
    ASSERT_TRUE(m_Signals.GetSignalData(3, &count, times, values));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(times[0], 1.5);
    EXPECT_EQ(values[0], 20.0);
    EXPECT_EQ(times[1], 1.75);
    EXPECT_EQ(values[1], 16.0);
    count = 4;
    ASSERT_TRUE(m_Signals.GetSignalData(3, &count, times, values));
    // The first read took the points out of the buffer. Reading an empty buffer succeeds with a
    // count of 0 and is not an error.
    EXPECT_EQ(count, 0);

    // A smaller request takes the oldest points and leaves the rest.
    count = 1;
    ASSERT_TRUE(m_Signals.GetSignalData(4, &count, times, values));
    EXPECT_EQ(count, 1);
    // The slope buffer held 10 and -4. The older value is handed out and -4 stays for the next
    // read.
    EXPECT_EQ(values[0], 10.0);
    EXPECT_EQ(m_Signals.Slope().GetCount(), 1);
    count = 1;
    // An index that belongs to neither output fails, and so does a null count, since there would
    // be no way to tell how much room there is.
    EXPECT_FALSE(m_Signals.GetSignalData(9, &count, times, values));
    EXPECT_FALSE(m_Signals.GetSignalData(4, nullptr, times, values));
    // Drops the slope point of -4 that was still waiting.
    m_Signals.ClearAuxiliaryData();
    EXPECT_EQ(m_Signals.Slope().GetCount(), 0);
}

}  // namespace
