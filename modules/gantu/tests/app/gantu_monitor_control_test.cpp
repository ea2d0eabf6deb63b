// The Gantu pump's monitor control as the station connects it: it binds to
// a channel of the Gantu channel kind on a registered device and to nothing
// else (a refusal is reported), and a bound control reports the channel's
// state as the Gantu state words it.
#include <string>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "COMGantu_LCMonitor.h"
#include "GantuClassIds.h"
#include "GantuFactory.h"
#include "Gantu_LCState.h"
#include "kvo/base/assert.h"

namespace {

class GantuMonitorControl : public RegisteredModuleFixture<CGantuFactory, &GANTU_CLSID_LC> {
protected:
    GantuMonitorControl() : RegisteredModuleFixture(L"GantuMonitorTest") {
        CComObject<COMGantu_LCMonitor>* object = nullptr;
        if (CComObject<COMGantu_LCMonitor>::CreateInstance(&object) == S_OK)
            object->QueryInterface(IID_IMonitor, reinterpret_cast<void**>(&m_pMonitor));
    }
    ~GantuMonitorControl() override {
        if (m_pMonitor) m_pMonitor->Release();
    }
    std::wstring StateComment(SHORT& ready, SHORT& error) {
        SHORT run = 0, p1 = 0, p2 = 0;
        BSTR comment = nullptr;
        EXPECT_EQ(m_pMonitor->GetCurrentState(&ready, &run, &error, &p1, &p2, &comment), S_OK);
        std::wstring text = comment ? comment : L"<null>";
        SysFreeString(comment);
        return text;
    }

    IMonitor* m_pMonitor = nullptr;
};

TEST_F(GantuMonitorControl, ConnectsOnlyToAGantuChannelOfARegisteredDevice) {
    ASSERT_NE(m_pMonitor, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    const struct {
        LONG dev, channel;
        HRESULT result;
    } cases[] = {{1, 0, S_OK}, {1, 3, S_OK}, {1, 4, E_INVALIDARG}, {7, 0, E_INVALIDARG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dev << "/" << c.channel);
        kvo::base::AssertCapture reports;
        EXPECT_EQ(m_pMonitor->ConnectDevice(c.dev, c.channel), c.result);
        // A refused binding is reported as such.
        bool refusalReported = false;
        for (const auto& r : reports.reports()) refusalReported = refusalReported || r.expression == L"false";
        EXPECT_EQ(refusalReported, c.result != S_OK);
    }
}

TEST_F(GantuMonitorControl, ABoundControlReportsTheChannelsState) {
    ASSERT_NE(m_pMonitor, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    CSubDevice* channel = m_pDevice->GetSubDevice(0, GANTU_CLSID_LC);
    ASSERT_NE(channel, nullptr);
    auto* state = dynamic_cast<CGantu_LCState*>(channel->GetState());
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(m_pMonitor->ConnectDevice(1, 0), S_OK);
    CString text;
    state->GetStateText(text);
    EXPECT_FALSE(text.IsEmpty());
    SHORT ready = -1, error = -1;
    EXPECT_EQ(StateComment(ready, error), std::wstring((GetMonitorCommentPrefix() + text).GetString()));
}

}  // namespace
