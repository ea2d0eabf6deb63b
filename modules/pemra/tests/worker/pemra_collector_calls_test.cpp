// The collector subdevice's calls that need no run: the mark types it adds
// to the runtime's, and the tube check against the racks the collector has.
#include <gtest/gtest.h>

#include "pemra_sim_link.h"
#include "pemra_test_collector.h"

namespace {

using pemra_worker_test::PemraTestCollector;

class PemraCollectorCalls : public ::testing::Test {
protected:
    PemraCollectorCalls() : m_Scope(m_Module.State()) { m_Collector.Init(m_Module.Device()); }

    pemra_wire::PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    PemraTestCollector m_Collector;
};

TEST_F(PemraCollectorCalls, MarkTypesAreTakenDelaySimpleIntervalThenTheRuntimes) {
    ASSERT_TRUE(m_Collector.PrepareEvents());
    EXPECT_EQ(m_Collector.GetEventCount(), CFRCSubDevice::kBaseEventCount + 3);
    struct Expected {
        long id;
        const wchar_t* name;
    } expected[] = {{3, L"Delay Event"}, {1, L"Simple Event"}, {2, L"Interval Event"},
                    {CFRCSubDevice::kFractionEventId, nullptr}};
    for (long index = 0; index < 4; ++index) {
        long id = -1;
        CString name;
        ASSERT_TRUE(m_Collector.GetEventInfo(index, &id, name)) << index;
        EXPECT_EQ(id, expected[index].id) << index;
        if (expected[index].name) {
            EXPECT_EQ(name, CString(expected[index].name));
        }
    }
    EXPECT_EQ(m_Collector.GetCollectEventType(), 3);
    // A new enumeration starts over.
    ASSERT_TRUE(m_Collector.PrepareEvents());
    long id = -1;
    CString name;
    ASSERT_TRUE(m_Collector.GetEventInfo(0, &id, name));
    EXPECT_EQ(id, 3);
}

TEST_F(PemraCollectorCalls, TubesOutsideRacksAAndBAreRefusedWithTheReason) {
    // Two racks of 48 tubes each at power-on.
    struct Case {
        long tube;
        bool ok;
    } cases[] = {{0, false}, {1, true}, {96, true}, {97, false}, {-3, false}};
    for (const Case& c : cases) {
        CString errors;
        EXPECT_EQ(m_Collector.CheckVial(c.tube, errors), c.ok) << c.tube;
        if (!c.ok) {
            CString text;
            text.Format(L"Tube %d is not supported.", static_cast<int>(c.tube));
            EXPECT_EQ(errors, text);
        }
    }
}

}  // namespace
