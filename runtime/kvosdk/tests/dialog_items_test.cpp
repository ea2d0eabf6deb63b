// Dialog functions on a dialog made from a small template: enabling and
// showing items, keeping the keyboard focus usable, missing items; the
// serial-port combo box listing the ports of the KVO_COM<n> settings; the
// free-port combo box listing the ports of the module's registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>
#include <windows.h>

#include "CtrlApp.h"
#include "DataClass.h"
#include "Pipe.h"
#include "SDKFunctions.h"
#include "dialog_fixture.h"
#include "kvo/serial/serial.h"
#include "kvo/win/settings.h"
#include "support/model_fixture.h"

namespace {

using namespace sdktest;

// The runtime's serial configuration leaves its class name to the module.
class CSerialConfig : public CBaseSerialPipeConfig {
public:
    LPCTSTR GetClassName() const override { return L"CSerialConfig"; }
};

TEST_F(DialogFunctions, EnableAndShowOneItem) {
    EXPECT_TRUE(KvoSetDlgItemState(dialog_, kButton, FALSE, 1));
    EXPECT_FALSE(drive::isEnabled(item(kButton)));
    EXPECT_TRUE(drive::isEnabled(item(kEdit))) << "only the named item changes";
    EXPECT_FALSE(drive::click(item(kButton)));
    EXPECT_TRUE(KvoSetDlgItemState(dialog_, kButton, TRUE, 1));
    EXPECT_TRUE(drive::isEnabled(item(kButton)));

    EXPECT_TRUE(KvoShowDlgItem(dialog_, kCheck, FALSE, 1));
    EXPECT_FALSE(drive::isVisible(item(kCheck)));
    EXPECT_TRUE(drive::isVisible(item(kEdit)));
    EXPECT_TRUE(KvoShowDlgItem(dialog_, kCheck, TRUE, 1));
    EXPECT_TRUE(drive::isVisible(item(kCheck)));
    // Any nonzero state counts as true.
    KvoSetDlgItemState(dialog_, kEdit, FALSE, 0);
    EXPECT_TRUE(KvoSetDlgItemState(dialog_, kEdit, 7, 0));
    EXPECT_TRUE(drive::isEnabled(item(kEdit)));
    EXPECT_EQ(asserts_.count(), 0u);
}

// A window object as the MFC classes are: it converts to its handle.
struct WindowObject {
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
};

TEST_F(DialogFunctions, WindowObjectsByPointerAndByValue) {
    WindowObject dialog{dialog_};
    EXPECT_TRUE(KvoSetDlgItemState(&dialog, kButton, FALSE, 1));
    EXPECT_FALSE(drive::isEnabled(item(kButton)));
    EXPECT_TRUE(KvoShowDlgItem(dialog, kButton, FALSE, 1));
    EXPECT_FALSE(drive::isVisible(item(kButton)));
    WindowObject* none = nullptr;
    EXPECT_FALSE(KvoSetDlgItemState(none, kButton, TRUE, 1));
    EXPECT_EQ(asserts_.count(), 1u);
}

TEST_F(DialogFunctions, FocusLeavesAnItemThatStopsTakingInput) {
    struct Case {
        BOOL (*function)(HWND, int, BOOL, int);
    } cases[] = {{KvoSetDlgItemState}, {KvoShowDlgItem}};
    for (const Case& c : cases) {
        SetFocus(item(kEdit));
        ASSERT_EQ(GetFocus(), item(kEdit));
        EXPECT_TRUE(c.function(dialog_, kEdit, FALSE, KVO_DLGITEM_MOVE_FOCUS));
        drive::pump();
        EXPECT_EQ(GetFocus(), item(kCheck)) << "the next tab stop takes the focus";
        c.function(dialog_, kEdit, TRUE, KVO_DLGITEM_MOVE_FOCUS);
        // An item without the focus leaves the focus where it is.
        SetFocus(item(kButton));
        EXPECT_TRUE(c.function(dialog_, kEdit, FALSE, KVO_DLGITEM_MOVE_FOCUS));
        EXPECT_EQ(GetFocus(), item(kButton));
        c.function(dialog_, kEdit, TRUE, 0);
    }
}

TEST_F(DialogFunctions, MissingItemOrDialogIsReported) {
    EXPECT_FALSE(KvoSetDlgItemState(dialog_, 999, TRUE, 1));
    EXPECT_FALSE(KvoShowDlgItem(dialog_, 999, TRUE, 1));
    EXPECT_FALSE(KvoSetDlgItemState(nullptr, kEdit, TRUE, 1));
    ASSERT_EQ(asserts_.count(), 3u);
    EXPECT_EQ(asserts_.reports()[0].expression, L"hItem");
}

// ---- serial-port combo --------------------------------------------------------------

class SerialPortCombo : public DialogFunctions {
protected:
    void SetUp() override {
        DialogFunctions::SetUp();
        // Whatever the environment says, only the ports set here exist.
        for (int n = 1; n <= 255; ++n) kvo::win::setSetting("KVO_COM" + std::to_string(n), std::string());
        pair_ = std::make_unique<kvo::serial::SerialPair>("sdk-combo-pair");
        device_ = std::filesystem::temp_directory_path() / ("kvo-sdk-combo-" + std::to_string(::getpid()));
        std::FILE* f = std::fopen(device_.c_str(), "w");
        if (f) std::fclose(f);
        kvo::win::setSetting("KVO_COM3", std::string("pair:sdk-combo-pair"));
        kvo::win::setSetting("KVO_COM12", device_.string());
        kvo::win::setSetting("KVO_COM5", std::string("/nonexistent/kvo-tty"));  // unplugged
        kvo::win::setSetting("KVO_COM7", std::string("pair:no-such-pair"));     // pair gone
    }
    void TearDown() override {
        for (int n = 1; n <= 255; ++n) kvo::win::setSetting("KVO_COM" + std::to_string(n), std::nullopt);
        std::filesystem::remove(device_);
        DialogFunctions::TearDown();
    }
    static CSerialConfig config(long port) {
        CSerialConfig c;
        c.m_nPort = port;
        return c;
    }

    std::unique_ptr<kvo::serial::SerialPair> pair_;
    std::filesystem::path device_;
};

TEST_F(SerialPortCombo, ListsThePresentPortsAndSelectsTheConfiguredOne) {
    struct Case {
        long configured;
        std::vector<std::wstring> rows;
        long selected;
    } cases[] = {
        {12, {L"COM3", L"COM12"}, 12},
        {3, {L"COM3", L"COM12"}, 3},
        {-1, {L"COM3", L"COM12"}, 3},  // none configured: the first
        {5, {L"COM3", L"COM5 (not present)", L"COM12"}, 5},
        {200, {L"COM3", L"COM12", L"COM200 (not present)"}, 200},
        {999, {L"COM3", L"COM12"}, 3},  // no port can have that number: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(KvoFillSerialPortCombo(item(kCombo), config(c.configured)), 2);
        EXPECT_EQ(rows(kCombo), c.rows);
        EXPECT_EQ(KvoGetSerialPortFromCombo(item(kCombo)), c.selected);
    }
}

TEST_F(SerialPortCombo, UsersChoiceIsReadBackByPortNotPosition) {
    const CSerialConfig cfg = config(3);
    WindowObject combo{item(kSortedCombo)};
    EXPECT_EQ(KvoFillSerialPortCombo(&combo, cfg), 2);
    // A sorting combo box puts COM12 first; the selection still follows the port.
    EXPECT_EQ(rows(kSortedCombo), (std::vector<std::wstring>{L"COM12", L"COM3"}));
    EXPECT_EQ(KvoGetSerialPortFromCombo(item(kSortedCombo)), 3);
    ASSERT_TRUE(drive::choose(item(kSortedCombo), L"COM12"));
    EXPECT_EQ(KvoGetSerialPortFromCombo(&combo), 12);
    EXPECT_EQ(KvoFillSerialPortCombo(item(kCombo), &cfg), 2);  // the configuration by pointer
    EXPECT_EQ(KvoGetSerialPortFromCombo(item(kCombo)), 3);
}

TEST_F(SerialPortCombo, NoPortsPresent) {
    pair_.reset();
    std::filesystem::remove(device_);
    EXPECT_EQ(KvoFillSerialPortCombo(item(kCombo), config(-1)), 0);
    EXPECT_TRUE(rows(kCombo).empty());
    EXPECT_EQ(KvoGetSerialPortFromCombo(item(kCombo)), -1);
    // The configured port stays selectable so that OK keeps it.
    EXPECT_EQ(KvoFillSerialPortCombo(item(kCombo), config(3)), 0);
    EXPECT_EQ(rows(kCombo), (std::vector<std::wstring>{L"COM3 (not present)"}));
    EXPECT_EQ(KvoGetSerialPortFromCombo(item(kCombo)), 3);
}

TEST_F(SerialPortCombo, ReleaseEmptiesAndRefillReplaces) {
    KvoFillSerialPortCombo(item(kCombo), config(3));
    KvoFillSerialPortCombo(item(kCombo), config(3));
    EXPECT_EQ(rows(kCombo).size(), 2u) << "a second fill does not add twice";
    KvoReleaseSerialPortCombo(item(kCombo));
    EXPECT_TRUE(rows(kCombo).empty());
    EXPECT_EQ(KvoGetSerialPortFromCombo(item(kCombo)), -1);
    KvoReleaseSerialPortCombo(nullptr);  // a dialog whose combo is gone
    EXPECT_EQ(asserts_.count(), 0u);
}

// The free-port combo box: the ports a module found, kept in its
// free-port registry, offered by key.
class CHidConfig : public CPipeConfig {
public:
    LPCTSTR GetClassName() const override { return L"CHidConfig"; }
    long GetPipeType() const override { return 4; }
};

class FreePortCombo : public DialogFunctions {
protected:
    FreePortCombo() : module_("freeports"), scope_(&module_.state) {}
    void SetUp() override {
        DialogFunctions::SetUp();
        CPipeList boxes;
        boxes.Add(new CPipeAddress("SN-B", L"Zeta box (SN-B)"));
        boxes.Add(new CPipeAddress("SN-A", L"Alpha box (SN-A)"));
        ASSERT_TRUE(KvoReplaceFreePorts(L"USBHID", boxes));
    }
    CHidConfig configured(const wchar_t* key) const {
        CHidConfig c;
        c.m_Address.m_strKey = key;
        return c;
    }

    kvo::sdk::test::FakeModule module_;
    AFX_MAINTAIN_STATE2 scope_;
};

TEST_F(FreePortCombo, ListsTheRegistrysPortsAndSelectsTheConfiguredKey) {
    struct Case {
        const wchar_t* key;
        bool found;
        int selected;  // combo row, -1 none
    };
    for (const Case& c : std::vector<Case>{{L"SN-A", true, 1}, {L"SN-B", true, 0}, {L"SN-C", false, -1},
                                           {L"", false, -1}}) {
        EXPECT_EQ(KvoFillFreePortCombo(item(kCombo), L"USBHID", configured(c.key)), c.found) << c.key;
        EXPECT_EQ(rows(kCombo), (std::vector<std::wstring>{L"Zeta box (SN-B)", L"Alpha box (SN-A)"}));
        EXPECT_EQ(SendMessageW(item(kCombo), CB_GETCURSEL, 0, 0), c.selected) << c.key;
        CString key, text;
        EXPECT_EQ(KvoGetFreePortFromCombo(item(kCombo), L"USBHID", key, text), c.found) << c.key;
        EXPECT_EQ(key, CString(c.found ? c.key : L""));
    }
    EXPECT_FALSE(KvoFillFreePortCombo(item(kCombo), L"SERIAL", configured(L"SN-A"))) << "another type lists nothing";
    EXPECT_TRUE(rows(kCombo).empty());
}

// The user's choice is read back by the registry entry, not the row: a
// sorting combo box reorders the rows.
TEST_F(FreePortCombo, ChoiceIsReadBackByEntryAndCheckedAgainstTheRegistry) {
    WindowObject combo{item(kSortedCombo)};
    ASSERT_TRUE(KvoFillFreePortCombo(&combo, L"USBHID", configured(L"SN-B")));
    EXPECT_EQ(rows(kSortedCombo), (std::vector<std::wstring>{L"Alpha box (SN-A)", L"Zeta box (SN-B)"}));
    EXPECT_EQ(SendMessageW(item(kSortedCombo), CB_GETCURSEL, 0, 0), 1) << "the configured box, sorted last";
    ASSERT_TRUE(drive::choose(item(kSortedCombo), L"Alpha box (SN-A)"));
    CString key, text;
    ASSERT_TRUE(KvoGetFreePortFromCombo(&combo, L"USBHID", key, text));
    EXPECT_EQ(key, CString(L"SN-A"));
    EXPECT_EQ(text, CString(L"Alpha box (SN-A)"));

    // The registry was filled anew while the dialog was open: the row no
    // longer names the entry it was filled from.
    CPipeList other;
    other.Add(new CPipeAddress("SN-Z", L"Box:0 (SN-Z)"));
    other.Add(new CPipeAddress("SN-Y", L"Box:1 (SN-Y)"));
    ASSERT_TRUE(KvoReplaceFreePorts(L"USBHID", other));
    EXPECT_FALSE(KvoGetFreePortFromCombo(&combo, L"USBHID", key, text));
    EXPECT_TRUE(key.IsEmpty());
    EXPECT_EQ(asserts_.count(), 0u);
}

// Replacing the registry drops every other type, and outside a module there
// is no registry to replace.
TEST_F(FreePortCombo, ReplacingStartsTheRegistryAfresh) {
    CPipeList serial;
    serial.Add(new CPipeAddress("1", L"COM1"));
    ASSERT_TRUE(KvoReplaceFreePorts(L"SERIAL", serial));
    const CKeyNode* registry = GetAllPipeAddresses().m_pFreePorts;
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->GetChildCount(), 1);
    EXPECT_NE(registry->FindChild(L"SERIAL"), nullptr);
    EXPECT_FALSE(KvoReplaceFreePorts(L"", serial));
    {
        AFX_MAINTAIN_STATE2 outside(nullptr);
        EXPECT_FALSE(KvoReplaceFreePorts(L"USBHID", serial));
    }
}

}  // namespace
