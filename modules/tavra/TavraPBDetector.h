// CTavraPBDetector: what the Tavra Detector and MathDetector channels share.
// Both are point-buffer channels of one indivisible instrument whose method
// lives in the device's shared common part: the same fixed range, the same
// units record, the same run flag and the channel sample rate as their rate.
#pragma once

#include "SubDevice.h"

class CTavraDevice;
class CTavraRWConfig;
class CTavraROConfig;
class CTavraCommonDetectorMethod;
class CDetectorSpecificMethod;
class CDetectorState;
class CTavraUnits;

class CTavraPBDetector : public CPBDetectorSubDevice {
public:
    // Every range request ends up as this one (in the specific method's unit).
    static constexpr double kFixedRange = 6000.0;

    CTavraPBDetector();
    ~CTavraPBDetector() override;

    // The runtime's channel description text; only the master channel of
    // the instrument is asked.
    void GetDeviceDescription(CString& text) override;
    // Hands a non-zero detector value of the state to the protocol.
    void RefreshDetectorState() override;

    bool GetRange(double& value) override;
    bool SetRange(double value) override;
    // The channel sample rate (Hz) of the method: the spectrum rate belongs
    // to the PDA channel alone.
    bool GetRate(double& value) override;
    bool GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override;
    void OnPBStart() override;
    void OnPBStop() override;
    void GetNearestRange(double& range, long& index) override;

    CTavraDevice* GetTavraDevice() const;
    CTavraRWConfig* GetRWConfig() const;
    CTavraROConfig* GetROConfig() const;
    // The method's common and specific parts (null without a method).
    CTavraCommonDetectorMethod* GetCommonMethod() const;
    CDetectorSpecificMethod* GetSpecificMethod() const;
    CDetectorState* GetDetectorStateObject() const;

    // Whether SetRange changed the stored range since the flag was cleared.
    bool IsMethodChanged() const { return m_bMethodChanged; }
    void ClearMethodChanged() { m_bMethodChanged = false; }

protected:
    // The channel's units record in the user configuration; null when the
    // configuration holds no record for this channel.
    virtual CTavraUnits* GetTavraUnits() = 0;
    // The detector flag: set while data are acquired (and, in demo mode,
    // while a run goes on, so that the simulated instrument reports one).
    void SetRunFlag(bool running);

    bool m_bMethodChanged = false;
};
