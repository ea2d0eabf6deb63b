// The method report of a Tavra Detector channel: a title line naming the
// channel, the table of the optical channels, the instrument settings in
// three label and value columns, and the table of the analog outputs. Every
// Detector channel prints the same settings (they are the instrument's).
#pragma once

#include "TavraPrint.h"

class CTavra_DetectorRWConfig;
class CTavra_DetectorROConfig;

class CTavra_DetectorPrint : public CTavraPrint {
public:
    // The printed channel's records of the device configurations; null
    // without a configuration or for a channel it does not hold.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // The channel rows stop at the configured number of channels, and at 8.
    static constexpr int kMaxChannels = 8;

protected:
    Checks GetChecks() const override;
    void FillTable(const CTavraCommonDetectorMethod& common) override;

private:
    void AddChannelTable(const CTavraCommonDetectorMethod& common);
    void AddSettings(const CTavraCommonDetectorMethod& common);
    void AddAnalogOutputs(const CTavraCommonDetectorMethod& common);
    // The label and value of the fan's own setting, by the fan mode.
    std::pair<CString, CString> FanPair(const CTavraCommonDetectorMethod& common);
};
