// CUlvo_Detector: the one subdevice of the Ulvo device, the absorbance
// channel the station records. It sends nothing by itself but for the run's
// edges: it keeps the state's detector flag from the run start to its end,
// returns the instrument to the method's base wavelength when a run ends,
// switches the lamps off on closing when the user asked for it, checks
// methods against the instrument (one message per violated limit) and answers
// the station's detector calls. Its protocol (CUlvo_DetectorProtocol) fills
// the data-path members below on the polling thread and writes the points.
//
// It also offers the station one auxiliary signal, the current wavelength:
// the poll appends a sample per status read, the station drains them through
// the information interface. Only the two signal arrays are shared between
// threads under the data lock; the data-path members are atomics written by
// the protocol alone and read by the monitor and the reports.
//
// Made by the module factory when the device binds it, owned by the device.
#pragma once

#include <atomic>
#include <vector>

#include "ControlCodes.h"
#include "DetectorSubDevices.h"
#include "UlvoClassIds.h"
#include "afxmt.h"
#include "BlockPlaces.h"

class CUlvoROConfig;
class CUlvoRWConfig;
class CUlvo_DetectorRWConfig;
class CUlvo_DetectorState;
class CUlvoCommonDetectorMethod;
class CUlvo_DetectorSpecificMethod;

class CUlvo_Detector : public CDigitalDetectorSubDevice {
public:
    // Rates the station gets answered with a warning (Hz).
    static constexpr double kMaxRate = 1e6;

    CUlvo_Detector();
    ~CUlvo_Detector() override;

    void Init(CDevice* device) override;
    const GUID* GetCLSID() const override;
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;

    // Run control: the method-start codes (10008, 10022) note the autozero.
    bool Start(long code) override;
    // Lamps off when the user configuration says "DB_StopLamps".
    bool OnInstrumentClose() override;
    void OnRunStart() override;
    void OnRunEnd() override;
    void OnRunStop() override;
    void OnRunAbort() override;
    void OnRunCancel() override;
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

    // ---- detector operations --------------------------------------------------------
    bool GetRate(double& value) override;
    // A rate that is not a number above 0 is refused; any other goes to the
    // nearest of the instrument's rates.
    bool SetRate(double value) override;
    bool GetBipolar(short& value) override;
    bool SetBipolar(short value) override;
    void GetNearestRate(double& rate, long& index) override;
    bool GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override;
    // The two digital-detector queries (a constant 10000.0; the ready-check
    // control code run through Start) and the further detector query (no).
    // Nothing in the station asks them yet.
    double DigitalDetectorConstant() const { return 10000.0; }
    bool DigitalDetectorReadyCheck() { return Start(CONTROL_READY_CHECK); }
    bool FurtherDetectorQuery() const { return false; }
    bool IsMethodChanged() const { return m_bMethodChanged.load(); }
    void ClearMethodChanged() { m_bMethodChanged.store(false); }

    // ---- the wavelength signal ---------------------------------------------------------
    bool PrepareSignals() override;
    long GetSignalCount() override;
    bool GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                       bool& scalable, double* coefToBase) override;
    bool GetSignalData(long id, long* count, double* time, double* value) override;
    void ClearAuxiliaryData();
    // A sample at the current run time; false while the station assigned no id.
    bool AppendData(double value);

    // ---- typed access ------------------------------------------------------------------
    CUlvo_DetectorState* GetUlvoState() const;
    CUlvoROConfig* GetROConfig() const;
    CUlvoRWConfig* GetRWConfig() const;
    CUlvo_DetectorRWConfig* GetDetectorRWConfig() const;
    CUlvoCommonDetectorMethod* GetCommonMethod() const;
    CUlvo_DetectorSpecificMethod* GetSpecificMethod() const;

    // ---- the data path (written by the protocol on the polling thread) -----------------
    int IncrementPollCounter() { return ++m_nPollCounter; }
    int GetPollCounter() const { return m_nPollCounter.load(); }
    std::atomic<int> m_nPollCounter{0};
    std::atomic<int> m_nDataStatus{0};
    std::atomic<double> m_dLastValue{0.0};  // mAU
    std::atomic<bool> m_bAutozeroPending{false};
    // The lamps as this station last asked them (bit 0 D2, bit 1 W: a lamp
    // switch, or what a method write left lit, its "keep" as the instrument
    // showed it then); -1 before any. What a restore gives a restarted
    // detector back, which shows its power-on lamps, not the run's.
    std::atomic<int> m_nLampsAsked{-1};
    // The points lost so far (each shown to the station as a NaN point) and
    // the times the instrument counted anew (shown as nothing, told as a
    // warning).
    std::atomic<unsigned long long> m_nLostPoints{0};
    std::atomic<unsigned long long> m_nSequenceRestarts{0};
    double m_dValues[200] = {};  // the last block, polling thread only
    // Where the points lie in the run, counted by their numbers (polling
    // thread only; blocks of at most 200 points), and the clock a restart's
    // outage is measured on (tests move it).
    CBlockPlaces m_Places{200};
    // A stretch of points measured at another rate than the method's, and
    // the gap places written for it so far (polling thread only).
    bool m_bForeignPoints = false;
    unsigned m_nForeignGaps = 0;
    // A stretch of points sent faster than the time holds at the method's
    // rate (polling thread, and the run's end with the protocol in use), and
    // the points dropped in it so far (the run's start counts them anew).
    bool m_bTooFast = false;
    std::atomic<unsigned long> m_nTooFastDropped{0};
    double (*m_pNowMs)() = nullptr;
    // The instrument's operating seconds at the last status read and when
    // (ms, the module's clock; negative: none read yet). A counter that did
    // not go on for as long as the host's clock did was stopped: the
    // instrument was switched off meanwhile.
    std::atomic<int> m_nLastDeviceTime{0};
    std::atomic<double> m_dLastDeviceTimeMs{-1.0};
    double NowMs() const;

protected:
    // Restarted when the operating seconds fell behind the host's clock
    // since the last status read (by more than a read's rounding), kept
    // when they went on with it; unknown without such a read or reply.
    long CheckInstrumentRestart() override;
    // The autozero the held method asks at the run's start: a resumption in
    // the middle of the run does not zero the baseline again, and says so.
    const wchar_t* RunStartStepNotResumed() const override;

private:
    void EndRun();

    std::atomic<bool> m_bMethodChanged{false};
    CCriticalSection m_DataLock;
    std::vector<double> m_SignalTimes;   // min
    std::vector<double> m_SignalValues;  // nm
    double m_dLastSignalPlace = -1.0;    // the run's last place that got a sample
    long m_nSignalId = -1;
};
