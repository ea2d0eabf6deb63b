// CUbra_LCPrint: the method report of the Ubra pump - a title line naming
// the print, the pump and the pump's serial number, and for an auxiliary
// pump the flow it idles at and its high pressure limit (in the pump's user
// units), followed by two empty rows. A solvent pump's method is its
// gradient, which the station prints itself.
//
// Made by the module factory for the pump subdevice's print; the shared
// table print runs the print cycle. Station's print thread only; the
// device's configurations are read under the device lock.
#pragma once

#include "SDKTablePrint.h"

class CUbra_LCRWConfig;

class CUbra_LCPrint : public CLCTablePrint {
public:
    static constexpr LPCTSTR kSource = L"Ubra_LC\\CUbra_LCPrint";

    // Builds the report table; false (no table) when the runtime refuses the
    // print, something it needs is missing (reported) or a table is still
    // there (reported).
    bool PreparePrinting(CPrintInfo* pInfo) override;

    // The printed pump's record of the device's user configuration; null
    // without one or for an index it does not hold.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    // The pump's read-only record holds nothing a method report shows.
    CSubDeviceROConfig* GetSubDeviceROConfig() override { return nullptr; }

    // The station's name of the print, or the module's when it gave none.
    CString GetPrintName() const;

private:
    // What the report needs of the configurations, copied under the device
    // lock so that an identification refresh cannot change it half-way.
    struct UbraPrintFacts {
        CString pumpName;
        CString serial;
        bool auxPump = false;
    };
    bool ReadPrintFacts(UbraPrintFacts& facts);
    CUbra_LCRWConfig* GetUbraRecord();
};
