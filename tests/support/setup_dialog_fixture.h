// The setup dialogs of the modules that reach their instrument over a serial
// line or the LAN, as their tests drive them: the dialog made as the
// module's factory makes it over the module's test device and run modally,
// the test driving it (and the nested search list, owner's-text editor and
// message boxes) through a script. Shared by the Heliq, Pemra and Ulvo
// setup-dialog tests; each module's fixture adds its instrument's script.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "SetupConnection.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace kvo::test {

inline std::wstring SetupItem(HWND dialog, int id) { return kvo::user::drive::text(::GetDlgItem(dialog, id)); }
inline bool SetupEnabled(HWND dialog, int id) { return kvo::user::drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool SetupVisible(HWND dialog, int id) { return kvo::user::drive::isVisible(::GetDlgItem(dialog, id)); }
inline bool SetupClick(HWND dialog, int id) { return kvo::user::drive::click(::GetDlgItem(dialog, id)); }

// `Module` is the module's test device (Device(), State()); `Dialog` the
// module's setup dialog. No window may be left behind by a test.
template <class Module, class Dialog>
class SetupDialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_nWindows = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        kvo::user::drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }

    // The setup dialog run modally; `prepare` adjusts it before the run.
    INT_PTR RunSetup(const std::function<void(Dialog&)>& prepare = {}) {
        Dialog dialog(m_Module.Device(), nullptr);
        if (prepare) prepare(dialog);
        return dialog.DoModal();
    }

    Module m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    std::size_t m_nWindows = 0;
};

// In the open dialog, on a computer without serial ports (no KVO_COM<n>
// setting in the tests): the serial line shows the port list and hides the
// address, port and search, and may be stored only in demo mode; the LAN
// shows the address and the port (never edited) and the search, and may be
// stored. Leaves the LAN chosen.
inline void ExpectInterfaceChoiceShowsItsControls(HWND dialog, const SetupConnectionIds& ids, bool demo) {
    namespace drive = kvo::user::drive;
    HWND interfaceList = ::GetDlgItem(dialog, ids.interfaceCombo);
    EXPECT_FALSE(SetupEnabled(dialog, ids.port)) << "the port is shown, never edited";
    ASSERT_TRUE(drive::choose(interfaceList, L"Serial (COM)"));
    EXPECT_TRUE(SetupVisible(dialog, ids.comLabel));
    EXPECT_TRUE(SetupVisible(dialog, ids.comPort));
    for (int id : {ids.ipLabel, ids.ipAddress, ids.portLabel, ids.port}) EXPECT_FALSE(SetupVisible(dialog, id)) << id;
    EXPECT_FALSE(SetupEnabled(dialog, ids.autoDetect));
    EXPECT_EQ(SetupEnabled(dialog, IDOK), demo) << "a serial line without a port cannot be stored";

    ASSERT_TRUE(drive::choose(interfaceList, L"Ethernet (LAN)"));
    EXPECT_FALSE(SetupVisible(dialog, ids.comPort));
    EXPECT_TRUE(SetupVisible(dialog, ids.ipAddress));
    EXPECT_TRUE(SetupVisible(dialog, ids.port));
    EXPECT_TRUE(SetupEnabled(dialog, ids.autoDetect));
    EXPECT_TRUE(SetupEnabled(dialog, IDOK));
}

// The setup dialog's controls that act on the instrument, and the edit of
// its owner's-text editor.
struct SetupActionControls {
    int test;
    int testResult;
    int autoDetect;
    int userSpec;
    int userSpecEdit;
};

// The owner's text set, the editor cancelled, and the write refused by the
// instrument: whether it was written and whether a problem was told.
struct OwnersTextCase {
    const char* what;
    UINT editorButton;
    bool writeRefused;
    bool written;
    bool problemTold;
};
inline constexpr OwnersTextCase kOwnersTextCases[] = {
    {"set", IDOK, false, true, false},
    {"cancelled", IDCANCEL, false, false, false},
    {"write refused", IDOK, true, true, true},
};

// The field an instrument keeps its owner's text in: the editor keeps 20
// characters, zero-filled.
inline std::vector<BYTE> OwnersTextField(std::string_view typed) {
    std::vector<BYTE> field(20, 0);
    std::copy_n(typed.begin(), std::min<std::size_t>(typed.size(), field.size()), field.begin());
    return field;
}

// What the owner's-text editor showed.
struct OwnersTextSeen {
    std::wstring caption, shown;
};

// Adds the steps to `script`: in the dialog the owner's-text button, then
// Cancel; with `typed`, in the editor that comes up what it shows, the text
// typed and `button` pressed (without, no editor is expected).
inline void EditOwnersText(kvo::user::drive::Script& script, const SetupActionControls& ids, const wchar_t* typed,
                           UINT button, OwnersTextSeen& seen) {
    namespace drive = kvo::user::drive;
    script.dialog([ids](HWND dialog) {
        SetupClick(dialog, ids.userSpec);
        SetupClick(dialog, IDCANCEL);
    });
    if (!typed) return;
    script.dialog([ids, typed, button, &seen](HWND editor) {
        seen.caption = drive::text(editor);
        seen.shown = SetupItem(editor, ids.userSpecEdit);
        ASSERT_TRUE(drive::type(::GetDlgItem(editor, ids.userSpecEdit), typed));
        SetupClick(editor, button);
    });
}

// The owner's-text action told a communication problem in one message box
// under its caption, or told nothing at all.
inline void ExpectCommunicationProblemTold(bool told, const char* what = "") {
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), told ? 1u : 0u) << what;
    if (!told) return;
    EXPECT_EQ(boxes[0].text, L"Operation wasn't successful! Communication problem occured.") << what;
    EXPECT_EQ(boxes[0].caption, L"Setup User's Specification") << what;
}

// In demo mode the test, the search (which runs the test there) and the
// owner's-text editor show the demo instrument and tell nothing.
inline void ExpectDemoInstrument(const std::function<INT_PTR()>& runSetup, const SetupActionControls& ids) {
    namespace drive = kvo::user::drive;
    std::wstring tested, detected, demoText;
    drive::Script script;
    script
        .dialog([&](HWND dialog) {
            SetupClick(dialog, ids.test);
            tested = SetupItem(dialog, ids.testResult);
            ::SetDlgItemTextW(dialog, ids.testResult, L"");
            SetupClick(dialog, ids.autoDetect);
            detected = SetupItem(dialog, ids.testResult);
            SetupClick(dialog, ids.userSpec);
            SetupClick(dialog, IDCANCEL);
        })
        .dialog([&](HWND editor) {
            demoText = SetupItem(editor, ids.userSpecEdit);
            SetupClick(editor, IDOK);
        });
    runSetup();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(tested, L"DemoSN");
    EXPECT_EQ(detected, L"DemoSN") << "the search runs the test in demo mode";
    EXPECT_EQ(demoText, L"Demo text");
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

}  // namespace kvo::test
