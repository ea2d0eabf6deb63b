// CGantu_LCPrint: the method report of a Gantu pump channel - a title line
// naming the print, the pump and its serial number, then one label and
// value row per setting the pump keeps: the auxiliary pump's set-up (only
// for an auxiliary pump), compensation and limits, the panel, the I/O modes
// and the valve map. Rows the pump's firmware does not know are left out
// (solvent limits below 1.48, I/O modes below 2.16) or shown as "---" (the
// automatic valve closing below 4.74). Flows and pressures print in the
// channel's user units.
//
// Made by the module factory for the pump channel's print; the shared table
// print runs the print cycle. Station's print thread only; the device's
// configurations are read under the device lock.
#pragma once

#include "SDKTablePrint.h"

class CGantu_LCSpecificMethod;
class CGantuRWConfig;
class CGantuROConfig;

class CGantu_LCPrint : public CLCTablePrint {
public:
    static constexpr LPCTSTR kSource = L"Gantu_LC\\CGantu_LCPrint";

    // Builds the report table; false (no table) when the print is refused or
    // disabled, or something it needs is missing (reported) or a table is
    // still there.
    bool PreparePrinting(CPrintInfo* pInfo) override;

    // The channel's records of the device configurations; null without a
    // configuration or for an index it does not hold.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // The station's name of the print, or the module's model name when it
    // gave none.
    CString GetPrintName() const;

private:
    // What the report needs of the configurations, copied under the device
    // lock so that an identification refresh cannot change it half-way.
    struct PumpFacts {
        CString pumpName;
        CString serial;
        long firmware = 0;
        int channels = 0;
        bool auxPump = false;
    };
    bool ReadPumpFacts(PumpFacts& facts);
    void AddAuxiliaryRows(const CGantu_LCSpecificMethod& s, int channels);
    void AddSettingRows(const CGantu_LCSpecificMethod& s, long firmware);
    void AddRowOf(UINT labelId, const CString& value);
    CGantuRWConfig* GetGantuRWConfig() const;
    CGantuROConfig* GetGantuROConfig() const;
};
