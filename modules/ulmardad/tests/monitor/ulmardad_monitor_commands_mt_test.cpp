// The UlmarDAD status panel's buttons against the scripted detector: the
// lines each sends, what a refusal shows (or, for lamp and autozero, does
// not), the questions asked during a run and the autozero kept in the audit
// trail, the report and intensity boxes, and a scan read and saved to the
// file the user picks, cancelled, refused or not writable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cwctype>

#include "kvo/sdk/messages.h"
#include "ulmardad_monitor_fixture.h"

namespace ulmardad_monitor_test {
namespace {

using Lines = std::vector<std::string>;
using Box = std::pair<std::wstring, std::wstring>;

// 200 and 201 nm, 1.00 and 0.01 mAU; the digit sum of "00640001" is 0x18B.
constexpr const char* kAbsorbanceScan = "SArX0C8Y0C9Z4:00640001:00018B\n";

class UlmarDADMonitorCommands : public UlmarDADPanelTest {
protected:
    UlmarDADMonitorCommands() : m_Link(0, 244, "ulmardad-monitor-pair") {}
    ~UlmarDADMonitorCommands() override { m_pHost.reset(); }
    void SetUp() override {
        ASSERT_TRUE(m_Link.m_Device->InitComm());
        ASSERT_EQ(Device().ChannelCount(ULMARDAD_CLSID_DETECTOR), 4);
    }
    CUlmarDADDevice& Device() override { return *m_Link.m_Device; }
    void SetRunning(bool running) { State().SetDetectorFlag(running); }
    static std::vector<std::wstring> Audit(const kvo::sdk::MessageCapture& capture) {
        std::vector<std::wstring> lines;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::Audit && m.code == 3) lines.push_back(m.text);
        return lines;
    }

    ulmardad_test::PeerLink m_Link;
};

TEST_F(UlmarDADMonitorCommands, LampButtonDoesWhatItsTextSays) {
    struct Case {
        long state;
        const char* line;
    } cases[] = {{0, "#LPwT\n"}, {1, "#LPwF\n"}, {2, "#LPwF\n"}, {3, "#LPwF\n"}, {7, "#LPwF\n"}};
    OpenPanel();
    for (const Case& c : cases) {
        // A refused switch is not told: the next state notice shows the lamp.
        m_Link.Script({{"#LPwT\n", "LPwERR\n"}, {"#LPwF\n", "LPwF\n"}});
        State().SetDeviceState(c.state);
        Notice();
        Click(IDC_ULMARDAD_MON_LAMP);
        EXPECT_EQ(m_Link.Requests(), Lines{c.line}) << c.state;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UlmarDADMonitorCommands, AutozeroDuringARunAsksFirstAndIsAudited) {
    kvo::sdk::MessageCapture capture;
    m_Link.Script({{"#ZRw\n", "ZRwF\n"}});
    State().SetDeviceState(2);
    OpenPanel();
    Click(IDC_ULMARDAD_MON_AUTOZERO);
    EXPECT_EQ(m_Link.Requests(), Lines{"#ZRw\n"});
    EXPECT_TRUE(Boxes().empty());  // its refusal neither

    SetRunning(true);
    Notice();
    for (int answer : {IDNO, IDYES}) {
        m_Link.Script({{"#ZRw\n", "ZRwT\n"}});
        kvo::user::clearMessageBoxLog();
        drive::Script script;
        script.answer(answer);
        Click(IDC_ULMARDAD_MON_AUTOZERO);
        EXPECT_TRUE(script.finished());
        const auto log = kvo::user::messageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        const auto& box = log[0];
        EXPECT_EQ(box.caption, L"Warning");
        EXPECT_EQ(box.text, L"Analysis is running! Are you sure to execute autozero now?");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
        EXPECT_EQ(m_Link.Requests(), answer == IDYES ? Lines{"#ZRw\n"} : Lines{}) << answer;
    }
    EXPECT_EQ(Audit(capture), std::vector<std::wstring>{L"Manual autozero was done during analysis."});
}

TEST_F(UlmarDADMonitorCommands, ReportIsShownAlignedAndAskedForDuringARun) {
    m_Link.Script({{"#CRr\n", "CRrLamp:12;Fan:OK\n"}});
    OpenPanel();
    Click(IDC_ULMARDAD_MON_REPORT);
    EXPECT_EQ(m_Link.Requests(), Lines{"#CRr\n"});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, L"Device Report");
    // Each key with its colon in 20 characters, then a blank and a tab.
    EXPECT_EQ(Boxes()[0].second, L"Lamp:" + std::wstring(15 + 1, L' ') + L"\t12\nFan:" + std::wstring(16 + 1, L' ') +
                                     L"\tOK\n");

    // During a run: No sends nothing; a report the detector does not give
    // shows nothing.
    m_Link.Script({});
    kvo::user::clearMessageBoxLog();
    SetRunning(true);
    {
        drive::Script script;
        script.answer(IDNO);
        Command(IDC_ULMARDAD_MON_REPORT);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_TRUE(m_Link.Requests().empty());
    {
        drive::Script script;
        script.answer(IDYES);
        Command(IDC_ULMARDAD_MON_REPORT);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(m_Link.Requests(), Lines{"#CRr\n"});
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].second, L"Analysis is running! Are you sure to read report now?");
}

TEST_F(UlmarDADMonitorCommands, IntensityNamesEachChannelsWavelengthOrTellsTheFailure) {
    for (long i = 0; i < 4; ++i) Method(i).m_Fields.Wavelength = 254.0 + 20.0 * i;
    State().SetDeviceState(2);
    m_Link.Script({{"#ITr\n", "ITrA04567:0B00001:1C0\n"}});
    OpenPanel();
    Click(IDC_ULMARDAD_MON_INTENSITY);
    // An item with another letter and one cut short are unknown, not 0 %.
    m_Link.Script({{"#ITr\n", "ITrA04567:0X00001:0C00300:0D003\n"}});
    Click(IDC_ULMARDAD_MON_INTENSITY);
    m_Link.Script({{"#ITr\n", "ITrERR\n"}});
    Click(IDC_ULMARDAD_MON_INTENSITY);
    EXPECT_EQ(m_Link.Requests(), Lines{"#ITr\n"});
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], Box(L"Intensity Result", L"Intensity A:  45.67 % @ 254 nm,\nIntensity B:  OVER % @ 274 nm,\n"
                                                 L"Intensity C:  ---- % @ 294 nm,\nIntensity D:  ---- % @ 314 nm."));
    EXPECT_EQ(boxes[1], Box(L"Intensity Result", L"Intensity A:  45.67 % @ 254 nm,\nIntensity B:  ---- % @ 274 nm,\n"
                                                 L"Intensity C:  3.00 % @ 294 nm,\nIntensity D:  ---- % @ 314 nm."));
    EXPECT_EQ(boxes[2], Box(L"Error", L"Test operation failed!"));
    EXPECT_EQ(kvo::user::messageBoxLog()[2].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

// "scan_<kind>_YYYYMMDD_hhmmss.txt".
bool IsScanProposal(const std::wstring& name, const std::wstring& kind) {
    const std::wstring head = L"scan_" + kind + L"_";
    if (name.size() != head.size() + 19 || name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(name.size() - 4, 4, L".txt") != 0 || name[head.size() + 8] != L'_') return false;
    for (size_t i = head.size(); i < name.size() - 4; ++i)
        if (i != head.size() + 8 && !std::iswdigit(name[i])) return false;
    return true;
}

class UlmarDADMonitorScans : public UlmarDADMonitorCommands {
protected:
    void SetUp() override {
        UlmarDADMonitorCommands::SetUp();
        m_Folder = std::filesystem::path(::testing::TempDir()) / "ulmardad_monitor_scans";
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        State().SetDeviceState(2);
        OpenPanel();
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }
    // Clicks `button` and answers the save dialog with `path` (cancels when
    // empty), then the message box that follows a save; the dialog's title
    // and proposed name are kept.
    void ScanTo(int button, const std::filesystem::path& path) {
        drive::Script script;
        script.dialog([&](HWND dialog) {
            m_Title = drive::text(dialog);
            HWND name = drive::findById(dialog, CFileDialog::kFileNameEdit);
            m_Proposed = drive::text(name);
            if (path.empty()) {
                drive::click(drive::findById(dialog, IDCANCEL));
                return;
            }
            drive::type(name, path.wstring());
            drive::click(drive::findById(dialog, IDOK));
        });
        if (!path.empty()) script.answer(IDOK);
        Click(button);
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
    }

    std::filesystem::path m_Folder;
    std::wstring m_Title, m_Proposed;
};

TEST_F(UlmarDADMonitorScans, AScanIsReadAndSavedWhereTheUserSays) {
    m_Link.Script({{"#SAr\n", kAbsorbanceScan}});
    const auto path = m_Folder / "scan.txt";
    ScanTo(IDC_ULMARDAD_MON_ABS_SCAN, path);
    EXPECT_EQ(m_Link.Requests(), Lines{"#SAr\n"});
    EXPECT_EQ(m_Title, L"Save scan to file");
    EXPECT_TRUE(IsScanProposal(m_Proposed, L"abs")) << m_Proposed;
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(),
              "Wavelength [nm]\tAbsorbance [mV]\tError\r\n200\t1.000000000000\t\r\n201\t0.010000000000\t\r\n");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], Box(L"Message", L"The scan was saved to \"" + path.wstring() + L"\"."));
}

TEST_F(UlmarDADMonitorScans, CancelRefusalAndUnwritableFile) {
    // Cancelled: the intensity scan was read, nothing is said.
    m_Link.Script({{"#SIr\n", "SIrX0C8Y0C9Z4:00640001:00018B\n"}});
    ScanTo(IDC_ULMARDAD_MON_INT_SCAN, {});
    EXPECT_EQ(m_Link.Requests(), Lines{"#SIr\n"});
    EXPECT_TRUE(IsScanProposal(m_Proposed, L"int")) << m_Proposed;
    EXPECT_TRUE(Boxes().empty());

    // A reply whose checksum does not hold is no scan: no save dialog.
    m_Link.Script({{"#SAr\n", "SArX0C8Y0C9Z4:00640001:00018C\n"}});
    {
        drive::Script script;
        script.answer(IDOK);
        Click(IDC_ULMARDAD_MON_ABS_SCAN);
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
    }
    // A folder that does not exist cannot take the file.
    m_Link.Script({{"#SAr\n", kAbsorbanceScan}});
    ScanTo(IDC_ULMARDAD_MON_ABS_SCAN, m_Folder / "missing" / "scan.txt");
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "missing"));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], Box(L"Error", L"It wasn't able to read a scan!"));
    EXPECT_EQ(boxes[1], Box(L"Error", L"It wasn't able to save a scan to the file!"));
}

}  // namespace
}  // namespace ulmardad_monitor_test
