// CUlvoDevLogDlg: the Ulvo form of the device log dialog (template 616): the
// error and event logs read through the monitor's stack protocol. Otherwise
// as CUlvoDevInfoDlg says: the framework's dialog works, this module gives
// the template, the failed-save texts and, through the report's device name,
// the instrument's model as the first word of the proposed file name. Window
// thread of the monitor.
#pragma once

#include "DevLogDlg.h"
#include "ulvo_monitor_ids.h"

class CUlvoDevLogDlg : public CDevLogDlg {
public:
    CUlvoDevLogDlg() : CDevLogDlg(IDD_ULVO_DEV_LOG) {
        m_nSaveFailedTextId = IDS_ULVO_MON_SAVE_FAILED;
        m_nErrorCaptionId = IDS_ULVO_MON_ERROR;
    }
};
