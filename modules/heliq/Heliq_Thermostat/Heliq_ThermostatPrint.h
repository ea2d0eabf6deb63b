// The method report of the Heliq thermostat: a title line, then label and
// value pairs two to a row - set temperature and tolerance in the user's
// unit, heating and leakage, key lock and brightness, the input/output
// modes (instruments from firmware 2.21 only), and the sound and log
// settings last. The thermostat's COM print makes it and hands it the
// printed method and the configurations (SetSource); the shared table print
// runs the print cycle. Station's print thread only.
#pragma once

#include <memory>

#include "SDKTablePrint.h"

class CHeliq_ThermostatMethod;
class CROConfig;

// What the report reads of the thermostat's configurations; the print's
// owner answers it from the device's configurations, tests from plain
// records. The answers are valid while the preparation lasts.
class IHeliqPrintConfigs {
public:
    virtual ~IHeliqPrintConfigs() = default;
    // The thermostat's user record (its name and the user's temperature
    // unit); null without one.
    virtual CSubDeviceRWConfig* GetThermostatRWConfig() = 0;
    // The device has a user configuration at all.
    virtual bool HasDeviceRWConfig() = 0;
    // The device's read-only configuration (firmware); null without one.
    virtual CROConfig* GetROConfig() = 0;
    // Empty without a read-only configuration.
    virtual CString GetSerialNumber() = 0;
};

class CHeliq_ThermostatPrint : public CSDKTablePrint {
public:
    static constexpr LPCTSTR kSource = L"Heliq_Thermostat\\CHeliq_ThermostatPrint";

    // The method and configurations of the next print; both are the
    // caller's and must outlive the print job.
    void SetSource(const CHeliq_ThermostatMethod* method, IHeliqPrintConfigs* configs);
    // Configurations the print owns, read when no SetSource gave any (the
    // factory's, answered from the device the station lends); the method is
    // then the one lent with the device.
    void SetConfigs(std::unique_ptr<IHeliqPrintConfigs> configs);

    // Builds the report table; false (no table) when the print is refused or
    // disabled, a configuration it needs is missing (reported: "pSC",
    // "pRW"), there is no method, or a table is still there (reported).
    bool PreparePrinting(CPrintInfo* pInfo) override;

    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override { return nullptr; }

private:
    IHeliqPrintConfigs* Configs() const;
    const CHeliq_ThermostatMethod* PrintedMethod() const;

    const CHeliq_ThermostatMethod* m_pThermostatMethod = nullptr;
    IHeliqPrintConfigs* m_pConfigs = nullptr;
    std::unique_ptr<IHeliqPrintConfigs> m_pOwnConfigs;
};
