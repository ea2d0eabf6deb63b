// The collector's rack definitions: the decoding of grid and position-list
// replies with their bounds (apart from the link), and LoadRackTypes against
// a collector of the test's own with its count, its end mark and its retry.
#include <gtest/gtest.h>

#include <string>

#include "PemraProtocol.h"
#include "pemra_wire_peer.h"

namespace {

using namespace pemra_wire;

// A position-list definition with `positions` entries; entry i is
// (i + 1, 2, volume i + 10, height 500 + i), the entries from `zeroFrom` on
// all zero.
Bytes PemraListRack(int positions, int zeroFrom = 1 << 30) {
    Bytes b = PemraRackHeader(1, 1, "LIST");
    for (int i = 0; i < positions; ++i) {
        const bool zero = i >= zeroFrom;
        const WORD w[4] = {WORD(zero ? 0 : i + 1), WORD(zero ? 0 : 2), WORD(zero ? 0 : i + 10),
                           WORD(zero ? 0 : 500 + i)};
        for (WORD v : w) {
            b.push_back(static_cast<BYTE>(v >> 8));
            b.push_back(static_cast<BYTE>(v));
        }
    }
    return b;
}

TEST(PemraRackDefinition, GridTakesItsSizeVolumeAndHeight) {
    const Bytes grid = PemraGridRack("RK21 rack", 6, 6, 210, 1234);
    const auto d = CPemraProtocol::DecodeRackDefinition(grid.data(), int(grid.size()));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->Defined);
    EXPECT_EQ(std::wstring(d->Record.Name.GetString()), L"RK21 rack");
    EXPECT_EQ(d->Record.Columns, 6u);
    EXPECT_EQ(d->Record.Rows, 6u);
    EXPECT_EQ(d->Record.Tubes, 36);
    EXPECT_DOUBLE_EQ(d->Record.Volume, 21.0);
    EXPECT_DOUBLE_EQ(d->Record.Height, 123.4);
}

TEST(PemraRackDefinition, PositionListCountsUpToTheFirstEmptyEntry) {
    struct Case {
        const char* name;
        Bytes reply;
        int tubes;
        double volume, height;
    };
    const Case cases[] = {
        {"five then zeros", PemraListRack(8, 5), 5, 1.4, 50.4},
        {"one entry", PemraListRack(1), 1, 1.0, 50.0},
        {"hundred and twenty: the first hundred", PemraListRack(120), 100, 10.9, 59.9},
        {"empty first entry", PemraListRack(3, 0), 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = CPemraProtocol::DecodeRackDefinition(c.reply.data(), int(c.reply.size()));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Record.Columns, 0u);
        EXPECT_EQ(d->Record.Rows, 0u);
        EXPECT_EQ(d->Record.Tubes, c.tubes);
        EXPECT_NEAR(d->Record.Volume, c.volume, 1e-9);
        EXPECT_NEAR(d->Record.Height, c.height, 1e-9);
    }
}

TEST(PemraRackDefinition, RepliesTooShortForTheirKindAreRefused) {
    Bytes grid = PemraGridRack("G", 4, 6, 400, 100);
    grid.resize(55);
    EXPECT_FALSE(CPemraProtocol::DecodeRackDefinition(grid.data(), int(grid.size())));
    Bytes list = PemraListRack(1);
    list.resize(47);
    EXPECT_FALSE(CPemraProtocol::DecodeRackDefinition(list.data(), int(list.size())));
    EXPECT_FALSE(CPemraProtocol::DecodeRackDefinition(grid.data(), 39));
    // A partial entry behind whole ones is not read as a position.
    Bytes ragged = PemraListRack(2);
    ragged.resize(ragged.size() - 3);
    EXPECT_EQ(CPemraProtocol::DecodeRackDefinition(ragged.data(), int(ragged.size()))->Record.Tubes, 1);
    // A name that fills its field without a terminator stays within it.
    Bytes named = PemraGridRack("", 1, 1, 1, 1);
    std::fill(named.begin() + 28, named.begin() + 40, 'N');
    named[40] = 'X';
    EXPECT_EQ(CPemraProtocol::DecodeRackDefinition(named.data(), int(named.size()))->Record.Name.GetLength(), 12);
}

class PemraRackTypesTest : public ::testing::Test {
protected:
    PemraRackTypesTest() : m_Scope(m_Module.State()) {}
    PemraPeer& Peer() { return m_Module.Peer(); }
    CPemraProtocol Protocol() { return CPemraProtocol(m_Module.Device()); }

    PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(PemraRackTypesTest, LoadsStandardOrUserTypesInTheirOrder) {
    Peer().replies[PEMRA_CMD_RACK_COUNT] = {2, 1};
    Peer().queued[PEMRA_CMD_RACK_TYPE] = {PemraGridRack("RK8", 6, 8, 80, 900), PemraListRack(200)};
    std::vector<RackRecord> racks(5);
    EXPECT_EQ(Protocol().LoadRackTypes(false, racks), 2);
    ASSERT_EQ(racks.size(), 2u);
    EXPECT_EQ(racks[0].Id, 0);
    EXPECT_EQ(racks[0].Tubes, 48);
    EXPECT_EQ(racks[1].Id, 1);
    EXPECT_EQ(racks[1].Tubes, 100);  // a reply past the host's buffer is cut, not copied over it

    Peer().seen.clear();
    Peer().queued[PEMRA_CMD_RACK_TYPE] = {PemraGridRack("MINE", 2, 2, 10, 10)};
    EXPECT_EQ(Protocol().LoadRackTypes(true, racks), 1);
    EXPECT_EQ(racks.at(0).Id, 100);
    EXPECT_EQ(Peer().seen.back().payload, Bytes{100});
}

TEST_F(PemraRackTypesTest, EnumerationEndsAtAnUndefinedTypeOrAFailure) {
    Peer().replies[PEMRA_CMD_RACK_COUNT] = {5};  // one byte: no user types
    Peer().queued[PEMRA_CMD_RACK_TYPE] = {PemraGridRack("A", 1, 1, 1, 1), PemraGridRack("B", 1, 1, 1, 1, 0)};
    std::vector<RackRecord> racks;
    EXPECT_EQ(Protocol().LoadRackTypes(false, racks), 1);
    EXPECT_EQ(Protocol().LoadRackTypes(true, racks), 0);

    Peer().queued[PEMRA_CMD_RACK_TYPE] = {PemraGridRack("A", 1, 1, 1, 1)};  // then refused
    EXPECT_EQ(Protocol().LoadRackTypes(false, racks), 1);
}

TEST_F(PemraRackTypesTest, CountIsAskedTwiceAtMost) {
    Peer().queued[PEMRA_CMD_RACK_COUNT] = {Bytes{}, Bytes{3}};  // the first reply is too short
    Peer().replies[PEMRA_CMD_RACK_TYPE] = PemraGridRack("R", 2, 3, 1, 1);
    std::vector<RackRecord> racks;
    EXPECT_EQ(Protocol().LoadRackTypes(false, racks), 3);

    Peer().seen.clear();
    Peer().faults[PEMRA_CMD_RACK_COUNT] = PemraPeer::Fault::Refuse;
    EXPECT_EQ(Protocol().LoadRackTypes(false, racks), 0);
    EXPECT_TRUE(racks.empty());
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{PEMRA_CMD_RACK_COUNT, PEMRA_CMD_RACK_COUNT}));
}

}  // namespace
