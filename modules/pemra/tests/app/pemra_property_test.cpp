// The Pemra collector's property control hosted as the station hosts it: its
// four method pages over the collector's records in the device's
// configurations, the captions of its standard items naming the collector,
// the signal names the station defined for the collector, the old-method
// entry, and one device message (code 13) per changed field when the station
// takes an edited method.
#include <algorithm>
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

// Identifier of the tab control inside the property window, used to read the page captions.
constexpr int kPemraPropertyTabs = 2060;

// Uses the module's real factory, so the control meets the real device, collector and
// configuration classes and not recorders.
class PemraPropertyControl : public PemraRegisteredModule<CPemraFactory> {
protected:
    PemraPropertyControl() : m_pPemra(dynamic_cast<CPemraDevice*>(m_pDevice)) {}

    // Hands the control a method at its defaults. The messages expected later start from these
    // values, such as a flow rate of 100 and a dead volume of 0.
    static HRESULT give(IFRCProperty* control) {
        CPemra_FRCMethod method;
        method.SetDefault();
        return propertytest::giveMethod(control, method);
    }
    // Takes the method back from the control and returns the texts of the device messages that
    // this produced, one for each entry.
    static std::vector<std::wstring> take(IFRCProperty* control) { return propertytest::takeMethodMessages(control); }

    CPemraDevice* m_pPemra;
};

TEST_F(PemraPropertyControl, BoundItShowsFourPagesOverTheCollectorsRecords) {
    ASSERT_NE(m_pPemra, nullptr);
    // Opened before the control exists, so the zero at the end covers its creation, binding and
    // method load.
    kvo::base::AssertCapture reports;
    frametest::Hosted<COMPemra_FRCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    EXPECT_EQ(frametest::tabTexts(host.window(), kPemraPropertyTabs),
              (std::vector<std::wstring>{L"Fraction Table", L"Tube Settings", L"Advance Settings", L"I/O Settings"}));
    // Addresses are compared, not contents: the control works on the records inside the device's
    // configurations, so an edit through it reaches the device directly. Index 0 is the channel
    // given to put_Device.
    EXPECT_EQ(host.control->GetSubDeviceRWConfig(), &dynamic_cast<CPemraRWConfig*>(m_pPemra->GetRWConfig())->m_Pemra_FRCConfig[0]);
    EXPECT_EQ(host.control->GetSubDeviceROConfig(), &dynamic_cast<CPemraROConfig*>(m_pPemra->GetROConfig())->m_Pemra_FRCConfig[0]);
    EXPECT_EQ(host.control->OldMethod(nullptr), S_OK);
    EXPECT_EQ(reports.count(), 0u);
}

TEST_F(PemraPropertyControl, TheStandardItemsNameTheCollector) {
    frametest::Hosted<COMPemra_FRCProperty> host;
    // The control is bound but never activated here, so the captions must be available without a
    // window.
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    CString device;
    host.control->GetDeviceCaption(device);
    // An empty caption would let the row for role 6 pass with nothing in front of the dash.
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
        // Filled beforehand so that an untouched text can be told from a replaced one: roles 4 and
        // 5 must leave it as it is.
        CString text(L"kept");
        host.control->GetControlText(c.role, text);
        EXPECT_EQ(std::wstring(text.GetString()), c.text);
    }
}

// The buttons under the pages show their captions whole, though the
// collector's kind name is longer than the template's buttons were laid out
// for ("Get Method from Fraction Collector"); the row's items stay apart.
TEST_F(PemraPropertyControl, TheButtonsShowTheirCaptionsWhole) {
    frametest::Hosted<COMPemra_FRCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    HWND window = host.window();
    std::vector<RECT> row;
    for (int id : {211, 212, 214, 210}) {
        HWND item = ::GetDlgItem(window, id);
        // An absent or hidden item is passed over without failing; the size check after the loop
        // makes sure that enough items were really measured.
        if (!item || !::IsWindowVisible(item)) continue;
        RECT place{};
        ::GetWindowRect(item, &place);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        row.push_back(place);
        // The status item counts for the spacing check, but its text is not measured.
        if (id == 210) continue;
        wchar_t caption[256] = {};
        const int length = ::GetWindowTextW(item, caption, 256);
        HDC dc = ::GetDC(item);
        // The item's own font has to be selected first, otherwise the text would be measured in
        // the device context's default font. DT_CALCRECT then computes the rectangle without
        // drawing; a button 120 pixels wide may hold a caption of at most 116.
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(item, WM_GETFONT, 0, 0)));
        RECT text{};
        ::DrawTextW(dc, caption, length, &text, DT_CALCRECT | DT_SINGLELINE);
        ::SelectObject(dc, old);
        ::ReleaseDC(item, dc);
        // Inside the raised edge, two pixels each side.
        EXPECT_LE(text.right - text.left, place.right - place.left - 4) << std::wstring(caption, length);
    }
    ASSERT_GE(row.size(), 3u) << "the load and configuration buttons and the status";
    // The identifiers are not assumed to follow the screen order. Once sorted by left edge,
    // comparing neighbours is enough to find an overlap, and the strict comparison also refuses
    // items that touch.
    std::sort(row.begin(), row.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
    for (std::size_t i = 1; i < row.size(); ++i) EXPECT_LT(row[i - 1].right, row[i].left) << i;
}

TEST_F(PemraPropertyControl, ThePagesListTheSignalsTheStationDefinedForTheCollector) {
    auto* collector = dynamic_cast<CPemra_FRC*>(Collector());
    ASSERT_NE(collector, nullptr);
    frametest::Hosted<COMPemra_FRCProperty> host;
    std::vector<CString> names;
    EXPECT_FALSE(host.control->GetFRCSignalNames(names)) << "unbound, the method keeps its own list";
    // Defined with identifier 2 before 0, while the expected list has UV 254 first: the names come
    // back in order of identifier, not of definition.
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
    // A reference to the control's own method, so the assignments below act as edits made on its
    // pages.
    CPemra_FRCMethod& method = *host.control->m_pMethod;
    method.m_dFlowRate = 2.5;
    method.m_dDeadVolume = 0.35;
    // Only the two edited fields may appear, flow rate first; a message for an unchanged field
    // would break the exact comparison.
    EXPECT_EQ(take(host.control), (std::vector<std::wstring>{
                                      L"Flow rate was changed from 100 to 2.5 ml/min.",
                                      L"Dead volume was changed from 0 to 0.35 ml.",
                                  }));
    // The first take makes the edited values the new starting point, so a second take finds no
    // difference.
    EXPECT_TRUE(take(host.control).empty()) << "the same method again records nothing";
}

TEST_F(PemraPropertyControl, UnboundItRecordsNothing) {
    frametest::Hosted<COMPemra_FRCProperty> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(give(host.control), S_OK);
    // The same dead volume edit gives a message in the bound test, so the empty result here comes
    // from the missing put_Device call.
    host.control->m_pMethod->m_dDeadVolume = 0.35;
    EXPECT_TRUE(take(host.control).empty());
}

}  // namespace
