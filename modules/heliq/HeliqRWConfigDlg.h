// CHeliqRWConfigDlg: the "Thermostat Setup" dialog of the Heliq device, in
// which the user edits the device's own user configuration in place: the
// interface with the COM port or the IP address, the thermostat's name and
// whether its temperature control stays on when the instrument window
// closes. It identifies the thermostat over the edited connection (Test),
// searches the LAN for thermostats behind their XPort (AutoDetect) and reads
// and writes the owner's text the thermostat keeps. The copy Cancel
// restores, the connection controls and OK's keeping are the shared setup
// dialog's.
//
// Made by the module's factory for the station's configuration call and run
// modally on the window thread. Each exchange of its own opens the device's
// pipe for its duration (re-created from the edited configuration) and holds
// the device's transaction guard around its commands; the exchanges block
// the dialog for their time-outs, the search for its reply windows.
#pragma once

#include "RWUserSpecDlg.h"
#include "SearchListDlg.h"
#include "SetupConnectionDlg.h"
#include "XPortSearch.h"

class CHeliqRWConfig;

class CHeliqRWConfigDlg : public CSetupConnectionDlg {
public:
    static constexpr LPCTSTR kSource = L"CHeliqRWConfigDlg";
    // The thermostat's data port and the name its LAN search accepts.
    static constexpr int kInstrumentPort = 10001;
    static constexpr const wchar_t* kSearchFilter = L"HELI";
    // The module's builds of the search list and the owner's-text editor.
    static const SearchListLayout kSearchListLayout;
    static const UserSpecDlgLayout kUserSpecLayout;

    CHeliqRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CHeliqRWConfigDlg() override;

    BOOL OnInitDialog() override;

    CHeliqRWConfig* GetHeliqRWConfig() const;

    // The LAN search's waits and where its queries go (null or empty:
    // 255.255.255.255); the module's own unless a test shortens them.
    void SetSearchTimes(const XPortSearchTimes& times) { m_SearchTimes = times; }
    void SetSearchBroadcast(LPCTSTR address) { m_strSearchBroadcast = address ? address : L""; }

    // The connection test: identifies the thermostat over the edited
    // connection and shows the result in the status line; nothing it reads
    // goes into a configuration.
    void OnTest();
    // The LAN search; a chosen thermostat's address goes into the address
    // field, and one that took a connection is tested at once.
    void OnAutoDetect();
    // Reads the owner's text the thermostat keeps, lets the user edit it and
    // writes it back.
    void OnUserSpecification();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()

private:
    XPortSearchTimes m_SearchTimes;
    CString m_strSearchBroadcast;
};
