// CTavraPBDetector: what the Tavra Detector and MathDetector channels share.
// Both are point-buffer channels of one indivisible instrument whose method
// lives in the device's shared common part: the same fixed range, the same
// units record and the channel sample rate as their rate.
#pragma once

#include "TavraChannel.h"

class CDetectorSpecificMethod;
class CDetectorUnits;

class CTavraPBDetector : public CTavraChannel<CPBDetectorSubDevice> {
public:
    // Every range request ends up as this one (in the specific method's unit).
    static constexpr double kFixedRange = 6000.0;

    CTavraPBDetector();
    ~CTavraPBDetector() override;

    bool GetRange(double& value) override;
    bool SetRange(double value) override;
    // The channel sample rate (Hz) of the method: the spectrum rate belongs
    // to the PDA channel alone.
    bool GetRate(double& value) override;
    bool GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override;
    void GetNearestRange(double& range, long& index) override;

    // The method's specific part (null without a method).
    CDetectorSpecificMethod* GetSpecificMethod() const;

    // Whether SetRange changed the stored range since the flag was cleared.
    bool IsMethodChanged() const { return m_bMethodChanged; }
    void ClearMethodChanged() { m_bMethodChanged = false; }

protected:
    // The channel's units record in the user configuration; null when the
    // configuration holds no record for this channel.
    virtual CDetectorUnits* GetTavraUnits() = 0;
    UINT DescriptionTextId() const override;

    bool m_bMethodChanged = false;
};
