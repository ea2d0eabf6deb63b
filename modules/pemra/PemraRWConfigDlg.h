// CPemraRWConfigDlg: the "FC Setup" dialog of the Pemra device, in which the
// user edits the device's own user configuration in place: the interface
// with the COM port or the IP address and the collector's label. It
// identifies the collector over the edited connection (Test; the serial
// number it reads is kept in the configuration), searches the LAN for
// collectors behind their XPort (AutoDetect) and reads and writes the
// owner's text the collector keeps. OK tests the connection once more and
// keeps the edit whatever the test found; Cancel restores the configuration.
// The copy, the connection controls and OK's and Cancel's keeping are the
// shared setup dialog's.
//
// Made by the module's factory for the station's configuration call and run
// modally on the window thread. Each exchange of its own opens the device's
// pipe for its duration (re-created from the edited configuration) and holds
// the device's transaction guard around its commands; the exchanges block
// the dialog for their time-outs, the search for its reply windows.
#pragma once

#include <afxcmn.h>

#include "RWUserSpecDlg.h"
#include "SearchListDlg.h"
#include "SetupConnectionDlg.h"
#include "XPortSearch.h"

class CPemraRWConfig;

class CPemraRWConfigDlg : public CSetupConnectionDlg {
public:
    static constexpr LPCTSTR kSource = L"CPemraRWConfigDlg";
    // The collector's data port and the name its LAN search accepts.
    static constexpr int kInstrumentPort = 10001;
    static constexpr const wchar_t* kSearchFilter = L"Pemr";
    // The module's builds of the search list and the owner's-text editor.
    static const SearchListLayout kSearchListLayout;
    static const UserSpecDlgLayout kUserSpecLayout;

    CPemraRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CPemraRWConfigDlg() override;

    BOOL OnInitDialog() override;

    CPemraRWConfig* GetPemraRWConfig() const;

    // The LAN search's waits and where its queries go (null or empty:
    // 255.255.255.255); the module's own unless a test shortens them.
    void SetSearchTimes(const XPortSearchTimes& times) { m_SearchTimes = times; }
    void SetSearchBroadcast(LPCTSTR address) { m_strSearchBroadcast = address ? address : L""; }

    // The connection test: identifies the collector over the edited
    // connection, keeps its serial number and shows the result in the
    // status line.
    void OnTest();
    // The LAN search; a chosen collector's address goes into the address
    // field, and one that took a connection is tested at once.
    void OnAutoDetect();
    // Reads the owner's text the collector keeps, lets the user edit it and
    // writes it back.
    void OnSetUserSpec();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // OK identifies the collector once more (its serial number is kept);
    // what the test finds does not hold the edit back.
    void AfterControlsRead() override { TestConnection(); }

    DECLARE_MESSAGE_MAP()

private:
    // The test once the controls are read.
    void TestConnection();
    void ShowMessage(UINT textId, const CString& caption);

    XPortSearchTimes m_SearchTimes;
    CString m_strSearchBroadcast;
};
