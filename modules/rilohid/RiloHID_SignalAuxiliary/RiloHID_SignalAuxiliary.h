// CRiloHID_SignalAuxiliary: one signal channel of the RiloHID box, a
// subdevice of the runtime's auxiliary kind. The first of the device's four
// records the box's analog input as its one signal ("Input3 Voltage <name>",
// in mV delivered as V by the factor 0.001) while the station has the signal
// open; the others offer none. It keeps the run's busy flag on its state and
// its records in the device's configurations.
//
// The samples are kept by the runtime's auxiliary part behind its signal
// lock; the station is told of new ones after that lock is released, so a
// station that reads back from its handler cannot deadlock against the poll.
//
// Made by the factory for the signal class identifier, owned by the device.
// AddSample runs on the polling thread; the signal queries and the run
// operations on station threads.
#pragma once

#include "AuxiliarySubDevice.h"

class CRiloHID_SignalAuxiliaryState;

class CRiloHID_SignalAuxiliary : public CAuxiliarySubDevice {
public:
    // The feature whose query answers the master flag.
    static constexpr long kFeatureMaster = 2;
    // The station's signal type of an analog value.
    static constexpr long kSignalType = 5;
    static constexpr double kCoefToBase = 0.001;  // mV to V

    CRiloHID_SignalAuxiliary();
    ~CRiloHID_SignalAuxiliary() override;

    const GUID* GetCLSID() const override;
    // The signals go through the information interface, not a data buffer.
    bool UsesDataBuffer() const override { return false; }
    // Kind 2: whether this subdevice records the signal.
    bool QueryFlag(long code) override;
    // A run sets the state's busy flag, its end, stop, abort or cancel
    // clears it.
    void OnRunStart() override;
    void OnRunEnd() override;
    void OnRunStop() override;
    void OnRunAbort() override;
    void OnRunCancel() override;
    // The runtime's check, then the method must be a signal method.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // The subdevice that records the box's analog input: the runtime's
    // master, or - since the device is not indivisible and the runtime
    // marks none there - the first subdevice of the device.
    bool IsSignalMaster() const;
    // 1 for the signal master, else 0.
    long GetSignalCount() override;
    // While no signal is open: opens signal `index` and describes it. False,
    // nothing written, while one is open or for a subdevice without signal.
    bool GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits, bool& scalable,
                       double* coefToBase) override;
    // One sample (mV) at the run time: false, nothing stored or told, while
    // no signal is open.
    bool AddSample(double millivolts);

    CRiloHID_SignalAuxiliaryState* GetSignalState() const;

private:
    void SetRunFlag(bool running);
};
