// The thermostat's device information report against a thermostat of the
// test's own: every line in its order with the values the thermostat sent
// and the status the poll recorded, what a refused or short reply leaves out,
// what missing configurations or state refuse, and the report header.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "HeliqReportProtocol.h"
#include "SyncFrameLogs.h"
#include "kvo/base/assert.h"
#include "heliq_wire_peer.h"

namespace {

using namespace heliq_wire;
using HeliqInfoLines = std::vector<std::pair<std::wstring, std::wstring>>;

// A scripted thermostat answers the settings, diagnostics, board and Ethernet reads, and
// BuildDeviceInfo turns the replies, together with the recorded status, into a list of named
// lines. Two helpers flatten that list into name and value pairs, or into names alone, so that
// whole reports can be compared at once. The fixture identifies the thermostat first and then
// clears the record of requests, so a test sees only what the report itself asked for.
HeliqInfoLines HeliqInfoLinesOf(const InfoItemList& list) {
    HeliqInfoLines lines;
    for (const InfoItem& item : list) lines.emplace_back(item.GetName().GetString(), item.GetValue().GetString());
    return lines;
}

// The names of the lines only, headings as "# <heading>".
std::vector<std::wstring> HeliqInfoNames(const InfoItemList& list) {
    std::vector<std::wstring> names;
    // A heading has an empty name and carries its text as the value. The "# " prefix keeps it
    // apart from a line of the same name.
    for (const InfoItem& item : list)
        names.push_back(item.IsHeader() ? L"# " + std::wstring(item.GetValue().GetString())
                                        : std::wstring(item.GetName().GetString()));
    return names;
}

class HeliqInfoReportTest : public ::testing::Test {
protected:
    // The order in here matters: the replies for the identification are scripted first, then it
    // runs, then its requests are forgotten, and only then come the replies and the status the
    // report uses.
    HeliqInfoReportTest() : m_Scope(m_Module.State()) {
        // An identified thermostat (firmware 2.21: the I/O modes are asked)
        // that answers every read of the report.
        auto& s = m_Module.Script();
        s.replies[HELIQ_CMD_IDENTIFICATION] = HeliqIdentPayload("HELIQ", "CT2", "S/N 7", 221);
        s.replies[HELIQ_CMD_READ_USPEC] = sync_frame_ref::SpecPayload("column A");
        s.replies[HELIQ_CMD_TEMPERATURE_RANGE] = {0xFC, 0x18, 0x27, 0x10};
        // Fills the thermostat's model, serial number, firmware and texts before a report is
        // built. The report shows the model and the user specification without asking for them
        // again.
        EXPECT_TRUE(CHeliq_ThermostatProtocol(m_Module.Thermostat()).RefreshIdentification(true));
        // Without this the identification's requests would stand in Codes() ahead of the report's
        // own, and the exact comparisons of the codes would fail.
        m_Module.Peer().seen.clear();
        // Temperatures travel as hundredths, high byte first: 0x0EA6 is 3750, which the report
        // shows as 37.5.
        s.replies[HELIQ_CMD_READ_SET_TEMPERATURE] = {0x0E, 0xA6};  // 37.50
        s.replies[HELIQ_CMD_READ_TOLERANCE] = {0x00, 0x32};        // 0.50
        s.replies[HELIQ_CMD_READ_PANEL] = {4, 0x05, 1, 0, 1};      // step 4, keyboard|warnings, allow, as error, detail
        // Four bytes for the four Config lines of the report. They are asked for only because of
        // the firmware identified above.
        s.replies[HELIQ_CMD_READ_IO_CONFIG] = {1, 2, 0, 5};
        Bytes diagnostics(HELIQ_DIAGNOSTICS_SIZE, 0);
        diagnostics[3] = 100;
        s.replies[HELIQ_CMD_DIAGNOSTICS] = diagnostics;
        Bytes board(SYNC_BOARD_SIZE, 0);
        // A standing reply, not a queued one: the same record answers all three board reads.
        s.replies[HELIQ_CMD_BOARD_RECORD] = board;
        s.replies[HELIQ_CMD_ETHERNET_INFO] = Bytes(SYNC_ETHERNET_SIZE, 0);

        ThermostatStatus status;
        status.Status = HELIQ_MODE_CONTROL_ON | 5;
        status.ErrorMask.Set(40);
        status.ErrorMask.Set(6);
        status.WarningMask.Set(3);
        status.DigitalInputs = 0x01;
        status.DigitalOutput = 0x01;
        status.AnalogInput = 2.5;
        // Three decimals on purpose: the report rounds to two and shows 37.46.
        status.Temperature = 37.456;
        // The report sends no status request, so its status, error, input and output lines can
        // come only from this record.
        m_Module.HeliqState()->SetStatusRecord(status);
    }

    CHeliqReportProtocol Protocol() { return CHeliqReportProtocol(m_Module.Thermostat()); }

    HeliqWireModule m_Module;
    // Built from m_Module's state, so it must stay declared after it.
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(HeliqInfoReportTest, ListsEveryLineInOrderFromTheThermostatAndTheRecordedStatus) {
    InfoItemList list;
    // An old line must vanish: a successful build starts the list anew, so this line may not stand
    // ahead of the Parameters heading.
    list.Add(L"stale", L"line");
    ASSERT_TRUE(Protocol().BuildDeviceInfo(list));

    const HeliqInfoLines lines = HeliqInfoLinesOf(list);
    // The Parameters heading and its 22 lines make 23 entries; the 24th is the Diag Info heading.
    // The lines after it are checked by position and count only.
    const HeliqInfoLines parameters(lines.begin(), lines.begin() + 24);
    EXPECT_EQ(parameters, (HeliqInfoLines{
                              {L"", L"Parameters"},
                              {L"Model", L"HELIQ-CT2"},
                              {L"Heat", L"Yes"},
                              {L"Set temperature", L"37.5 \u00b0C"},
                              {L"Eq. temp. tolerance", L"0.5 \u00b0C"},
                              {L"Beep mode", L"Keyboard|Warnings"},
                              {L"Remote keylock", L"Allow HEAT, TEMP, FUNC"},
                              {L"Brightness", L"4 (50%)"},
                              {L"Leakage use", L"As error"},
                              {L"Log Level", L"Detail"},
                              {L"Config AIN", L"Temp. Control"},
                              {L"Config DIN1", L"Heat (Cool)"},
                              {L"Config DIN2", L"Off"},
                              {L"Config DOUT", L"DIn2"},
                              {L"Status", L"Ready"},
                              {L"Errors", L"40,6"},
                              {L"Warnings", L"3"},
                              {L"Dig. inputs", L"0x01"},
                              {L"Dig. output", L"0x01"},
                              {L"Analog input", L"2.5 V"},
                              {L"Temperature", L"37.46 \u00b0C"},
                              {L"User specification", L"column A"},
                              {L"Adv. specification", L""},
                              {L"", L"Diag Info"},
                          }));
    const std::vector<std::wstring> names = HeliqInfoNames(list);
    // Gives the position of a name, or the size of the list when the name is absent, so a missing
    // heading does not pass for an early one.
    auto at = [&](const std::wstring& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // The diagnostics' twelve lines, then the boards, then the Ethernet module.
    EXPECT_EQ(at(L"# Boards info"), 24 + 12);
    EXPECT_LT(at(L"# Boards info"), at(L"# Ethernet info"));
    // Also catches a missing Ethernet heading, which the comparison before would let through: its
    // position would be the list's size, and the size is not greater than itself plus one.
    EXPECT_GT(names.size(), size_t(at(L"# Ethernet info")) + 1) << "the Ethernet module's lines";
    // What the report asked, in order: the four settings, the diagnostics,
    // three boards and the Ethernet record; the status is the poll's.
    EXPECT_EQ(m_Module.Codes(), (std::vector<unsigned short>{0x280, 0x260, 0x262, 0x264, 0x2A8, 0x012, 0x012, 0x012,
                                                             0x022}));
}

TEST_F(HeliqInfoReportTest, ARefusedOrShortReplyLeavesOnlyItsOwnLinesOut) {
    struct Case {
        const char* what;
        WORD code;
        bool refuse;  // else a reply one byte short
        std::vector<std::wstring> missing;
        bool result;
    };
    const Case cases[] = {
        {"panel refused", HELIQ_CMD_READ_PANEL, true,
         {L"Beep mode", L"Remote keylock", L"Brightness", L"Leakage use", L"Log Level"}, true},
        {"panel short", HELIQ_CMD_READ_PANEL, false,
         {L"Beep mode", L"Remote keylock", L"Brightness", L"Leakage use", L"Log Level"}, true},
        {"set temperature refused", HELIQ_CMD_READ_SET_TEMPERATURE, true, {L"Set temperature"}, true},
        {"tolerance short", HELIQ_CMD_READ_TOLERANCE, false, {L"Eq. temp. tolerance"}, true},
        {"I/O refused", HELIQ_CMD_READ_IO_CONFIG, true,
         {L"Config AIN", L"Config DIN1", L"Config DIN2", L"Config DOUT"}, true},
        // The report's answer is the diagnostics'.
        {"diagnostics short", HELIQ_CMD_DIAGNOSTICS, false, {L"DeviceTime"}, false},
    };
    // The undisturbed report is the yardstick: each case expects these names less its own missing
    // ones, so lines of the other reads that vanish or move fail the case too.
    InfoItemList whole;
    ASSERT_TRUE(Protocol().BuildDeviceInfo(whole));
    const std::vector<std::wstring> all = HeliqInfoNames(whole);
    ASSERT_NE(std::find(all.begin(), all.end(), L"DeviceTime"), all.end()) << "the first diagnostics line";
    for (const Case& c : cases) {
        // Kept because a short reply is made by cutting the script's own copy; it is put back
        // after the build so that the next case starts from whole replies.
        const Bytes kept = m_Module.Script().replies[c.code];
        // A refusal is spent on one request and leaves the stored reply alone. The other way takes
        // the last byte off, which is enough for the whole reply to be turned down.
        if (c.refuse)
            m_Module.RefuseNext(c.code, 1);
        else
            m_Module.Script().replies[c.code].pop_back();
        InfoItemList list;
        EXPECT_EQ(Protocol().BuildDeviceInfo(list), c.result) << c.what;
        m_Module.Script().replies[c.code] = kept;

        std::vector<std::wstring> expected;
        for (const std::wstring& name : all)
            if (std::find(c.missing.begin(), c.missing.end(), name) == c.missing.end()) expected.push_back(name);
        // The case names only DeviceTime, but the diagnostics are one reply, so the expected list
        // is built again without the whole block.
        if (c.code == HELIQ_CMD_DIAGNOSTICS) {
            // All twelve diagnostics lines go; the heading stays.
            expected.clear();
            // Points just behind the heading, so the first copy still includes it.
            const auto from = std::find(all.begin(), all.end(), L"# Diag Info") + 1;
            expected.assign(all.begin(), from);
            // Skips the twelve diagnostics lines and goes on with the boards: the reads after the
            // failed diagnostics are still made, although the build answers false.
            expected.insert(expected.end(), from + 12, all.end());
        }
        EXPECT_EQ(HeliqInfoNames(list), expected) << c.what;
    }
}

TEST_F(HeliqInfoReportTest, WithoutAConfigurationNothingIsReadAndTheListStays) {
    kvo::base::AssertCapture capture;
    InfoItemList list;
    list.Add(L"kept", L"line");
    auto* device = m_Module.Device();
    CROConfig* ro = device->m_pROConfig;
    // Each configuration is taken out alone and put back before the next, so each build can
    // complain only of the one that is gone, and the module gets its pointers back before it is
    // torn down.
    device->m_pROConfig = nullptr;
    EXPECT_FALSE(Protocol().BuildDeviceInfo(list));
    device->m_pROConfig = ro;
    CRWConfig* rw = device->m_pRWConfig;
    device->m_pRWConfig = nullptr;
    EXPECT_FALSE(Protocol().BuildDeviceInfo(list));
    device->m_pRWConfig = rw;
    // Unlike a build that succeeds, the refused one leaves the caller's line in place: the
    // configurations are checked before the list is emptied.
    EXPECT_EQ(HeliqInfoLinesOf(list), (HeliqInfoLines{{L"kept", L"line"}}));
    // No request went out either, so the check also comes before the first read.
    EXPECT_TRUE(m_Module.Codes().empty());
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 2u);
    // The read-only configuration was removed first, so its report comes first.
    EXPECT_EQ(reports[0].expression, L"pRO!=0");
    EXPECT_EQ(reports[1].expression, L"pRW!=0");
}

TEST_F(HeliqInfoReportTest, HeaderNamesModelFirmwareAndDriver) {
    const DeviceReportHeader h = CHeliqReportProtocol::MakeReportHeader(m_Module.Device());
    EXPECT_EQ(std::wstring(h.GetDeviceName().GetString()), L"HELIQ-CT2");
    EXPECT_EQ(std::wstring(h.GetSerialNumber().GetString()), L"S/N 7");
    const std::wstring firmware = h.GetFirmwareVersion().GetString();
    // The date itself is not pinned: the text must open with "2.21 (", close with a parenthesis
    // and be longer than those seven characters.
    EXPECT_EQ(firmware.substr(0, 6), L"2.21 (") << firmware;
    EXPECT_EQ(firmware.back(), L')');
    EXPECT_GT(firmware.size(), 7u) << "the firmware date inside";
    EXPECT_EQ(std::wstring(h.GetDriver().GetString()), L"KvoVakuHeliq v2.9.0.0");
}

}  // namespace
