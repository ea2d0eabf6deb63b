// Support of the Ulvo detector tests: the smallest Ulvo device of the tests'
// own (the module's device is not there yet) with its one detector subdevice,
// the subdevice's state, method and data buffer, talking through the
// runtime's send-and-wait and the module's frame layer to the scripted
// instrument of ulvo_wire_peer.h; a record of what the station is told; and
// builders of the status and data replies. Communication is not started, so
// every exchange and every poll runs on the test's thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Device.h"
#include "UlvoOutputState.h"
#include "UlvoProtocol.h"
#include "UlvoROConfig.h"
#include "UlvoRWConfig.h"
#include "Ulvo_Detector.h"
#include "Ulvo_DetectorState.h"
#include "ulvo_wire_peer.h"

namespace ulvo_detector_test {

using ulvo_wire::Bytes;

// What the station is told: errors, input changes, data and signal events.
class UlvoDetectorEvents : public ICOMDetectorEvents, public ICOMErrors {
public:
    struct Call {
        std::string what;
        long a = 0, b = 0, c = 0;
        std::wstring text;
    };
    void OnError(long, long, long severity, long error, LPCTSTR msg, long) override;
    void OnStart(long, long, long type, long pin, long value, long) override;
    void OnEvent(long, long, long, long, long, double, LPCTSTR, long, long, long) override {}
    void OnAuxiliarySignal(long, long, long signal, long count, long) override;
    void OnStateChanged(long, long, long, long) override {}
    void OnData(long, long, long count, long) override;
    void OnDriverStarted(long, long) override {}
    void OnEndData(long, long, long, long) override {}
    void OnBarcodeID(long, long, long, LPCTSTR, long) override {}
    std::vector<Call> Calls(const std::string& what) const;

private:
    mutable std::mutex m_Lock;
    std::vector<Call> m_Calls;
};

class UlvoDetectorTestDevice : public CIndivisibleDevice, public CUlvoOutputState {
public:
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    void CreateSubDevices() override;
    CUlvoProtocol m_Protocol{this};
};

// The module, its device (number 1) and the detector, active, with the
// events bound; work inside AFX_MANAGE_STATE(State()).
class UlvoDetectorModule {
public:
    UlvoDetectorModule();
    ~UlvoDetectorModule();
    UlvoDetectorModule(const UlvoDetectorModule&) = delete;
    UlvoDetectorModule& operator=(const UlvoDetectorModule&) = delete;

    AFX_MODULE_STATE* State() { return m_pState; }
    ulvo_wire::UlvoPeer& Peer() { return m_Peer; }
    UlvoDetectorTestDevice* Device() { return m_pDevice.get(); }
    CUlvo_Detector* Detector() const { return m_pDetector; }
    CUlvo_DetectorState* State2() const { return m_pDetector->GetUlvoState(); }
    CUlvoROConfig* RO() const { return dynamic_cast<CUlvoROConfig*>(m_pDevice->GetROConfig()); }
    CUlvoRWConfig* RW() const { return dynamic_cast<CUlvoRWConfig*>(m_pDevice->GetRWConfig()); }
    UlvoDetectorEvents& Events() { return m_Events; }
    void SetDemo(bool on);
    // The device's pipe reopened to a simulator listening at a.b.c.d:port
    // (TCP) instead of the scripted instrument.
    bool UseSimulator(BYTE a, BYTE b, BYTE c, BYTE d, WORD port);
    // What the station reads of the detector's data buffer now.
    std::vector<double> ReadStationData();

private:
    class Factory;
    AFX_MODULE_STATE* m_pState;
    ulvo_wire::UlvoPeer m_Peer;
    std::unique_ptr<Factory> m_pFactory;
    CCtrlApp* m_pApp = nullptr;
    UlvoDetectorEvents m_Events;
    std::unique_ptr<UlvoDetectorTestDevice> m_pDevice;
    CUlvo_Detector* m_pDetector = nullptr;
};

// A status reply of `size` bytes (52 or 60): state, lamps, wavelength, inputs
// and the error mask as given; the rest zero.
struct UlvoStatusFields {
    int state = 8, d2Lamp = 1, wLamp = 0;
    unsigned d2Time = 0, wTime = 0;
    int wavelength = 254;
    int rate = 0;  // Hz, as the instrument measures
    int digIn = 0, digOut = 0;
    unsigned long long errors = 0, warnings = 0;
    float reference = 0.0f, sample = 0.0f;
    unsigned deviceTime = 0;  // operating seconds (records of 52 bytes and more)
};
Bytes UlvoStatusReply(size_t size, const UlvoStatusFields& fields);
// A data block: sequence, format bytes, count, divisor and the points.
Bytes UlvoDataReply(WORD sequence, const std::vector<float>& points, BYTE format0 = 6, BYTE format1 = 4,
                    WORD divisor = 1);

}  // namespace ulvo_detector_test
