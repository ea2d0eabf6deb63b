// CUlmarDADRWConfigDlg: the UlmarDAD "Detector Setup" dialog, in which the
// user edits the device's own user configuration in place: the COM port,
// the model (which fixes how many channels there are) and the channels'
// names. Test identifies the detector over the edited line, trying each
// baud rate the detectors run at; a detector that answers leaves its rate in
// the configuration and its model in the list. Cancel restores the
// configuration the dialog started from.
//
// Made by the module's factory for the station's configuration call and run
// modally on the window thread. The test stops the device's communication
// while it has the line (and starts it again afterwards when it ran), holds
// the device's exchange guard around its commands and blocks the dialog for
// their time-outs.
#pragma once

#include "HelpDlg.h"
#include "SDKDialogs.h"

class CUlmarDADRWConfig;

// What the detector tells about itself when it is identified.
struct UlmarDADSetupIdentity {
    CString deviceType;  // the Sendo word in place of the UlmarDAD word on a Sendo detector
    int model = 0;
    CString serial;
    CString firmware;
    CString lampHours;
};

class CUlmarDADRWConfigDlg : public CHelpDlg, public CRWConfigDlg {
public:
    static constexpr LPCTSTR kSource = L"CUlmarDADRWConfigDlg";
    // The line rates the connection test tries, in this order: those of the
    // model table, the commonest first, then the fastest the line offers.
    static constexpr LONG kProbeBaudRates[] = {38400, 19200, 57600, 115200};

    CUlmarDADRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CUlmarDADRWConfigDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override;

    CUlmarDADRWConfig* GetUlmarDADRWConfig() const;

    // The connection test: in demo mode the demo serial number; otherwise
    // the controls into the configuration, then the identification at each
    // rate in turn. The status line shows what the detector said, or that
    // nothing answered; then the configuration keeps the rate it had.
    void OnTest();

    // The model list's text of a model: the table's, the UlmarDAD word shown
    // as the word both editions share.
    static CString ModelListText(int model);
    // The status line for an identified detector: "%s-%c, sw: %s, sn: %s,
    // lamp: %s hr" with the device type, the model's letter, the firmware,
    // the serial number and the lamp hours.
    static CString IdentityText(const UlmarDADSetupIdentity& identity);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void OnModelChange();
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    // The channel-name fields of the channels the chosen model has.
    void UpdateChannelControls();
    // Over the device's line at each probe rate until one answers.
    bool Identify(UlmarDADSetupIdentity& identity);

    CComboBox m_PortCombo;
};
