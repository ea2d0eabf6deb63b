// CUlvoDevInfoDlg: the Ulvo form of the device information dialog: the
// framework's dialog (read on opening and on "Refresh", copy, save) on this
// module's template 615, with this module's texts of a failed save (the
// framework's ids name other texts here). The proposed file name starts with
// the report's device name, which the monitor fills with the instrument's
// model text; the framework's file-name maker turns what a file name cannot
// hold into "_". The monitor opens it modally on its window thread with a
// report and a stack protocol of its own that outlive the dialog.
#pragma once

#include "DevInfoDlg.h"
#include "ulvo_monitor_ids.h"

class CUlvoDevInfoDlg : public CDevInfoDlg {
public:
    CUlvoDevInfoDlg() : CDevInfoDlg(IDD_ULVO_DEV_INFO) {
        m_nSaveFailedTextId = IDS_ULVO_MON_SAVE_FAILED;
        m_nErrorCaptionId = IDS_ULVO_MON_ERROR;
    }
};
