// The Ulvo device protocol against an instrument of the test's own, through
// the runtime's send-and-wait and the module's frame layer: the requests it
// sends, what it reads back, and that a refusal, silence, a damaged or cut
// reply or a reply to another request leaves its outputs alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UlvoHWConfig.h"
#include "UlvoROConfig.h"
#include "kvo/base/assert.h"
#include "ulvo_wire_peer.h"

namespace {

using namespace ulvo_wire;

// Copies the text into a std::wstring, so that EXPECT_EQ compares characters, not pointers.
std::wstring UlvoText(const CString& text) { return std::wstring(text.GetString()); }

// The size must be at least 42, because bytes up to 41 are written whatever it is. Bytes not set
// here stay zero, and the record test relies on that for the white filter (29) and the cell
// temperature control (33).
Bytes UlvoHardwarePayload(size_t size) {
    Bytes b(size, 0);
    b[0] = 0x00, b[1] = 0xBE;  // 190 nm
    b[2] = 0x03, b[3] = 0x84;  // 900 nm
    b[28] = 1, b[30] = 7;      // gray and yellow filters
    b[31] = 0;                 // no tungsten lamp
    b[32] = 1, b[34] = 1;      // leak sensor, Ethernet module
    // Bytes 35 to 41 receive 1 to 7. With seven different values, two swapped fields in the
    // decoder cannot go unnoticed.
    for (int i = 35; i <= 41; ++i) b[static_cast<size_t>(i)] = static_cast<BYTE>(i - 34);
    return b;
}

// Fills in just the two lamp times, the deuterium lamp's at byte 4 and the tungsten lamp's at byte
// 8, both big-endian. The size must be at least 12; every other field reads zero.
Bytes UlvoStatusPayload(size_t size, DWORD d2, DWORD w) {
    Bytes b(size, 0);
    for (int i = 0; i < 4; ++i) {
        b[static_cast<size_t>(4 + i)] = static_cast<BYTE>(d2 >> (24 - 8 * i));
        b[static_cast<size_t>(8 + i)] = static_cast<BYTE>(w >> (24 - 8 * i));
    }
    return b;
}

// Gives each test a module with a peer that answers every request correctly, so a test changes
// only the reply or fault it is about. The scope member is declared after the module because it is
// built from the module's state; it is also destroyed first, which restores the previous MFC
// module state while the module still exists.
class UlvoProtocolTest : public ::testing::Test {
protected:
    UlvoProtocolTest() : m_Scope(m_Module.State()) {
        UlvoPeer& peer = m_Module.Peer();
        peer.replies[ULVO_CMD_IDENTIFICATION] = UlvoIdentPayload("Ulvo UV", "QX9", "SN-123", 205, 2019, 5, 17);
        peer.replies[ULVO_CMD_READ_ASPEC] = UlvoSpecPayload("adv spec");
        peer.replies[ULVO_CMD_READ_USPEC] = UlvoSpecPayload("ABCDEFGHIJKLMNOPQRST");  // fills the field
        peer.replies[ULVO_CMD_HARDWARE] = UlvoHardwarePayload(48);
        peer.replies[ULVO_CMD_STATUS] = UlvoStatusPayload(60, 7200, 0x80000000u);
        // A write needs no data in its answer: an empty reply is enough for success.
        peer.replies[ULVO_CMD_WRITE_USPEC] = {};
        peer.replies[ULVO_CMD_DIGITAL_OUTPUT] = {};
    }
    // Runs even when an ASSERT ends a test early, so demo mode cannot outlive the test that
    // switched it on. The members still exist while this body runs.
    ~UlvoProtocolTest() override { m_Module.SetDemo(false); }

    UlvoPeer& Peer() { return m_Module.Peer(); }
    CUlvoProtocol& Protocol() { return m_Module.Device()->m_Protocol; }

    UlvoWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(UlvoProtocolTest, IdentificationReadsTheTextsAndBothSpecifications) {
    CString name, model, serial, fw, date, aSpec, uSpec;
    ASSERT_TRUE(Protocol().ReadIdentification(&name, &model, &serial, &fw, &date, &aSpec, &uSpec));
    EXPECT_EQ(UlvoText(name), L"Ulvo UV");
    EXPECT_EQ(UlvoText(model), L"QX9");
    EXPECT_EQ(UlvoText(serial), L"SN-123");
    EXPECT_EQ(UlvoText(fw), L"2.05");
    EXPECT_EQ(UlvoText(date), L"2019/5/17");
    EXPECT_EQ(UlvoText(aSpec), L"adv spec");
    EXPECT_EQ(UlvoText(uSpec), L"ABCDEFGHIJKLMNOPQRST");
    ASSERT_EQ(Peer().seen.size(), 3u);
    // The identification comes first, then the two specifications, each in a request of its own
    // without payload.
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0000, 0x0004, 0x0006}));
    for (const UlvoSeenRequest& r : Peer().seen) EXPECT_TRUE(r.payload.empty());
    // One request after the other takes the module's next number.
    EXPECT_EQ(WORD(Peer().seen[1].sequence - Peer().seen[0].sequence), 1);
    // The difference is cut back to a WORD, so a number that wraps from 0xFFFF to 0 still counts
    // as a step of one.
    EXPECT_EQ(WORD(Peer().seen[2].sequence - Peer().seen[1].sequence), 1);
    EXPECT_EQ(Peer().damaged, 0);
}

TEST_F(UlvoProtocolTest, IdentificationDecodesFirmwareAndDate) {
    // The firmware number is split at the hundreds, with the remainder padded to two digits: 205
    // gives 2.05, 1000 gives 10.00 and 7 gives 0.07. The date is printed as received, without a
    // range check, so month 255 and day 0 pass through.
    struct Case {
        WORD firmware, year;
        BYTE month, day;
        const wchar_t* fw;
        const wchar_t* date;
    } cases[] = {
        {205, 2019, 5, 17, L"2.05", L"2019/5/17"},
        {1000, 2020, 12, 1, L"10.00", L"2020/12/1"},
        {7, 65535, 255, 0, L"0.07", L"65535/255/0"},
    };
    for (const Case& c : cases) {
        const Bytes reply =
            UlvoIdentPayload("Ulvo0123456789ABCDEF", "ABCDEFG", "S", c.firmware, c.year, c.month, c.day);
        // The decoder gets no length, so a caller must have checked that the reply is complete
        // before calling it. No exchange with the peer takes place here.
        const auto id = CUlvoProtocol::DecodeIdentification(reply.data());
        ASSERT_TRUE(id.has_value()) << c.firmware;
        EXPECT_EQ(UlvoText(id->Firmware), c.fw);
        EXPECT_EQ(UlvoText(id->FirmwareDate), c.date);
        // The name field holds 16 characters and the model field 4. Text that fills its field has
        // no terminator, so the decoder has to stop at the field's width.
        EXPECT_EQ(UlvoText(id->DevName), L"Ulvo0123456789AB");  // the whole field without a NUL
        EXPECT_EQ(UlvoText(id->Model), L"ABCD");
    }
}

TEST_F(UlvoProtocolTest, IdentificationFailuresTouchNothing) {
    // Each setup spoils one thing, either the reply's content or its delivery. The expected codes
    // stop at the identification: once it fails, neither specification may be requested. The name
    // must begin with "Ulvo" in exactly that letter case.
    struct Case {
        const char* name;
        std::function<void(UlvoPeer&)> setUp;
        std::vector<WORD> sent;
    } cases[] = {
        {"another instrument",
         [](UlvoPeer& p) { p.replies[ULVO_CMD_IDENTIFICATION] = UlvoIdentPayload("Tavra", "QX9", "S", 1, 1, 1, 1); },
         {0x0000}},
        {"name prefix in other letter case",
         [](UlvoPeer& p) { p.replies[ULVO_CMD_IDENTIFICATION] = UlvoIdentPayload("ULVO", "QX9", "S", 1, 1, 1, 1); },
         {0x0000}},
        {"short reply", [](UlvoPeer& p) { p.replies[ULVO_CMD_IDENTIFICATION].resize(49); }, {0x0000}},
        {"refusal", [](UlvoPeer& p) { p.faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::Refuse; }, {0x0000}},
        {"reply to another request",
         [](UlvoPeer& p) { p.faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::WrongSequence; }, {0x0000}},
        {"damaged reply", [](UlvoPeer& p) { p.faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::BadCrc; }, {0x0000}},
        {"cut reply", [](UlvoPeer& p) { p.faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::Cut; }, {0x0000}},
        {"no reply", [](UlvoPeer& p) { p.faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::Silent; }, {0x0000}},
        {"garbage", [](UlvoPeer& p) { p.faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::Garbage; }, {0x0000}},
    };
    for (const Case& c : cases) {
        Peer().seen.clear();
        Peer().faults.clear();
        // Some setups alter the stored reply instead of setting a fault, so clearing the faults
        // alone would carry one case's damage into the next.
        Peer().replies[ULVO_CMD_IDENTIFICATION] = UlvoIdentPayload("Ulvo UV", "QX9", "SN-123", 205, 2019, 5, 17);
        c.setUp(Peer());
        // One distinct letter for each output. Joined in order they read "nmsfdau", so a single
        // comparison catches a change to any of the seven.
        CString name = L"n", model = L"m", serial = L"s", fw = L"f", date = L"d", aSpec = L"a", uSpec = L"u";
        EXPECT_FALSE(Protocol().ReadIdentification(&name, &model, &serial, &fw, &date, &aSpec, &uSpec)) << c.name;
        EXPECT_EQ(UlvoText(name + model + serial + fw + date + aSpec + uSpec), L"nmsfdau") << c.name;
        EXPECT_EQ(Peer().Codes(), c.sent) << c.name;
        // Whatever the fault left on the line, the next exchange gets its
        // own reply.
        Peer().faults.clear();
        Peer().replies[ULVO_CMD_IDENTIFICATION] = UlvoIdentPayload("Ulvo UV", "QX9", "SN-123", 205, 2019, 5, 17);
        EXPECT_TRUE(Protocol().ReadIdentification(&name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            << c.name;
        EXPECT_EQ(UlvoText(name), L"Ulvo UV") << c.name;
    }
}

TEST_F(UlvoProtocolTest, MissingSpecificationsLeaveEmptyTexts) {
    // The two specifications fail in different ways, one refused and one a byte short of its 20.
    // Neither fails the identification, but both outputs are emptied, so an older text cannot pass
    // for the instrument's own.
    Peer().faults[ULVO_CMD_READ_ASPEC] = UlvoPeer::Fault::Refuse;
    Peer().replies[ULVO_CMD_READ_USPEC].resize(19);
    CString aSpec = L"old", uSpec = L"old", serial;
    ASSERT_TRUE(Protocol().ReadIdentification(nullptr, nullptr, &serial, nullptr, nullptr, &aSpec, &uSpec));
    EXPECT_EQ(UlvoText(serial), L"SN-123");
    EXPECT_TRUE(aSpec.IsEmpty());
    EXPECT_TRUE(uSpec.IsEmpty());
    // Texts not wanted are not asked for.
    Peer().seen.clear();
    ASSERT_TRUE(Protocol().ReadIdentification(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0000}));
}

TEST_F(UlvoProtocolTest, OemPartnerModelsGoByThePartnersName) {
    // The partner's name replaces the instrument's only when both the vendor text and the model
    // prefix match. The vendor is compared without regard to letter case, the prefix with regard
    // to it: "lumetrix" matches, "lx12" does not.
    struct Case {
        const char* name;
        const wchar_t* vendor;
        const char* model;
        bool modelWanted;
        const wchar_t* want;
    } cases[] = {
        {"partner, its prefix", L"lumetrix", "LX12", true, L"Lumetrix UV-1"},
        {"partner, another model", L"Lumetrix", "QX12", true, L"Ulvo UV"},
        {"partner, prefix in other case", L"Lumetrix", "lx12", true, L"Ulvo UV"},
        {"another vendor", L"Other", "LX12", true, L"Ulvo UV"},
        {"no vendor text", L"", "LX12", true, L"Ulvo UV"},
        {"model not wanted", L"Lumetrix", "LX12", false, L"Ulvo UV"},
    };
    for (const Case& c : cases) {
        m_Module.Device()->SetText(ULVO_OEM_VENDOR_TEXT, c.vendor);
        // The instrument reports the same name in every case, so any difference in the result
        // comes from the vendor text and the model.
        Peer().replies[ULVO_CMD_IDENTIFICATION] = UlvoIdentPayload("Ulvo UV", c.model, "S", 100, 2020, 1, 1);
        CString name, model;
        // Without a model output the partner's name is not applied, even where vendor and model
        // would both match.
        ASSERT_TRUE(Protocol().ReadIdentification(&name, c.modelWanted ? &model : nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr))
            << c.name;
        EXPECT_EQ(UlvoText(name), c.want) << c.name;
    }
}

TEST_F(UlvoProtocolTest, HardwareRecord) {
    // The record needs 48 bytes. A longer reply is accepted and its tail ignored; a shorter one is
    // refused as a whole, not decoded as far as it goes.
    struct Case {
        const char* name;
        size_t size;
        bool ok;
    } cases[] = {{"exact", 48, true}, {"longer, head used", 60, true}, {"short", 46, false}};
    for (const Case& c : cases) {
        Peer().replies[ULVO_CMD_HARDWARE] = UlvoHardwarePayload(c.size);
        CUlvoHWConfig record;
        record.SetDefault();
        // Set apart from the payload's value, which says the lamp is present, so a short reply
        // that was partly decoded would show.
        record.IsD2Lamp = false;
        EXPECT_EQ(Protocol().ReadCapabilities(&record), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(record.MaxWL, 800.0) << c.name;
            EXPECT_FALSE(record.IsD2Lamp) << c.name;
            EXPECT_EQ(record.CritErrorLevel, 32) << c.name;
            continue;
        }
        EXPECT_EQ(record.MinWL, 190.0);
        EXPECT_EQ(record.MaxWL, 900.0);
        EXPECT_TRUE(record.IsOptFilterGray && !record.IsOptFilterWhite && record.IsOptFilterYellow);
        EXPECT_TRUE(record.IsD2Lamp && !record.IsWLamp);
        EXPECT_TRUE(record.IsLeakSensor && !record.IsCellTempReg && record.IsXPORT);
        // Payload bytes 35 to 41 in order, so this also pins down which byte belongs to which
        // field.
        EXPECT_EQ((std::vector<LONG>{record.Display, record.MotorF, record.MotorW, record.Grating, record.SigProcess,
                                     record.TimeConstRange, record.SampleRateRange}),
                  (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7}));
        // No byte of the payload holds 52. A successful read raises the level from the 32 that the
        // failed case still shows.
        EXPECT_EQ(record.CritErrorLevel, 52);
    }
}

TEST_F(UlvoProtocolTest, UserSpecificationGoesOutAsTwentyBytes) {
    // The payload is always 20 bytes: longer text is cut without a terminator and shorter text is
    // filled with zeros. In the last row each accented letter is one byte, 0xC8 and 0xFD; as UTF-8
    // each would take two and shift the letters after it.
    struct Case {
        const char* name;
        const wchar_t* text;
        Bytes payload;
    } cases[] = {
        {"25 characters, cut", L"ABCDEFGHIJKLMNOPQRSTUVWXY", UlvoSpecPayload("ABCDEFGHIJKLMNOPQRST")},
        {"empty", L"", Bytes(20, 0)},
        {"short, zero-filled", L"lab 3", UlvoSpecPayload("lab 3")},
        {"letters of the code page", L"\u010cesk\u00fd", Bytes{0xC8, 'e', 's', 'k', 0xFD, 0, 0, 0, 0, 0,
                                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of one and index 0 refer to this case's
        // request.
        Peer().seen.clear();
        EXPECT_TRUE(Protocol().SetUserSpecification(c.text)) << c.name;
        ASSERT_EQ(Peer().seen.size(), 1u) << c.name;
        EXPECT_EQ(Peer().seen[0].code, ULVO_CMD_WRITE_USPEC) << c.name;
        EXPECT_EQ(Peer().seen[0].payload, c.payload) << c.name;
    }
    // The result follows the instrument's answer: a refused write is reported as a failure.
    Peer().faults[ULVO_CMD_WRITE_USPEC] = UlvoPeer::Fault::Refuse;
    EXPECT_FALSE(Protocol().SetUserSpecification(L"x"));
}

TEST_F(UlvoProtocolTest, DigitalOutputSendsBitZero) {
    EXPECT_TRUE(Protocol().SetDigitalOutput(3));
    EXPECT_TRUE(Protocol().WriteDigitalOutputs(2));
    ASSERT_EQ(Peer().seen.size(), 2u);
    // Only the lowest bit of the argument goes out: 3 is binary 11 and sends 1, while 2 is binary
    // 10 and sends 0.
    EXPECT_EQ(Peer().seen[0].payload, (Bytes{1}));
    EXPECT_EQ(Peer().seen[1].payload, (Bytes{0}));
    EXPECT_EQ(Peer().seen[0].code, ULVO_CMD_DIGITAL_OUTPUT);
    Peer().faults[ULVO_CMD_DIGITAL_OUTPUT] = UlvoPeer::Fault::Refuse;
    EXPECT_FALSE(Protocol().SetDigitalOutput(1));
    // Outside demo mode the module knows no output state to answer with.
    BYTE out = 7;
    EXPECT_FALSE(Protocol().ReadDigitalOutputs(&out));
    EXPECT_FALSE(Protocol().ReadDigitalInputs(&out));
    // The preset 7 must survive both failed reads; a caller that ignores the result keeps its old
    // value.
    EXPECT_EQ(out, 7);
}

TEST_F(UlvoProtocolTest, ConnectFillsTheReadOnlyConfiguration) {
    CUlvoROConfig* config = Protocol().GetROConfig();
    ASSERT_NE(config, nullptr);
    // With a null argument Connect fills the module's own configuration, the object fetched above,
    // so the checks below can read it through that pointer.
    ASSERT_TRUE(Protocol().Connect(nullptr));
    // These texts are put together from several fields: name and model joined by a hyphen, and the
    // firmware followed by its date in brackets.
    EXPECT_EQ(UlvoText(config->GetDeviceModelText()), L"Ulvo UV-QX9");
    EXPECT_EQ(UlvoText(config->GetFirmwareText()), L"2.05 (2019/5/17)");
    EXPECT_EQ(UlvoText(config->GetSerialNumber()), L"SN-123");
    EXPECT_EQ(UlvoText(config->GetASpec()), L"adv spec");
    EXPECT_EQ(config->m_HWConfig.MaxWL, 900.0);
    EXPECT_EQ(config->m_HWConfig.CritErrorLevel, 52);
    // Index 0 is the deuterium lamp's time and index 1 the tungsten lamp's. The second value has
    // its top bit set and must come back unsigned.
    EXPECT_EQ(config->GetTime(0), 7200u);
    EXPECT_EQ(config->GetTime(1), 0x80000000u);
    // Identification, both specifications, hardware record, then status. The order decides what a
    // failed connection leaves behind, since the texts are stored before the hardware record is
    // requested.
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0000, 0x0004, 0x0006, 0x0082, 0x0080}));
}

TEST_F(UlvoProtocolTest, ConnectFailures) {
    // The steps do not weigh the same. A missing identification or hardware record fails the
    // connection, though texts already read stay in the configuration. A status reply one byte
    // short of the minimum costs only the lamp times, and the connection still succeeds.
    struct Case {
        const char* name;
        std::function<void(UlvoPeer&)> setUp;
        bool ok;
        const wchar_t* serial;  // what the configuration holds afterwards
        double maxWL;
        DWORD d2Time;
    } cases[] = {
        {"no identification", [](UlvoPeer& p) { p.faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::Silent; },
         false, L"", 800.0, 0},
        {"no hardware record, texts kept", [](UlvoPeer& p) { p.faults[ULVO_CMD_HARDWARE] = UlvoPeer::Fault::Refuse; },
         false, L"SN-123", 800.0, 0},
        {"no lamp times", [](UlvoPeer& p) { p.replies[ULVO_CMD_STATUS].resize(51); }, true, L"SN-123", 900.0, 0},
    };
    for (const Case& c : cases) {
        Peer().faults.clear();
        // The last case shortens this reply, so it is rebuilt on each pass; the other two cases
        // only set faults.
        Peer().replies[ULVO_CMD_STATUS] = UlvoStatusPayload(60, 7200, 1);
        c.setUp(Peer());
        // A fresh configuration for each case, so that the expected 800.0 and 0 are its defaults
        // and not left over from an earlier connection.
        CUlvoROConfig config;
        config.SetDefault();
        EXPECT_EQ(Protocol().Connect(&config), c.ok) << c.name;
        EXPECT_EQ(UlvoText(config.GetSerialNumber()), c.serial) << c.name;
        EXPECT_EQ(config.m_HWConfig.MaxWL, c.maxWL) << c.name;
        EXPECT_EQ(config.GetTime(0), c.d2Time) << c.name;
    }
}

TEST_F(UlvoProtocolTest, DemoModeReachesNoInstrument) {
    m_Module.SetDemo(true);
    CUlvoROConfig config;
    config.SetDefault();
    // A name and a wavelength limit unlike the demo's, to show that connecting in demo mode
    // overwrites both instead of only filling in what is empty.
    config.SetDevName(L"Ulvo UV");
    config.m_HWConfig.MaxWL = 600.0;
    ASSERT_TRUE(Protocol().Connect(&config));
    EXPECT_EQ(UlvoText(config.GetDevName()), L"Corvel");
    EXPECT_EQ(UlvoText(config.GetSerialNumber()), L"DemoSN");
    EXPECT_EQ(config.m_HWConfig.MaxWL, 800.0);

    BYTE out = 0;
    EXPECT_TRUE(Protocol().SetDigitalOutput(1));
    EXPECT_TRUE(Protocol().ReadDigitalOutputs(&out));
    EXPECT_EQ(out, 1);
    // Reset so that the 1 expected below has to come from the input read and not from the output
    // read before it.
    out = 0;
    EXPECT_TRUE(Protocol().ReadDigitalInputs(&out));
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(Protocol().UnsupportedOperation(0));
    EXPECT_TRUE(Protocol().OpenStream(0));
    // Opening the stream succeeds in both modes, but only outside demo mode does it also request a
    // refresh of the outputs.
    EXPECT_FALSE(m_Module.Device()->IsOutputRefreshRequested());
    EXPECT_TRUE(Protocol().CloseStream(0));
    // Checked last, so it covers the connection and every call after it.
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(UlvoProtocolTest, CommunicationSlotsOutsideDemoMode) {
    EXPECT_TRUE(Protocol().OpenStream(0));
    EXPECT_TRUE(m_Module.Device()->IsOutputRefreshRequested());
    // Closing the stream and the unsupported operation both return false here and true in demo
    // mode. A caller must not take this false for a communication error, as nothing was sent.
    EXPECT_FALSE(Protocol().CloseStream(0));
    EXPECT_FALSE(Protocol().UnsupportedOperation(0));
    EXPECT_TRUE(Protocol().OnUnsolicitedFrame(0));
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(UlvoProtocolTest, AConfigurationOfAnotherModuleIsReported) {
    // Has to exist before Connect is called, so that the report is caught here and can be counted.
    kvo::base::AssertCapture capture;
    // Derives from the common base class, so it compiles as an argument to Connect; the mismatch
    // can only be found at run time.
    class OtherROConfig : public CROConfig {
    public:
        LPCTSTR GetClassName() const override { return L"Other"; }
    } other;
    // The wrong type is refused before anything is sent, with exactly one report naming the
    // protocol class as its source.
    EXPECT_FALSE(Protocol().Connect(&other));
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].source, L"CUlvoProtocol");
    EXPECT_TRUE(Peer().seen.empty());
}

}  // namespace
