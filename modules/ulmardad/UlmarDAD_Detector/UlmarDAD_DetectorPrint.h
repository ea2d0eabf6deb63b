// The method report of an UlmarDAD channel: a title naming the instrument's
// type, the channel and the serial number, then label and value pairs three
// to a row - wavelength, time constant and half width; rate, lamp state and
// autozero; and, for channel D of an instrument with the D-channel functions
// and a function other than "D", the function with (for A/B) its threshold.
//
// Made by the module factory for the subdevice object's print; the shared
// table print runs the print cycle. What it reads of the instrument comes
// from the device the station lends with the method: the channel's records
// from the device's channel subdevice of the printed number, the type, serial
// number and D-channel functions from the read-only configuration's method
// limits. Station's print thread only, under the lent device's lock.
#pragma once

#include "SDKTablePrint.h"

class CSubDevice;

class CUlmarDAD_DetectorPrint : public CSDKTablePrint {
public:
    static constexpr LPCTSTR kSource = L"UlmarDAD_Detector\\CUlmarDAD_DetectorPrint";
    // The channel whose method can show the D channel's function.
    static constexpr int kDChannel = 3;

    // Builds the table; false (no table) when the print is refused or
    // disabled, the channel's record is missing ("pSubDeviceRWConfig"), the
    // method is not an UlmarDAD channel method ("pMethod") or a table is
    // still there ("m_pPTable == 0"). Without a read-only configuration that
    // answers the limits, the title has the default type and no serial number
    // and the D channel's row is left out.
    bool PreparePrinting(CPrintInfo* pInfo) override;

    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

private:
    // The lent device's detector channel of the printed number; null without.
    CSubDevice* PrintedChannel() const;
};

// Creates the channel's print for the module factory.
CSDKPrintOEM* CreateUlmarDAD_DetectorPrint();
