// CGantuRWConfigDlg: the "Pump Setup" dialog of the Gantu device, in which
// the user edits the device's own user configuration in place: the
// interface with the COM port or the IP address, the solvent channels and
// gradient cycles, the pump's name, the auxiliary pump and its monitor, and
// whether the pump keeps running when the instrument window closes. It
// identifies the pump over the edited connection and reads its gradient
// configuration (Test), searches the LAN behind both kinds of Ethernet
// module at once (AutoDetect) and writes the owner's text the pump keeps.
// OK names the channels after the pump; Cancel restores the configuration.
//
// Made by the module's factory for the station's configuration call and run
// modally on the window thread. Each exchange of its own opens the device's
// pipe for its duration (re-created from the edited configuration) and holds
// the device's transaction guard around its commands; the exchanges block
// the dialog for their time-outs, the search (two worker threads, joined)
// for its reply windows.
#pragma once

#include <afxcmn.h>

#include "GantuRWConfigDlgSearch.h"
#include "RWUserSpecDlg.h"
#include "SearchListDlg.h"
#include "SetupConnectionDlg.h"

class CGantuRWConfig;

class CGantuRWConfigDlg : public CSetupConnectionDlg {
public:
    static constexpr LPCTSTR kSource = L"CGantuRWConfigDlg";
    // The module's builds of the search list and the owner's-text editor.
    static const SearchListLayout kSearchListLayout;
    static const UserSpecDlgLayout kUserSpecLayout;

    CGantuRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CGantuRWConfigDlg() override;

    BOOL OnInitDialog() override;

    CGantuRWConfig* GetGantuRWConfig() const;

    // The searches AutoDetect runs and how long it waits for them; the
    // module's own unless a test replaces them.
    void SetSearches(GantuLanSearch xport, GantuLanSearch dalve, DWORD waitMs) {
        m_SearchXPort = xport;
        m_SearchDalve = dalve;
        m_dwSearchWaitMs = waitMs;
    }

    // The connection test: identifies the pump over the edited connection,
    // takes its channel count and gradient cycles and shows the result in
    // the status line.
    void OnTest();
    // The LAN search; the chosen instrument's interface and address go into
    // their controls.
    void OnAutoDetect();
    // Reads the owner's text the pump keeps, lets the user edit it and
    // writes it back.
    void OnSetUserSpec();
    // "Use Monitor" set and locked while "Auxiliary Pump" is set.
    void OnAuxPump();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // One channel record per channel, each named after the pump.
    void BeforeConfirm() override;

    DECLARE_MESSAGE_MAP()

private:
    void ShowMessage(UINT textId, UINT captionId);

    GantuLanSearch m_SearchXPort = &FindXPortDevices;
    GantuLanSearch m_SearchDalve = &FindDalveDevices;
    DWORD m_dwSearchWaitMs = CGantuRWConfigDlgSearch::kWaitMs;
};
