// The method report of the Ulvo detector: a title line, the instrument
// settings in three label and value columns (ten rows), and, when the method
// has a wavelength program, that program as a small framed table under its
// own title. Made by the module factory for the detector object's print;
// the shared table print runs the print cycle. Station's print thread only.
#pragma once

#include "SDKTablePrint.h"

class CUlvoCommonDetectorMethod;
class CUlvo_DetectorSpecificMethod;
class CUlvoRWConfig;
class CUlvoROConfig;

class CUlvo_DetectorPrint : public CSDKTablePrint {
public:
    static constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorPrint";
    // The program table's column and title widths.
    static constexpr int kProgramColumnWidth = 130;
    static constexpr int kProgramTitleWidth = 260;

    // Builds the report table; false (no table) when the print is refused or
    // disabled, or something it needs is missing (reported where that is the
    // caller's fault) or a table is still there. The read-only configuration
    // is optional: without it the serial numbers are empty.
    bool PreparePrinting(CPrintInfo* pInfo) override;

    // The detector's records of the device configurations; null without a
    // configuration or for an index it does not hold.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // The station's name of the device, or the module's name when it gave none.
    virtual void GetTitle(CString& title);

private:
    CUlvoRWConfig* GetUlvoRWConfig() const;
    CUlvoROConfig* GetUlvoROConfig() const;
    void AddSettings(const CUlvoCommonDetectorMethod& c, const CUlvo_DetectorSpecificMethod& s);
    void AddProgram(const CUlvoCommonDetectorMethod& c, const CString& label, const CString& serial);
    // The label and value of the fan's own setting, by the fan mode.
    std::pair<CString, CString> FanPair(const CUlvoCommonDetectorMethod& c);
};
