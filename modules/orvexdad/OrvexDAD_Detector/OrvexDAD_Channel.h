// The OrvexDAD channel kinds on the framework's channel templates: the
// OrvexDAD classes they are typed with and the rates the method gives them.
// The detector streams five lines a second and the device thins them to the
// method's rate snapped to its table (5, 2.5, 1 Hz), so the station's time
// axis steps by the snapped rate for the channels and the spectra alike.
#pragma once

#include "OrvexDADCommonDetectorMethod.h"
#include "OrvexDADDevice.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "PBDetectorChannel.h"
#include "PDADetectorChannel.h"
#include "afxwin.h"

// The rate table of the OrvexDAD channels (Hz), ended by 0; its index is the
// device's rate mode.
inline constexpr double s_dOrvexDAD_DetectorRates[] = {5.0, 2.5, 1.0, 0.0};
inline constexpr int kOrvexDADRateCount = 3;

// The table rate nearest to `rate` by ratio, and its index; false (both
// untouched) for a rate that is not above 0.
bool FindOrvexDADRate(double& rate, long& index);

struct COrvexDADChannelTypes {
    using Device = COrvexDADDevice;
    using RWConfig = COrvexDADRWConfig;
    using ROConfig = COrvexDADROConfig;
    using Common = COrvexDADCommonDetectorMethod;

    // A method rate without a table entry runs at the first one (every line).
    static double ChannelRate(const Common& common) {
        double rate = common.m_dRate;
        long index = 0;
        return FindOrvexDADRate(rate, index) ? rate : s_dOrvexDAD_DetectorRates[0];
    }
    static double SpectrumRate(const Common& common) { return ChannelRate(common); }
    // The spectral slice lives in the spectral channel's own method part.
    static void ScanRange(const Common&, long& start, long& end) {
        start = COrvexDADRWConfig::kMinWavelength;
        end = start;
    }
};

// The OrvexDAD device of a subdevice; null without one.
inline COrvexDADDevice* OrvexDADDeviceOf(const CSubDevice* sub) {
    return sub ? dynamic_cast<COrvexDADDevice*>(sub->GetDevice()) : nullptr;
}
// The subdevice protocols' busy rule: the device's busy flag.
inline bool IsOrvexDADBusy(const CSubDevice* sub) {
    COrvexDADDevice* device = OrvexDADDeviceOf(sub);
    return device && device->m_bBusy.load();
}

// A method check's message: the module's string `id` formatted with `args`,
// added to `messages` on a line of its own.
template <class... Args>
void AppendOrvexDADCheckMessage(CString& messages, UINT id, Args... args) {
    CString format, message;
    format.LoadString(AfxGetInstanceHandle(), id);
    message.Format(format, args...);
    if (!messages.IsEmpty()) messages += L"\n";
    messages += message;
}
