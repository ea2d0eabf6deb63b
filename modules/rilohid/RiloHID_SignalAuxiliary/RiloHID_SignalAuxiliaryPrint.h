// The method report of a RiloHID signal: the method has no settings, so the
// report is its title line - the instrument, the signal's name and the box's
// serial number. The table print of the framework runs the print cycle.
// Station's print thread only.
#pragma once

#include "SDKTablePrint.h"

class CRiloHID_SignalAuxiliaryPrint : public CSDKTablePrint {
public:
    static constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\CRiloHID_SignalAuxiliaryPrint";

    // The title row from the device the station lends; false (no table)
    // when the print is refused or disabled, or without the signal's user
    // record (reported "pSC").
    bool PreparePrinting(CPrintInfo* pInfo) override;
    // The printed signal's records in the lent device's configurations.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;
};
