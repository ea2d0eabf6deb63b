// CUlvoRWConfigDlg: the "Detector Setup" dialog of the Ulvo device, in which
// the user edits the device's own user configuration in place: the
// interface with the COM port or the IP address, the detector's name and
// whether the lamps go off as the instrument window closes. It identifies
// the instrument over the edited connection (Test), searches the LAN for
// instruments behind their XPort (AutoDetect) and reads and writes the
// owner's text the instrument keeps. The copy Cancel restores, the
// connection controls and OK's keeping are the shared setup dialog's.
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

class CUlvoRWConfig;

class CUlvoRWConfigDlg : public CSetupConnectionDlg {
public:
    // The instrument's data port and the name its LAN search accepts.
    static constexpr int kInstrumentPort = 10001;
    static constexpr const wchar_t* kSearchFilter = L"Ulvo";
    // The module's builds of the search list and the owner's-text editor.
    static const SearchListLayout kSearchListLayout;
    static const UserSpecDlgLayout kUserSpecLayout;

    CUlvoRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CUlvoRWConfigDlg() override;

    BOOL OnInitDialog() override;

    CUlvoRWConfig* GetUlvoRWConfig() const;

    // The LAN search's waits and where its queries go (null or empty:
    // 255.255.255.255); the module's own unless a test shortens them.
    void SetSearchTimes(const XPortSearchTimes& times) { m_SearchTimes = times; }
    void SetSearchBroadcast(LPCTSTR address) { m_strSearchBroadcast = address ? address : L""; }

    // The connection test: identifies the instrument over the edited
    // connection and shows the result in the status line.
    void OnTest();
    // The LAN search; a chosen instrument's address goes into the address
    // field, and one that took a connection is tested at once.
    void OnAutoDetect();
    // Reads the owner's text the instrument keeps, lets the user edit it and
    // writes it back.
    void OnSetUserSpec();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()

private:
    // The device name shown in the caption and given to the detector.
    CString DeviceName();

    XPortSearchTimes m_SearchTimes;
    CString m_strSearchBroadcast;
};
