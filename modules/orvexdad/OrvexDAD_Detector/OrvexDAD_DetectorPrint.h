// The method prints of the OrvexDAD detectors: a title row naming the
// printed channel and the instrument's serial number, the settings as label
// and value pairs, and a spacer row. COrvexDADMethodPrint checks what a
// print needs and makes the title; each subdevice kind fills its settings.
// Made by the module factory for the subdevice object's print; the shared
// table print runs the print cycle. Station's print thread only.
#pragma once

#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "SDKTablePrint.h"
#include "kvobase.h"

class COrvexDADCommonDetectorMethod;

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

// A kind's print: its records in the device configurations' vectors and
// the class of its specific method part.
template <class Specific, auto RWRecords, auto RORecords>
class COrvexDADKindPrint : public COrvexDADMethodPrint {
public:
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override {
        COrvexDADRWConfig* config = GetOrvexDADRWConfig();
        return config ? ChannelRecord(config->*RWRecords) : nullptr;
    }
    CSubDeviceROConfig* GetSubDeviceROConfig() override {
        COrvexDADROConfig* config = GetOrvexDADROConfig();
        return config ? ChannelRecord(config->*RORecords) : nullptr;
    }

protected:
    bool CheckSpecific(const CSpecificMethod* specific) const override {
        if (dynamic_cast<const Specific*>(specific)) return true;
        KvoAssertFailed(GetSource(), __LINE__, L"pSpecific");
        return false;
    }
};

class COrvexDAD_DetectorPrint
    : public COrvexDADKindPrint<COrvexDAD_DetectorSpecificMethod, &COrvexDADRWConfig::m_OrvexDAD_DetectorConfig,
                                &COrvexDADROConfig::m_OrvexDAD_DetectorConfig> {
public:
    static constexpr LPCTSTR kSource = L"OrvexDAD_Detector\\COrvexDAD_DetectorPrint";

protected:
    LPCTSTR GetSource() const override { return kSource; }
    UINT GetTitleId() const override;
    // The four wavelengths in the first column, those of channels the
    // configuration does not have as ": ----".
    void AddSettings(const COrvexDADCommonDetectorMethod& common, const CSpecificMethod& specific) override;
};

// Creates the channel detector's print for the module factory.
CSDKPrintOEM* CreateOrvexDAD_DetectorPrint();
