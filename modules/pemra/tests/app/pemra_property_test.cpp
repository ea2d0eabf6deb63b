// The Pemra collector's property control hosted as the station hosts it: its
// four method pages over the collector's records in the device's
// configurations, the captions of its standard items naming the collector,
// the signal names the station defined for the collector, the old-method
// entry, and one device message (code 13) per changed field when the station
// takes an edited method.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../../../../sdk/tests/support/property_method_exchange.h"
#include "COMPemra_FRCProperty.h"
#include "PemraDevice.h"
#include "PemraFactory.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "Pemra_FRC.h"
#include "kvo/base/assert.h"
#include "pemra_app_fixture.h"

namespace {

constexpr int kPemraPropertyTabs = 2060;

class PemraPropertyControl : public PemraRegisteredModule<CPemraFactory> {
protected:
    PemraPropertyControl() : m_pPemra(dynamic_cast<CPemraDevice*>(m_pDevice)) {}

    static HRESULT give(IFRCProperty* control) {
        CPemra_FRCMethod method;
        method.SetDefault();
        return propertytest::giveMethod(control, method);
    }
    static std::vector<std::wstring> take(IFRCProperty* control) { return propertytest::takeMethodMessages(control); }

    CPemraDevice* m_pPemra;
};

TEST_F(PemraPropertyControl, BoundItShowsFourPagesOverTheCollectorsRecords) {
    ASSERT_NE(m_pPemra, nullptr);
    kvo::base::AssertCapture reports;
    frametest::Hosted<COMPemra_FRCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    EXPECT_EQ(frametest::tabTexts(host.window(), kPemraPropertyTabs),
              (std::vector<std::wstring>{L"Fraction Table", L"Tube Settings", L"Advance Settings", L"I/O Settings"}));
    EXPECT_EQ(host.control->GetSubDeviceRWConfig(), &dynamic_cast<CPemraRWConfig*>(m_pPemra->GetRWConfig())->m_Pemra_FRCConfig[0]);
    EXPECT_EQ(host.control->GetSubDeviceROConfig(), &dynamic_cast<CPemraROConfig*>(m_pPemra->GetROConfig())->m_Pemra_FRCConfig[0]);
    EXPECT_EQ(host.control->OldMethod(nullptr), S_OK);
    EXPECT_EQ(reports.count(), 0u);
}

TEST_F(PemraPropertyControl, TheStandardItemsNameTheCollector) {
    frametest::Hosted<COMPemra_FRCProperty> host;
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    CString device;
    host.control->GetDeviceCaption(device);
    ASSERT_FALSE(device.IsEmpty());
    struct {
        int role;
        std::wstring text;
    } const cases[] = {
        {1, L"Get Method from Fraction Collector"},
        {2, L"Send Method to Fraction Collector"},
        {3, L"Fraction Collector Configuration"},
        {6, std::wstring(device.GetString()) + L" - Fraction Collector"},
        {7, L"Fraction Collector Method"},
        {4, L"kept"},
        {5, L"kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        CString text(L"kept");
        host.control->GetControlText(c.role, text);
        EXPECT_EQ(std::wstring(text.GetString()), c.text);
    }
}

TEST_F(PemraPropertyControl, ThePagesListTheSignalsTheStationDefinedForTheCollector) {
    auto* collector = dynamic_cast<CPemra_FRC*>(Collector());
    ASSERT_NE(collector, nullptr);
    frametest::Hosted<COMPemra_FRCProperty> host;
    std::vector<CString> names;
    EXPECT_FALSE(host.control->GetFRCSignalNames(names)) << "unbound, the method keeps its own list";
    for (const auto& [id, name] : {std::pair{2L, L"RI"}, std::pair{0L, L"UV 254"}}) {
        CFRCInputDescriptor input;
        input.m_nID = id;
        input.m_strName = name;
        ASSERT_TRUE(collector->SetSignalInput(input));
    }
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_TRUE(host.control->GetFRCSignalNames(names));
    EXPECT_EQ(names, (std::vector<CString>{CString(L"UV 254"), CString(L"RI")}));
}

TEST_F(PemraPropertyControl, EachChangedFieldIsOneDeviceMessage) {
    ASSERT_NE(m_pPemra, nullptr);
    frametest::Hosted<COMPemra_FRCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    ASSERT_TRUE(host.control->GetSubDeviceFlag());
    CPemra_FRCMethod& method = *host.control->m_pMethod;
    method.m_dFlowRate = 2.5;
    method.m_dDeadVolume = 0.35;
    EXPECT_EQ(take(host.control), (std::vector<std::wstring>{
                                      L"Flow rate was changed from 100 to 2.5 ml/min.",
                                      L"Dead volume was changed from 0 to 0.35 ml.",
                                  }));
    EXPECT_TRUE(take(host.control).empty()) << "the same method again records nothing";
}

TEST_F(PemraPropertyControl, UnboundItRecordsNothing) {
    frametest::Hosted<COMPemra_FRCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    host.control->m_pMethod->m_dDeadVolume = 0.35;
    EXPECT_TRUE(take(host.control).empty());
}

}  // namespace
