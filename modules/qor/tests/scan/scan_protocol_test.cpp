// The scan and value-table wrappers: which requests go out in which order,
// with which time-out, and what a failure on the way leaves behind. The
// instrument is a script of reply lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_link_module.h"
#include "qor_scripted_protocol.h"

namespace {

using qor_test::LinkModule;
using qor_test::QorTestDevice;
using qor_test::ScriptedReportProtocol;

// Two CCD pixels, 25 and 28 ("SPrX019Y01CZ3:" + four items + checksum).
const std::string kCcdReply = "SPrX019Y01CZ3:0FA000000FFF:0002A9abcdefghij\n";

// Keeps the module, the device and one scan for a test. The scan is reused from case to case, so a
// case can also show what happens to the points of the one before.
class QorScanProtocol : public ::testing::Test {
protected:
    // Demo mode is set with the module's state active. The macro holds only to the end of its
    // scope, which is why each test body repeats it.
    void SetUp() override {
        AFX_MANAGE_STATE(m_Module.State());
        SetDemoMode(0);
    }
    // Switches demo mode off even when a failed ASSERT has left the test early.
    void TearDown() override {
        AFX_MANAGE_STATE(m_Module.State());
        SetDemoMode(0);
    }

    // Members are built in the order they are declared, so the module exists before the device and
    // the scan and is destroyed after them.
    LinkModule m_Module;
    QorTestDevice m_Device;
    CQorScanData m_Scan{L"Qor18DAD800", L"SN1", L"1.00", L"", L""};
};

TEST_F(QorScanProtocol, CcdScanReadsCalibrationBySeriesThenScans) {
    AFX_MANAGE_STATE(m_Module.State());
    // Each series has its own calibration words and scales: 200 in one and 102 in the other both
    // mean pixel 25, and 3000 and 12000 both mean 0.3 pixels per nm. The same scan reply must
    // therefore give the same wavelengths.
    struct Case {
        bool series18;
        std::vector<std::string> requests;
        std::map<std::string, std::string> replies;
    } cases[] = {
        {true,
         {"#PPr\n", "#QQr\n", "#SPr\n"},
         {{"#PPr\n", "PPr200\n"}, {"#QQr\n", "QQr3000\n"}, {"#SPr\n", kCcdReply}}},
        {false,
         {"#PHr\n", "#QWr\n", "#SPr\n"},
         {{"#PHr\n", "PHr102\n"}, {"#QWr\n", "QWr12000\n"}, {"#SPr\n", kCcdReply}}},
    };
    for (const Case& c : cases) {
        m_Device.m_Record.m_bSeries18 = c.series18;
        ScriptedReportProtocol protocol(&m_Device);
        protocol.m_Replies = c.replies;
        ASSERT_TRUE(protocol.Scan(QOR_SCAN_CCD, &m_Scan)) << c.series18;
        EXPECT_EQ(protocol.Requests(), c.requests);
        // The scan goes out last, since its pixels can be turned into wavelengths only with both
        // calibration values. Its time-out is kept next to the request.
        EXPECT_EQ(protocol.m_Sent.back().second, CQorReportProtocol::kScanTimeout);
        // The indexes 019 and 01C are hexadecimal for 25 and 28, and both ends count, which makes
        // four points.
        ASSERT_EQ(m_Scan.GetCount(), 4);
        // Pixel 25 is the offset itself and lies at 253.7 nm. Pixel 28 is three pixels on, and 3 /
        // 0.3 adds 10 nm.
        EXPECT_NEAR(m_Scan.m_dWavelength[0], 253.7, 1e-9);
        EXPECT_NEAR(m_Scan.m_dWavelength[3], 263.7, 1e-9);
        EXPECT_EQ(m_Scan.m_dSignal[3], 4095.0);
    }
}

TEST_F(QorScanProtocol, FailureOnTheWayLeavesTheScanClearedAndStops) {
    AFX_MANAGE_STATE(m_Module.State());
    m_Device.m_Record.m_bSeries18 = true;
    // The requests of a case end with the one that failed, so nothing may be sent after it. A
    // request without a scripted reply stands for an instrument that does not answer. A dispersion
    // of zero has to stop the run before the scan, because pixel distances are divided by it. In
    // the damaged scan the characters of 1F40 add up to DB, not the D9 sent.
    struct Case {
        const char* name;
        int kind;
        std::map<std::string, std::string> replies;
        std::vector<std::string> requests;
    } cases[] = {
        {"pixel offset refused", QOR_SCAN_CCD, {{"#PPr\n", "PPrERR\n"}}, {"#PPr\n"}},
        {"dispersion missing", QOR_SCAN_CCD, {{"#PPr\n", "PPr200\n"}}, {"#PPr\n", "#QQr\n"}},
        {"dispersion zero", QOR_SCAN_CCD, {{"#PPr\n", "PPr200\n"}, {"#QQr\n", "QQr0\n"}}, {"#PPr\n", "#QQr\n"}},
        {"scan refused", QOR_SCAN_ABSORBANCE, {{"#SAr\n", "SArERR\n"}}, {"#SAr\n"}},
        {"scan damaged", QOR_SCAN_INTENSITY, {{"#SIr\n", "SIrX0C8Y0C8Z4:1F40:0000D9abcdefghij\n"}}, {"#SIr\n"}},
        {"no such kind", 4, {}, {}},
    };
    for (const Case& c : cases) {
        // Points are put in before every case, so an empty scan afterwards proves that the failed
        // call cleared it.
        FillQorDemoScan(QOR_SCAN_CCD, m_Scan);
        ScriptedReportProtocol protocol(&m_Device);
        protocol.m_Replies = c.replies;
        EXPECT_FALSE(protocol.Scan(c.kind, &m_Scan)) << c.name;
        EXPECT_EQ(protocol.Requests(), c.requests) << c.name;
        EXPECT_EQ(m_Scan.m_nKind, QOR_SCAN_EMPTY) << c.name;
        EXPECT_EQ(m_Scan.GetCount(), 0) << c.name;
    }
}

TEST_F(QorScanProtocol, DemoModeScansWithoutTheInstrument) {
    AFX_MANAGE_STATE(m_Module.State());
    SetDemoMode(1);
    // No replies are scripted here: the scan can succeed only if it is made up without a request.
    ScriptedReportProtocol protocol(&m_Device);
    ASSERT_TRUE(protocol.Scan(QOR_SCAN_ABSORBANCE, &m_Scan));
    EXPECT_TRUE(protocol.m_Sent.empty());
    EXPECT_EQ(m_Scan.m_nKind, QOR_SCAN_ABSORBANCE);
    EXPECT_EQ(m_Scan.GetCount(), 201);
}

TEST_F(QorScanProtocol, ValueTableWithAndWithoutTheDisplayName) {
    AFX_MANAGE_STATE(m_Module.State());
    m_Device.m_Record.m_bSeries18 = false;
    // Only the table request decides the result; a display name that is refused or missing just
    // leaves its item out. A label comes without the two letters and underscore before it, so
    // CG_Lamp:12 gives Lamp.
    struct Case {
        const char* name;
        std::map<std::string, std::string> replies;
        bool ok;
        std::vector<std::wstring> labels;
    } cases[] = {
        {"both", {{"#CRr\n", "CRrCG_Lamp:12;FP_Offset:3  \n"}, {"#XNr\n", "XNrabcRG_Name:Pimo\n"}}, true,
         {L"", L"Lamp", L"Offset", L"Name"}},
        {"display name refused", {{"#CRr\n", "CRrCG_Lamp:12\n"}, {"#XNr\n", "XNrERR\n"}}, true, {L"", L"Lamp"}},
        {"display name missing", {{"#CRr\n", "CRrCG_Lamp:12\n"}}, true, {L"", L"Lamp"}},
        {"table refused", {{"#CRr\n", "CRrERR\n"}, {"#XNr\n", "XNrabcRG_Name:Pimo\n"}}, false, {}},
        {"table empty", {{"#CRr\n", "CRr  \n"}}, false, {}},
    };
    for (const Case& c : cases) {
        ScriptedReportProtocol protocol(&m_Device);
        protocol.m_Replies = c.replies;
        // The list starts with an old item that no case expects back, so the call has to empty the
        // list on failure as well as on success.
        QorInfoItemList list{QorInfoItem(L"stale", L"1", QOR_INFO_GENERAL)};
        EXPECT_EQ(protocol.ReadDeviceValues(list), c.ok) << c.name;
        // The table is asked for first, with a time-out of its own, whatever becomes of the
        // display name.
        EXPECT_EQ(protocol.m_Sent.front(),
                  std::make_pair(std::string("#CRr\n"), CQorReportProtocol::kValueTableTimeout))
            << c.name;
        std::vector<std::wstring> labels;
        // Items of other groups are passed over, so this test does not depend on them.
        for (const QorInfoItem& item : list)
            if (item.GetGroup() == QOR_INFO_GENERAL) labels.push_back(item.m_strLabel.GetString());
        EXPECT_EQ(labels, c.labels) << c.name;
    }
}

}  // namespace
