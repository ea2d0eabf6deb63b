// CQor_PDADetectorState: the PDA channel's state. It keeps the instrument's
// device state, error number and model generation as the Detector state
// does (the PDA poll mirrors them), but answers errors and texts as the
// framework's detector state: the Detector channel reports the errors.
// Guarded by the state's lock; written on the polling thread.
#pragma once

#include "DetectorState.h"

class CQor_PDADetectorState : public CDetectorState {
public:
    void SetStatus(long deviceState, long errorNumber, bool series18) {
        CSingleLock lock(&m_Lock, TRUE);
        m_nDeviceState = deviceState;
        m_nErrorNumber = errorNumber;
        m_bSeries18 = series18;
    }
    long GetErrorNumber() {
        CSingleLock lock(&m_Lock, TRUE);
        return m_nErrorNumber;
    }

protected:
    long m_nDeviceState = 0;
    long m_nErrorNumber = -1;
    bool m_bSeries18 = false;
};
