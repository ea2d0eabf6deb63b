// CTavraErrorIndexState: the state the MathDetector and PDADetector channels
// show. Both only mirror the instrument: ready while the instrument is ready
// and the method was sent, and the highest active instrument error.
//
// Every member is read and written under the state's own lock: the polling
// thread writes it while the station reads it on its threads.
#pragma once

#include "DetectorState.h"

class CTavraErrorIndexState : public CDetectorState {
public:
    // Ready only while the instrument reports ready and the method went out.
    bool IsReady() override;
    // The highest active instrument error with severity 5, else the base
    // answer. Either pointer may be null.
    bool GetError(long* severity, long* code) override;
    // Takes the error index from a state of the very same class only, then
    // the detector and base parts.
    IState& CopyFrom(const IState& other) override;

    long GetErrorIndex();
    void SetErrorIndex(long index);

protected:
    long m_nErrorIndex = -1;
};
