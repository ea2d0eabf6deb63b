// The LAN search of the setup dialogs that find their instruments behind
// XPort serial-to-Ethernet modules, as their tests drive it over loopback
// sockets: the search runs from one loopback address of the module's tests
// towards one target, with short waits; the result list is read and its
// first instrument picked, or the search that found nothing is checked.
// Shared by the Heliq, Pemra and Ulvo setup-search tests.
#pragma once

#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "XPortSearch.h"
#include "kvo/win/settings.h"
#include "setup_dialog_fixture.h"
#include "sockets_started.h"

namespace kvo::test {

// The controls a search reads: in the setup dialog and in its result list.
struct SetupSearchControls {
    int interfaceList;
    int autoDetect;
    int ipAddress;
    int testResult;
    int resultTable;
};

// What the search showed, with the first instrument picked.
struct SetupSearchSeen {
    std::wstring caption;  // the result list's
    std::vector<std::wstring> headings, firstRow;
    int rows = 0;
    int preselected = -2;
    std::wstring address, result;  // the setup dialog's afterwards
    std::wstring interfaceShown;
};

// Adds the steps to `script`: in the setup dialog (after choosing the LAN
// when `chooseLan`) the search, what it left in the address field, the
// status line and the interface list, then Cancel; in the result list what
// it shows, then the first row picked.
inline void PickFirstFound(kvo::user::drive::Script& script, const SetupSearchControls& ids, SetupSearchSeen& seen,
                           bool chooseLan = false) {
    namespace drive = kvo::user::drive;
    script
        .dialog([&seen, ids, chooseLan](HWND dialog) {
            if (chooseLan) {
                ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, ids.interfaceList), L"Ethernet (LAN)"));
            }
            SetupClick(dialog, ids.autoDetect);
            seen.address = SetupItem(dialog, ids.ipAddress);
            seen.result = SetupItem(dialog, ids.testResult);
            seen.interfaceShown = drive::selectionText(::GetDlgItem(dialog, ids.interfaceList));
            SetupClick(dialog, IDCANCEL);
        })
        .dialog([&seen, ids](HWND list) {
            seen.caption = drive::text(list);
            HWND table = ::GetDlgItem(list, ids.resultTable);
            ASSERT_NE(table, nullptr);
            for (int column = 0; column < 6; ++column) seen.headings.push_back(drive::columnHeading(table, column));
            seen.rows = static_cast<int>(::SendMessageW(table, LVM_GETITEMCOUNT, 0, 0));
            CListCtrl* view = static_cast<CListCtrl*>(CWnd::FromHandle(table));
            for (int column = 0; seen.rows > 0 && column < 6; ++column)
                seen.firstRow.push_back(view->GetItemText(0, column).GetString());
            seen.preselected = drive::selection(table);
            EXPECT_TRUE(drive::choose(table, 0));
            SetupClick(list, IDOK);
        });
}

// `Base` is the module's setup-dialog fixture, `Dialog` its setup dialog.
template <class Base, class Dialog>
class SetupSearchFixture : public Base {
protected:
    // `localAddress`: the loopback address the module's tests search from.
    explicit SetupSearchFixture(const char* localAddress) : m_strLocalAddress(localAddress) {}

    void SetUp() override {
        Base::SetUp();
        kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1"));
        kvo::win::setSetting("KVO_LOCAL_IPV4", m_strLocalAddress);
    }
    void TearDown() override {
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt);
        Base::TearDown();
    }

    // The setup dialog searching towards `target` only, with short waits:
    // replies on loopback arrive within milliseconds.
    INT_PTR RunSearchingSetup(const wchar_t* target) {
        return this->RunSetup([target](Dialog& dialog) {
            dialog.SetSearchTimes(XPortSearchTimes{20, 500, 10, 300});
            dialog.SetSearchBroadcast(target);
        });
    }

    // A search towards `target`, where nobody answers as this module's
    // instrument, is told in one message box and leaves `address` as it was.
    void ExpectNothingFound(const SetupSearchControls& ids, const wchar_t* target, const wchar_t* address) {
        kvo::user::clearMessageBoxLog();
        std::wstring shown;
        kvo::user::drive::Script script;
        script.dialog([&](HWND dialog) {
            SetupClick(dialog, ids.autoDetect);
            shown = SetupItem(dialog, ids.ipAddress);
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSearchingSetup(target), IDCANCEL);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(shown, address);
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"No device was found! Check connection and power supply.");
        EXPECT_EQ(boxes[0].caption, L"Search Result");
    }

    SocketsStarted m_Sockets;

private:
    std::string m_strLocalAddress;
};

}  // namespace kvo::test
