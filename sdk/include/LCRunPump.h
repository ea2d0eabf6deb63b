// CLCRunPump: the pump subdevice of a module whose pump state follows the
// station's run - run preparation forgets the pump's flow and pressure (the
// largest value, marked as not measured, until the next poll reads the
// pump: never a reading from before the run), and the LC state's extra
// (busy) flag marks the run from its start until it ends, stops, aborts or
// is cancelled. Its monitor files the user's actions on the pump through it.
//
// A module's pump derives from it instead of CLCSubDevice. Owned by its
// device; the runtime's threads and the station's thread call it as they
// call any pump subdevice.
#pragma once

#include "LCState.h"
#include "LCSubDevice.h"

class CLCRunPump : public CLCSubDevice {
public:
    bool Start(long code) override;
    void OnRunStart() override;
    void OnRunEnd() override;
    void OnRunStop() override;
    void OnRunAbort() override;
    void OnRunCancel() override;
    // The runtime's check, then every gradient row the pump layer refuses
    // (the method's own table and the station's), one message each: the
    // method fails with them. A pump that delivers one solvent passes over
    // shares that do not add up: no other channel delivers the rest.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

    // True for the one pump channel of its device: it delivers one solvent
    // of the table (the table's flow times that share); false where the
    // device's pump channels mix the table's solvents.
    virtual bool DeliversOneSolvent() const;

    // An operator's action on the pump from its monitor (stop, purge,
    // resume), filed with the station: kind 5 while a run keeps the pump
    // busy, else 3; `auxText` when the pump serves as an auxiliary pump,
    // else `pumpText`. The monitor's window thread.
    void ReportManualAction(UINT pumpText, UINT auxText);

protected:
    CLCState* GetLCState() const { return dynamic_cast<CLCState*>(GetState()); }

private:
    void SetRunFlag(bool running);
};
