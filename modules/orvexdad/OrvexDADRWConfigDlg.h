// COrvexDADRWConfigDlg: the OrvexDAD "Detector Setup" dialog, in which the
// user edits the device's own user configuration in place: the COM port,
// the model, how many channels are used and their names, the spectral
// subdevice and its 3D monitor. Test identifies the instrument over the
// edited line and shows what it said; Cancel restores the configuration the
// dialog started from. Created by the factory, run modally on the window
// thread; the identification blocks the dialog for its time-out.
#pragma once

#include <afxcmn.h>

#include <functional>

#include "HelpDlg.h"
#include "SDKDialogs.h"

class COrvexDADRWConfig;

// What the instrument tells about itself when it is identified.
struct OrvexDADSetupIdentity {
    CString name;
    long model = 0;
    CString serial;
    CString software;
    CString lampHours;
};

// The instrument's identification over the device's line (the device
// protocol's command). The dialog opens the line when communication is
// stopped (and closes it afterwards) and holds the device's exchange guard
// around the call.
using OrvexDADIdentify = std::function<bool(CDevice& device, OrvexDADSetupIdentity& identity)>;

class COrvexDADRWConfigDlg : public CHelpDlg, public CRWConfigDlg {
public:
    // The line rates the connection test tries, in this order.
    static constexpr LONG kProbeBaudRates[] = {57600};

    COrvexDADRWConfigDlg(CDevice* pDevice, CWnd* pParent, OrvexDADIdentify identify);
    ~COrvexDADRWConfigDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override;

    COrvexDADRWConfig* GetOrvexDADRWConfig() const;

    // The connection test: the controls into the configuration, then the
    // identification; the status line shows what the instrument said (and
    // the model list takes its model) or that nothing answered.
    void OnTest();

    // The status line for an identified instrument: "%s-%c, sw: %s, sn: %s,
    // lamp: %s hr" with the name, the model's letter (H for model 0), the
    // software version, the serial number and the lamp hours.
    static CString IdentityText(const OrvexDADSetupIdentity& identity);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void OnEnablePDA();
    void OnChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    // The count in the channel label (0 when it holds none).
    int GetChannelCount();
    void UpdateChannelControls();
    // Over the device's line at each probe rate; `identity` of the first
    // answer.
    bool Identify(OrvexDADSetupIdentity& identity);

    CComboBox m_PortCombo;
    OrvexDADIdentify m_Identify;
};
