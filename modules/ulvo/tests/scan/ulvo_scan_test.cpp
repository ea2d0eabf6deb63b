// The Ulvo scan: the status and data replies decoded apart from the link,
// the whole scan read from the simulator, and the bounds of the reader - a
// block of another kind fails the scan, and an instrument that keeps sending
// full blocks is read no further than the point count its status announced.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../reports/ulvo_reports_fixture.h"
#include "sync_frame_reference.h"

namespace {

using namespace ulvo_reports;

// Copies the bit pattern of the float into an integer of the same size. A cast would convert the
// value instead, turning 0.5 into 0.
void UlvoScanPutFloat(Bytes& b, size_t at, float value) {
    unsigned bits;
    std::memcpy(&bits, &value, sizeof bits);
    UlvoPut32(b, at, bits);
}

Bytes UlvoScanStatusReply(unsigned state, unsigned start, unsigned end, unsigned step, unsigned count) {
    // The reply has 12 bytes. Bytes 8 and 9 stay zero, so the count goes to offset 10 and not
    // directly after the step.
    Bytes b(12, 0);
    UlvoPut16(b, 0, state);
    UlvoPut16(b, 2, start);
    UlvoPut16(b, 4, end);
    UlvoPut16(b, 6, step);
    UlvoPut16(b, 10, count);
    return b;
}

// A data block of `values` values (value k is k + 0.5), channel by channel.
Bytes UlvoScanBlockReply(unsigned kind, unsigned startWL, unsigned perNm, unsigned channels, unsigned startIndex,
                         unsigned values) {
    // A head of 16 bytes is followed by 4 bytes for each value, so a full block of 200 values has
    // 816 bytes.
    Bytes b(16 + 4 * values, 0);
    UlvoPut16(b, 0, kind);
    UlvoPut16(b, 2, startWL);
    UlvoPut16(b, 4, 800);
    UlvoPut16(b, 6, perNm);
    // The decoder insists on these two format bytes; the cases FormatByte8 and FormatByte9 change
    // one each and expect a refusal.
    b[8] = 6, b[9] = 4;
    UlvoPut16(b, 10, channels);
    UlvoPut16(b, 12, startIndex);
    UlvoPut16(b, 14, values);
    // The number runs on across the channels. With 200 values in two channels, the second channel
    // begins at value 100 and so at 100.5. Halves are exact in a float, so the tests can compare
    // without a tolerance.
    for (unsigned k = 0; k < values; ++k) UlvoScanPutFloat(b, 16 + 4 * k, static_cast<float>(k) + 0.5f);
    return b;
}

// ---- decoding ----------------------------------------------------------------------------------

TEST(UlvoScanStatusDecode, PointsFromTheRangeAndNothingWithoutAStep) {
    // The points follow from the range: (800 - 200) / 2 + 1 = 301. The count of 77 is reported
    // separately and does not enter this sum.
    Bytes r = UlvoScanStatusReply(3, 200, 800, 2, 77);
    ULVO_SCAN_STATUS s = DecodeUlvoScanStatus(r.data());
    EXPECT_EQ(s.state, 3);
    EXPECT_EQ(s.count, 77);
    EXPECT_EQ(s.points, 301);
    // A step of 0 leaves nothing to divide by. Points and count both become 0, even though the
    // reply says 77, while the state is still read.
    r = UlvoScanStatusReply(3, 200, 800, 0, 77);
    s = DecodeUlvoScanStatus(r.data());
    EXPECT_EQ(s.state, 3);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.points, 0);
}

TEST(UlvoScanBlockDecode, TwoChannelsSplitTheValuesAndPlaceTheirWavelengths) {
    const Bytes r = UlvoScanBlockReply(2, 200, 2, 2, 40, 200);
    ULVO_SCAN_BLOCK b;
    // The 40 is the start index that was asked for and must match the one in the block. The 2 is
    // the number of channels the caller can take.
    ASSERT_TRUE(DecodeUlvoScanBlock(r.data(), static_cast<int>(r.size()), 40, 2, b));
    EXPECT_EQ(b.kind, 2);
    EXPECT_EQ(b.channels, 2);
    EXPECT_EQ(b.valueCount, 200);
    ASSERT_EQ(b.wavelength.size(), 100u);
    // Index 40 over 2 channels is point 20; 2 points per nm.
    EXPECT_DOUBLE_EQ(b.wavelength[0], 210.0);
    EXPECT_DOUBLE_EQ(b.wavelength[1], 210.5);
    // The last of the 100 points lies 99 half-steps above the first: 210 + 99 / 2 = 259.5.
    EXPECT_DOUBLE_EQ(b.wavelength[99], 259.5);
    ASSERT_EQ(b.signal[0].size(), 100u);
    ASSERT_EQ(b.signal[1].size(), 100u);
    EXPECT_DOUBLE_EQ(b.signal[0][0], 0.5);
    EXPECT_DOUBLE_EQ(b.signal[0][99], 99.5);
    EXPECT_DOUBLE_EQ(b.signal[1][0], 100.5);
}

TEST(UlvoScanBlockDecode, CountsAreCutToTwoHundredValuesAndTheCallersChannels) {
    Bytes r = UlvoScanBlockReply(1, 190, 1, 3, 0, 200);
    UlvoPut16(r, 14, 300);  // claims more than a block holds
    ULVO_SCAN_BLOCK b;
    // The count is cut to 200 before it is compared with the length: 300 values would need 1216
    // bytes, only 816 came, and a block claiming more than came is refused. With the caller's
    // single channel, all 200 values become points of channel 0.
    ASSERT_TRUE(DecodeUlvoScanBlock(r.data(), static_cast<int>(r.size()), 0, 1, b));
    EXPECT_EQ(b.valueCount, 200);
    EXPECT_EQ(b.channels, 1);
    EXPECT_EQ(b.wavelength.size(), 200u);
    EXPECT_TRUE(b.signal[1].empty());
}

// Describes one spoiled field in an otherwise good reply, so a refusal has a single cause.
struct UlvoBadBlock {
    const char* name;
    size_t at;
    unsigned value;  // 16-bit word written at `at` (a byte when at is 8 or 9)
};

class UlvoScanBlockRefused : public ::testing::TestWithParam<UlvoBadBlock> {};

TEST_P(UlvoScanBlockRefused, AndTheBlockIsLeftAlone) {
    Bytes r = UlvoScanBlockReply(1, 190, 1, 2, 0, 20);
    // Offsets 8 and 9 are single bytes. A 16-bit write there would also change the neighbouring
    // byte and blur which check refused the block.
    if (GetParam().at == 8 || GetParam().at == 9)
        r[GetParam().at] = static_cast<BYTE>(GetParam().value);
    else
        UlvoPut16(r, GetParam().at, GetParam().value);
    ULVO_SCAN_BLOCK b;
    // This marker value shows whether a refused decode wrote to the caller's block.
    b.kind = 99;
    EXPECT_FALSE(DecodeUlvoScanBlock(r.data(), static_cast<int>(r.size()), 0, 2, b));
    EXPECT_EQ(b.kind, 99);
}

// MoreValuesThanCame sits right at the limit: 21 values need 100 bytes and the reply has 96.
// OtherStartIndex answers with 2 where 0 was asked for.
INSTANTIATE_TEST_SUITE_P(Checks, UlvoScanBlockRefused,
                         ::testing::Values(UlvoBadBlock{"KindZero", 0, 0}, UlvoBadBlock{"FormatByte8", 8, 5},
                                           UlvoBadBlock{"FormatByte9", 9, 8}, UlvoBadBlock{"NoChannels", 10, 0},
                                           UlvoBadBlock{"OtherStartIndex", 12, 2}, UlvoBadBlock{"NoValues", 14, 0},
                                           UlvoBadBlock{"MoreValuesThanCame", 14, 21},
                                           UlvoBadBlock{"NoPointDensity", 6, 0}),
                         [](const ::testing::TestParamInfo<UlvoBadBlock>& info) {
                             return std::string(info.param.name);
                         });

TEST(UlvoScanBlockDecode, AReplyShorterThanItsHeadIsRefused) {
    const Bytes r = UlvoScanBlockReply(1, 190, 1, 2, 0, 2);
    ULVO_SCAN_BLOCK b;
    // The reply has 24 bytes, but the length passed is one short of the 16-byte head, so the head
    // must not be read. A null pointer is refused even with a sufficient length.
    EXPECT_FALSE(DecodeUlvoScanBlock(r.data(), 15, 0, 2, b));
    EXPECT_FALSE(DecodeUlvoScanBlock(nullptr, 100, 0, 2, b));
}

// ---- the reader ---------------------------------------------------------------------------------

class UlvoScanRead : public UlvoReportsTest {
protected:
    CUlvoReportProtocol m_Protocol{Device()};
    CUlvoScanData m_Scan{L"Ulvo", L"SIM00001", L"1.17", L"Test", L"Driver"};
};

TEST_F(UlvoScanRead, TheSimulatorsEnergyScanComesWholeWithItsValues) {
    m_Scan.m_dWavelength.push_back(1.0);  // a scan before is cleared
    ASSERT_TRUE(m_Protocol.ReadScan(ULVO_SCAN_ENERGY, &m_Scan));
    EXPECT_EQ(m_Scan.m_nKind, 2);
    EXPECT_EQ(m_Scan.m_nChannels, 2);
    // One point per nm from 190 to 800, both ends included, makes 611.
    ASSERT_EQ(m_Scan.m_dWavelength.size(), 611u);  // 190..800 nm
    ASSERT_EQ(m_Scan.m_dSignal[0].size(), 611u);
    ASSERT_EQ(m_Scan.m_dSignal[1].size(), 611u);
    for (size_t i = 0; i < m_Scan.m_dWavelength.size(); ++i) {
        ASSERT_DOUBLE_EQ(m_Scan.m_dWavelength[i], 190.0 + static_cast<double>(i));
        ASSERT_DOUBLE_EQ(m_Scan.m_dSignal[0][i], kvo::sim::ulvo::scanValue(2, 0, 190.0 + static_cast<double>(i)));
        ASSERT_DOUBLE_EQ(m_Scan.m_dSignal[1][i], kvo::sim::ulvo::scanValue(2, 1, 190.0 + static_cast<double>(i)));
    }
    // Start, one status, then blocks from indexes 0, 200, ... 1200.
    std::vector<WORD> starts;
    // Two channels of 611 points are 1222 values. Blocks of 200 need seven requests, and the last
    // one, from index 1200, brings the remaining 22.
    for (const ulvo_wire::UlvoSeenRequest& r : Peer().seen)
        if (r.code == ULVO_CMD_SCAN_DATA) {
            // The payload starts with the index of the first wanted value, high byte first. Byte 3
            // holds the number of values asked for.
            starts.push_back(static_cast<WORD>(r.payload[0] << 8 | r.payload[1]));
            EXPECT_EQ(r.payload[3], 200);
        }
    EXPECT_EQ(starts, (std::vector<WORD>{0, 200, 400, 600, 800, 1000, 1200}));
    EXPECT_EQ(Peer().seen.front().code, ULVO_CMD_START_SCAN);
    // The scan kind travels as a 16-bit word with the high byte first, here 2 for the energy scan.
    EXPECT_EQ(Peer().seen.front().payload, (Bytes{0x00, 0x02}));
}

// Scripted instrument: the status and then the data blocks `block` makes
// for each requested start index.
class UlvoScanScripted : public UlvoScanRead {
protected:
    void Script(Bytes status, std::function<Bytes(WORD start)> block) {
        // The lambda holds its own copies of the status and the block maker, because it is called
        // long after Script has returned.
        Peer().forward = [status, block](const Bytes& request) {
            // A request carries its sequence number in bytes 4 and 5, the command in 6 and 7 and
            // the payload from byte 8. The reply repeats the sequence number.
            const unsigned seq = request[4] << 8 | request[5];
            const unsigned code = request[6] << 8 | request[7];
            if (code == ULVO_CMD_START_SCAN) return sync_frame_ref::reply(seq, code, {});
            if (code == ULVO_CMD_SCAN_STATUS) return sync_frame_ref::reply(seq, code, status);
            if (code == ULVO_CMD_SCAN_DATA)
                return sync_frame_ref::reply(seq, code, block(static_cast<WORD>(request[8] << 8 | request[9])));
            // Any other command gets an empty reply with the code 0x8001 in place of its own.
            return sync_frame_ref::reply(seq, 0x8001, {});
        };
    }
    size_t DataRequests() {
        size_t n = 0;
        for (const ulvo_wire::UlvoSeenRequest& r : Peer().seen) n += r.code == ULVO_CMD_SCAN_DATA;
        return n;
    }
};

// The three blocks bring 300 points and the reader must cut them to 250. Two blocks would give
// only 200, so the third request is needed.
TEST_F(UlvoScanScripted, AnInstrumentThatNeverShortensItsBlocksIsReadToItsPointCount) {
    // 250 points announced; every block is full, however far the reader asks.
    Script(UlvoScanStatusReply(1, 200, 449, 1, 500),
           [](WORD start) { return UlvoScanBlockReply(1, 200, 1, 2, start, 200); });
    ASSERT_TRUE(m_Protocol.ReadScan(1, &m_Scan));
    EXPECT_EQ(m_Scan.m_dWavelength.size(), 250u);
    EXPECT_EQ(m_Scan.m_dSignal[0].size(), 250u);
    EXPECT_EQ(m_Scan.m_dSignal[1].size(), 250u);
    // The last point kept is number 249 from the start: 200 + 249 = 449.
    EXPECT_DOUBLE_EQ(m_Scan.m_dWavelength.back(), 449.0);
    EXPECT_EQ(DataRequests(), 3u);
}

TEST_F(UlvoScanScripted, WithoutAPointCountTheReaderStopsBeforeTheIndexWraps) {
    // A step of 0 makes the decoded point count 0, and full blocks never signal an end, so only
    // the 16-bit start index can stop the reader.
    Script(UlvoScanStatusReply(1, 0, 0, 0, 0), [](WORD start) { return UlvoScanBlockReply(1, 200, 1, 2, start, 200); });
    ASSERT_TRUE(m_Protocol.ReadScan(1, &m_Scan));
    // Indexes 0, 200, ... 65200: the next block would run past 65535.
    EXPECT_EQ(DataRequests(), 327u);
    // Each full block of 200 values holds 100 points for two channels, which makes 32700 points.
    EXPECT_EQ(m_Scan.m_dWavelength.size(), 327u * 100u);
}

// Without a point count, a scan of 600 values ends in a full block; the
// instrument then refuses the next block or sends it empty, which ends the
// scan whole. Only a block nobody answered intact fails it.
TEST_F(UlvoScanScripted, WithoutAPointCountARefusedBlockAfterAFullOneEndsTheScan) {
    // The three ways the fourth data request can go, after three full blocks.
    enum class End { Refused, Empty, Silent };
    for (End end : {End::Refused, End::Empty, End::Silent}) {
        SCOPED_TRACE(static_cast<int>(end));
        // The loop shares one fixture, so earlier requests are dropped to let the count below
        // start at zero.
        Peer().seen.clear();
        const Bytes status = UlvoScanStatusReply(1, 0, 0, 0, 0);
        Peer().forward = [status, end](const Bytes& request) {
            const unsigned seq = request[4] << 8 | request[5];
            const unsigned code = request[6] << 8 | request[7];
            if (code == ULVO_CMD_START_SCAN) return sync_frame_ref::reply(seq, code, {});
            if (code == ULVO_CMD_SCAN_STATUS) return sync_frame_ref::reply(seq, code, status);
            const WORD start = static_cast<WORD>(request[8] << 8 | request[9]);
            if (code != ULVO_CMD_SCAN_DATA) return sync_frame_ref::reply(seq, 0x8001, {});
            // Start indexes 0, 200 and 400 get full blocks. The request from 600 on meets the
            // ending under test.
            if (start < 600) return sync_frame_ref::reply(seq, code, UlvoScanBlockReply(1, 200, 1, 2, start, 200));
            switch (end) {
                case End::Refused:
                    return sync_frame_ref::reply(seq, 0x8005, {});
                case End::Empty:
                    // The decoder refuses a block without values, as the NoValues case shows, so
                    // the reader must treat this answer as an end and not as a failure.
                    return sync_frame_ref::reply(seq, code, UlvoScanBlockReply(1, 200, 1, 2, start, 0));
                case End::Silent:
                    break;
            }
            // Empty bytes stand for no answer at all.
            return Bytes{};
        };
        EXPECT_EQ(m_Protocol.ReadScan(1, &m_Scan), end != End::Silent);
        // The 300 points of the three good blocks stay in the scan even when the silent ending
        // makes ReadScan return false.
        EXPECT_EQ(m_Scan.m_dWavelength.size(), 300u);
        EXPECT_EQ(m_Scan.m_dSignal[1].size(), 300u);
        EXPECT_EQ(DataRequests(), 4u);
    }
}

// The status announces 611 points, yet the second block has 199 values and ends the scan. The
// reader returns true with 200 + 199 = 399 points.
TEST_F(UlvoScanScripted, OneChannelBlocksGoOnUntilOneBringsFewerThanTwoHundred) {
    Script(UlvoScanStatusReply(1, 190, 800, 1, 611),
           [](WORD start) { return UlvoScanBlockReply(5, 190, 1, 1, start, start == 0 ? 200 : 199); });
    ASSERT_TRUE(m_Protocol.ReadScan(5, &m_Scan));
    EXPECT_EQ(DataRequests(), 2u);
    EXPECT_EQ(m_Scan.m_nChannels, 1);
    EXPECT_EQ(m_Scan.m_dWavelength.size(), 399u);
    EXPECT_TRUE(m_Scan.m_dSignal[1].empty());
}

// The first block matches the requested kind 1 and the second says 2. The scan stops there without
// a third request, and the 100 points already read are kept.
TEST_F(UlvoScanScripted, ABlockOfAnotherKindFailsTheScanAndKeepsWhatCameBefore) {
    Script(UlvoScanStatusReply(1, 190, 800, 1, 1222),
           [](WORD start) { return UlvoScanBlockReply(start == 0 ? 1 : 2, 190, 1, 2, start, 200); });
    EXPECT_FALSE(m_Protocol.ReadScan(1, &m_Scan));
    EXPECT_EQ(m_Scan.m_dWavelength.size(), 100u);
    EXPECT_EQ(DataRequests(), 2u);
}

TEST_F(UlvoScanScripted, ARefusedStartEndsTheScanEmpty) {
    UseScript();  // nothing scripted: every command is refused
    // Leftovers of an earlier scan are put in to show that ReadScan clears them even when the
    // start is refused.
    m_Scan.m_nKind = 2;
    m_Scan.m_dWavelength.assign(3, 1.0);
    EXPECT_FALSE(m_Protocol.ReadScan(2, &m_Scan));
    EXPECT_EQ(m_Scan.m_nKind, 0);
    EXPECT_TRUE(m_Scan.m_dWavelength.empty());
    // After a refused start neither the status nor any data is asked for.
    EXPECT_EQ(Peer().seen.size(), 1u);
}

}  // namespace
