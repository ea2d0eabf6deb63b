// The method report of a Qor Detector channel: a title line naming the
// channel, the table of the channel wavelengths, the instrument settings in
// three label and value columns (beyond the lamp and D-channel rows only for
// the series-18 instruments, which have those settings) and the table of the
// analog outputs. Every channel prints the same settings (they are the
// instrument's). Station's print thread only.
#pragma once

#include "QorPrint.h"

class CQor_DetectorPrint : public CQorPrint {
public:
    // The printed channel's records of the device configurations; null
    // without a configuration or for a channel it does not hold.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // The D function whose second pair is the A/B threshold.
    static constexpr long kDFuncRatio = 6;

protected:
    Checks GetChecks() const override;
    void FillTable(const CQorCommonDetectorMethod& common) override;

private:
    void AddChannelTable(const CQorCommonDetectorMethod& common);
    void AddSettings(const CQorCommonDetectorMethod& common);
    void AddSeries18Settings(const CQorCommonDetectorMethod& common);
    void AddAnalogOutputs(const CQorCommonDetectorMethod& common);
};
