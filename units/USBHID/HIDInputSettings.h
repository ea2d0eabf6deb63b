// CHIDInputSettings: what the user configuration of a signal-box module says
// of the box's three inputs - their names, the debounce time of each and the
// two thresholds that turn the analog input into input 3 - with the keys they
// are kept under ("DigitalInput0-2", "InputFilter0-2", "Input3UpThreshold",
// "Input3DownThreshold"). A module's user configuration derives from it and
// calls these from its own load, save and comparison; the device takes the
// times and thresholds when it builds its subdevices.
//
// Plain data of the configuration object: read and written with it (station
// and window threads, under the device lock for the device's own).
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CKeyNode;

class CHIDInputSettings {
public:
    static constexpr int kInputs = 3;
    static constexpr double kDefaultFilterTime = 40.0;      // ms
    static constexpr double kDefaultUpThreshold = 800.0;    // mV
    static constexpr double kDefaultDownThreshold = 600.0;  // mV

    // The times and thresholds at their defaults; the names are the
    // module's to give.
    void SetDefaultInputTimes();
    // Every key is attempted (a missing one keeps its field); true only
    // when all were there.
    bool LoadInputSettings(CKeyNode* node);
    void SaveInputSettings(CKeyNode* node) const;
    // Names exactly (case-sensitive), times and thresholds within 1e-6.
    bool InputSettingsEqual(const CHIDInputSettings& other) const;
    void AssignInputSettings(const CHIDInputSettings& other) { *this = other; }

    CString m_strDigitalInput[kInputs];
    double m_dInputFilter[kInputs] = {kDefaultFilterTime, kDefaultFilterTime, kDefaultFilterTime};
    double m_dInput3UpThreshold = kDefaultUpThreshold;
    double m_dInput3DownThreshold = kDefaultDownThreshold;
};
