// What the module's property controls decide without a window: which
// stored record belongs to a channel, the connection caption of an unbound
// control's hardware dialog, the PDA's audit messages and the widening of
// the PDA control's tab sheet.
#include "TavraClassIds.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraPropertyTools.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "pages_fixture.h"

using namespace pages_test;

// Calls the helpers behind the property controls directly, on configurations and methods built in
// memory. The record lookups are checked by address, as they return pointers into the
// configuration that was passed in. The caption is checked for each kind of connection, and the
// audit through a sink that collects its messages. The widening helper alone needs real windows,
// which HostWindow and a plain child provide.
TEST(TavraStoredRecords, AChannelsRecordIsPickedByKindAndIndexWithinTheRecords) {
    CTavraRWConfig rw;
    CTavraROConfig ro;
    // The vectors get their size before the cases take addresses of their elements. A later resize
    // could move the elements and leave those pointers dangling.
    rw.m_Tavra_DetectorConfig.resize(2);
    rw.m_Tavra_MathDetectorConfig.resize(1);
    rw.m_Tavra_PDADetectorConfig.resize(1);
    ro.m_Tavra_DetectorConfig.resize(2);
    ro.m_Tavra_PDADetectorConfig.resize(1);
    struct Case {
        const CLSID* kind;
        long index;
        CSubDeviceRWConfig* rw;
        // Null where no read-only record is expected. A math channel has a read-write record
        // alone, so its two lookups differ.
        CSubDeviceROConfig* ro;
    } cases[] = {
        {&TAVRA_CLSID_DETECTOR, 1, &rw.m_Tavra_DetectorConfig[1], &ro.m_Tavra_DetectorConfig[1]},
        {&TAVRA_CLSID_DETECTOR, 2, nullptr, nullptr},  // a stored index beyond the records
        {&TAVRA_CLSID_DETECTOR, -1, nullptr, nullptr},
        {&TAVRA_CLSID_MATHDETECTOR, 0, &rw.m_Tavra_MathDetectorConfig[0], nullptr},
        {&TAVRA_CLSID_PDADETECTOR, 0, &rw.m_Tavra_PDADetectorConfig[0], &ro.m_Tavra_PDADetectorConfig[0]},
        {&GUID_NULL, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetTavraSubDeviceRWRecord(&rw, *c.kind, c.index), c.rw) << c.index;
        EXPECT_EQ(GetTavraSubDeviceRORecord(&ro, *c.kind, c.index), c.ro) << c.index;
    }
    // A missing configuration gives a null record even for a kind and an index that are otherwise
    // valid.
    EXPECT_EQ(GetTavraSubDeviceRWRecord(nullptr, TAVRA_CLSID_DETECTOR, 0), nullptr);
    EXPECT_EQ(GetTavraSubDeviceRORecord(nullptr, TAVRA_CLSID_DETECTOR, 0), nullptr);
}

TEST(TavraStoredRecords, TheConnectionCaptionNamesTheLineOrTheAddress) {
    CTavraRWConfig rw;
    rw.m_nInterface = CTavraRWConfig::INTERFACE_SERIAL;
    rw.m_SerialPipeConfig.m_nPort = 3;  // port index 2
    EXPECT_EQ(str(GetTavraConnectionCaption(&rw)), L"COM3");
    // The serial port stays set to 3, so the caption has to follow m_nInterface and not whichever
    // settings happen to be filled in.
    rw.m_nInterface = CTavraRWConfig::INTERFACE_LAN;
    rw.m_TCPPipeConfig.SetAddress(10, 0, 0, 5, 10001);
    EXPECT_EQ(str(GetTavraConnectionCaption(&rw)), L"TCP_IP 10.0.0.5:10001");
    EXPECT_EQ(str(GetTavraConnectionCaption(nullptr)), L"");
}

TEST(TavraPDAAudit, EachChangedSpectrumSettingIsOneMessageOldValueFirst) {
    CTavraCommonDetectorMethod before, after;
    std::vector<std::pair<UINT, std::wstring>> messages;
    // Copies each text into a std::wstring, so the list does not depend on the CString the audit
    // passes in.
    auto sink = [&](UINT id, const CString& text) { messages.emplace_back(id, str(text)); };

    AuditPDADetectorMethodChange(before, after, sink);
    EXPECT_TRUE(messages.empty()) << "an unchanged method says nothing";

    before.m_SpectrumPars.wStartWL = 200;
    after.m_SpectrumPars.wStartWL = 210;
    // The flag is worded as No and Yes, while the wavelengths are given as numbers with their
    // unit.
    before.m_SpectrumPars.dwRefUse = 0;
    after.m_SpectrumPars.dwRefUse = 1;
    AuditPDADetectorMethodChange(before, after, sink);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, 3635u);
    EXPECT_EQ(messages[0].second, L"Start WL was changed from 200 to 210 nm.");
    EXPECT_EQ(messages[1].first, 3606u);
    EXPECT_EQ(messages[1].second, L"Reference use (S) was changed from No to Yes.");

    messages.clear();
    // Copying evens out the two differences from above: both sides now start at 200 with the
    // reference off, so neither setting may speak again.
    after = before;
    after.m_ConfigPars.wSpectrumRate = 20;
    before.m_ConfigPars.wSpectrumRate = 10;
    after.m_dRate = 50.0;  // the channels' rate is not the spectrum's
    after.m_SpectrumPars.wStopWL = 650;
    after.m_SpectrumPars.wSampleBW = 4;
    after.m_SpectrumPars.wRefWL = 500;
    after.m_SpectrumPars.wRefBW = 30;
    before.m_SpectrumPars.wStopWL = 800;
    before.m_SpectrumPars.wSampleBW = 8;
    before.m_SpectrumPars.wRefWL = 440;
    before.m_SpectrumPars.wRefBW = 50;
    AuditPDADetectorMethodChange(before, after, sink);
    const wchar_t* expected[] = {L"Sample rate was changed from 10 to 20 Hz.", L"Stop WL was changed from 800 to 650 nm.",
                                 L"Sample BW (S) was changed from 8 to 4 nm.",
                                 L"Reference WL (S) was changed from 440 to 500 nm.",
                                 L"Reference BW (S) was changed from 50 to 30 nm."};
    // Has to stop the test on a mismatch, because the loop below uses the message index to read
    // expected[].
    ASSERT_EQ(messages.size(), std::size(expected));
    for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i].second, expected[i]);
}

TEST(TavraPropertySheet, TheTabSheetIsWidenedToSevenHundredPixels) {
    HostWindow window;
    struct Case {
        // A narrower sheet grows to 700, while one that is already that wide or wider keeps its
        // width.
        int width, after;
    } cases[] = {{650, 700}, {820, 820}, {700, 700}};
    for (const Case& c : cases) {
        // For a child window the menu argument carries the control id. The window is destroyed at
        // the end of each pass, so the id finds only the current one.
        HWND tab = ::CreateWindowEx(0, L"STATIC", L"", WS_CHILD, 5, 7, c.width, 40, window.get()->GetSafeHwnd(),
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(2060)), nullptr, nullptr);
        WidenTavraDialogItem(window.get()->GetSafeHwnd(), 2060, 700);
        RECT rect{};
        ::GetWindowRect(tab, &rect);
        EXPECT_EQ(rect.right - rect.left, c.after) << c.width;
        // Only the width may change; the height stays as created.
        EXPECT_EQ(rect.bottom - rect.top, 40);
        ::DestroyWindow(tab);
    }
    WidenTavraDialogItem(window.get()->GetSafeHwnd(), 2060, 700);  // no item: nothing happens
}
