// The method prints of the OrvexDAD detectors: a title row naming the
// printed channel and the instrument's serial number, the settings as label
// and value pairs, and a spacer row. COrvexDADMethodPrint checks what a
// print needs and makes the title; each subdevice kind fills its settings.
// Made by the module factory for the subdevice object's print; the shared
// table print runs the print cycle. Station's print thread only.
#pragma once

#include "SDKTablePrint.h"

class COrvexDADCommonDetectorMethod;
class COrvexDADRWConfig;
class COrvexDADROConfig;
class CSpecificMethod;

class COrvexDADMethodPrint : public CSDKTablePrint {
public:
    // Builds the table; false (no table) when the print is refused or
    // disabled, something it needs is missing (reported) or a table is
    // still there. Without a read-only configuration the serial is empty.
    bool PreparePrinting(CPrintInfo* pInfo) override;

protected:
    COrvexDADRWConfig* GetOrvexDADRWConfig() const;
    COrvexDADROConfig* GetOrvexDADROConfig() const;

    virtual LPCTSTR GetSource() const = 0;
    virtual UINT GetTitleId() const = 0;
    // False (reported) when the specific part is not the kind's.
    virtual bool CheckSpecific(const CSpecificMethod* specific) const = 0;
    virtual void AddSettings(const COrvexDADCommonDetectorMethod& common, const CSpecificMethod& specific) = 0;
};

class COrvexDAD_DetectorPrint : public COrvexDADMethodPrint {
public:
    static constexpr LPCTSTR kSource = L"OrvexDAD_Detector\\COrvexDAD_DetectorPrint";

    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

protected:
    LPCTSTR GetSource() const override { return kSource; }
    UINT GetTitleId() const override;
    bool CheckSpecific(const CSpecificMethod* specific) const override;
    // The four wavelengths in the first column, those of channels the
    // configuration does not have as ": ----".
    void AddSettings(const COrvexDADCommonDetectorMethod& common, const CSpecificMethod& specific) override;
};

// Creates the channel detector's print for the module factory.
CSDKPrintOEM* CreateOrvexDAD_DetectorPrint();
