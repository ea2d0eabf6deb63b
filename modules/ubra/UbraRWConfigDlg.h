// CUbraRWConfigDlg: the Ubra "Pump Setup" dialog, in which the user edits
// the device's own user configuration in place: the COM port, the pump's
// name, whether the station shows its monitor, whether it works as an
// auxiliary pump (which always has its monitor) and whether it keeps running
// when the instrument window closes. Test identifies the pump over the
// edited line and shows what it said; Cancel restores the configuration the
// dialog started from. The digital input's name is not edited here.
//
// Made by the module's factory for the station's configuration call and run
// modally on the window thread; the identification blocks the dialog for its
// time-out.
#pragma once

#include "HelpDlg.h"
#include "SDKDialogs.h"

class CUbraRWConfig;

class CUbraRWConfigDlg : public CHelpDlg, public CRWConfigDlg {
public:
    CUbraRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CUbraRWConfigDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override;

    CUbraRWConfig* GetUbraRWConfig() const;

    // The connection test: the controls into the edited configuration, then
    // the pump's identification over the device's line; the status line shows
    // "model, fw: firmware, sn: serial" or that no pump answered. Nothing it
    // reads goes into a configuration.
    void OnTest();

    // The status line for an identified pump.
    static CString IdentityText(const CString& model, const CString& firmware, const CString& serial);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    // An auxiliary pump always has its monitor: while "Auxiliary Pump" is
    // checked, "Use Monitor" is checked and cannot be changed.
    void OnAuxiliaryPump();
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    // Over the device's line: running communication owns it (and keeps it);
    // otherwise the line is opened for the test and closed again.
    bool Identify(CString& model, CString& firmware, CString& serial);

    CComboBox m_PortCombo;
};
