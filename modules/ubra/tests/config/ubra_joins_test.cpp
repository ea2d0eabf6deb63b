// Where the Ubra device's side meets the pump method's: the configurations
// answer the method's views (model index and serial number, the pump
// records), the pump subdevice's check runs against the identified model,
// and the factory makes the pump method and its print.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KeyNode.h"
#include "Ubra_LC/Ubra_LCMethod.h"
#include "Ubra_LC/Ubra_LCPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "ubra_device_module.h"

namespace {

using ubra_test::UbraDeviceModule;

TEST(UbraConfigViewsTest, ReadOnlyConfigurationNamesItsModelAndSerial) {
    CUbraROConfig ro;
    ro.SetModelText(L"UBRA400");
    ro.SetSerialNumber(L"S-9");
    const IUbraROMethodSource& source = ro;
    EXPECT_EQ(source.GetUbraModelIndex(), 7);
    EXPECT_EQ(std::wstring(source.GetUbraSerialNumber().GetString()), L"S-9");
    UbraMethodLimits limits;
    ASSERT_TRUE(GetUbraMethodLimits(&ro, limits));
    EXPECT_DOUBLE_EQ(limits.maxFlow, 400.0);
    EXPECT_DOUBLE_EQ(limits.maxPressure, 5.0);
    EXPECT_EQ(std::wstring(limits.modelName.GetString()), L"Ubra 400");
}

TEST(UbraConfigViewsTest, UserConfigurationGivesOnlyTheRecordsItHolds) {
    CUbraRWConfig rw;
    IUbraLCRecords& records = rw;
    EXPECT_EQ(records.GetUbraLCRecord(0), &rw.m_Ubra_LCConfig[0]);
    EXPECT_EQ(records.GetUbraLCRecord(1), nullptr);
    EXPECT_EQ(records.GetUbraLCRecord(-1), nullptr);
}

class UbraJoinTest : public ::testing::Test {
protected:
    UbraJoinTest() : m_Scope(AfxGetStaticModuleState()) { m.Build(L"UBRA400"); }

    // The module's own method, as the station's factory makes it.
    std::unique_ptr<CUbra_LCMethod> NewMethod() {
        return std::unique_ptr<CUbra_LCMethod>(
            dynamic_cast<CUbra_LCMethod*>(m_Factory.CreatePoolMethod(UBRA_CLSID_LC, nullptr)));
    }
    long Check(CMethod* method, CString& messages) {
        CString errors;
        messages.Empty();
        return m.Pump()->CheckMethod(1, method, MethodCheckData{}, errors, messages);
    }

    UbraDeviceModule m;
    AFX_MAINTAIN_STATE2 m_Scope;
    CUbraFactory m_Factory;
};

TEST_F(UbraJoinTest, PumpChecksTheMethodAgainstTheIdentifiedModel) {
    auto method = NewMethod();
    ASSERT_NE(method, nullptr);
    CString messages;
    // The 400 ml/min head holds 5 MPa: its limit passes, a higher one fails.
    method->GetUbraSpecific()->SetPressureLimits(0.0, 5.0, CPressure::pu_MPa);
    EXPECT_EQ(Check(method.get(), messages), 1);
    EXPECT_TRUE(messages.IsEmpty()) << messages.GetString();
    method->GetUbraSpecific()->SetPressureLimits(0.0, 5.5, CPressure::pu_MPa);
    EXPECT_EQ(Check(method.get(), messages), 0);
    EXPECT_EQ(std::wstring(messages.GetString()),
              L"Max pressure limit in method is 5.500 but should be between 0.000 and 5.000 MPa for Ubra 400.");

    // As an auxiliary pump the initial flow is held to the model's 400 ml/min.
    m.RW()->m_Ubra_LCConfig[0].m_byAuxiliaryPump = 1;
    UBRA_AUX_METHOD_FIELDS aux = method->GetUbraSpecific()->GetUbraAuxFields();
    aux.AuxInitFlow = 400.5;
    method->GetUbraSpecific()->SetUbraAuxFields(aux);
    EXPECT_EQ(Check(method.get(), messages), 0);
    EXPECT_NE(std::wstring(messages.GetString()).find(L"Auxiliary pump initial Flow is 400.500"), std::wstring::npos)
        << messages.GetString();
}

// The pump's one channel delivers solvent A alone: shares that do not add
// up to 100 % (a step that idles at 0 %A, thirds rounded to a tenth) are no
// fault of a stored method; a share outside 0..100 % still is.
TEST_F(UbraJoinTest, SharesOfTheStoredTableNeedNotAddUpForTheOneSolvent) {
    const struct {
        const char* name;
        double a, b, c, d;
        std::wstring message;
    } cases[] = {
        {"idle step", 0.0, 0.0, 0.0, 0.0, L""},
        {"thirds", 33.3, 33.3, 33.3, 0.0, L""},
        {"shares adding up to 90", 50.0, 40.0, 0.0, 0.0, L""},
        {"share above 100", 150.0, 0.0, 0.0, 0.0, L"Gradient Row0: %A is 150 but should be between 0 and 100 %."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto saved = NewMethod();
        ASSERT_NE(saved, nullptr);
        // Within the 400 ml/min head's pressure, so that the table alone decides.
        saved->GetUbraSpecific()->SetPressureLimits(0.0, 5.0, CPressure::pu_MPa);
        CKeyNode node(L"Method");
        CKeyNode* part = node.AddChild(kvo::sdk::lc::kSpecificMethodChild);
        ASSERT_TRUE(saved->Save(part));
        CKeyNode* row = part->FindChild(CPumpGradient::kKeyName)->FindChild(L"Row0");
        ASSERT_NE(row, nullptr);
        row->SetValue(L"A", c.a);
        row->SetValue(L"B", c.b);
        row->SetValue(L"C", c.c);
        row->SetValue(L"D", c.d);
        auto method = NewMethod();
        method->Load(&node);
        CString messages;
        EXPECT_EQ(Check(method.get(), messages), c.message.empty() ? 1 : 0);
        EXPECT_EQ(std::wstring(messages.GetString()), c.message);
    }
}

TEST_F(UbraJoinTest, AuxiliaryPumpStartsAtTheInitialFlowOfTheModulesMethod) {
    auto method = NewMethod();
    ASSERT_NE(method, nullptr);
    EXPECT_NE(GetUbraMethodFields(method.get()), nullptr) << "the pump part offers the fields view";
    UBRA_AUX_METHOD_FIELDS aux = method->GetUbraSpecific()->GetUbraAuxFields();
    aux.AuxInitFlow = 12.5;
    method->GetUbraSpecific()->SetUbraAuxFields(aux);
    m.RW()->m_Ubra_LCConfig[0].m_byAuxiliaryPump = 1;
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    EXPECT_TRUE(m.Pump()->ActivateMethod(method.get(), false));
    EXPECT_DOUBLE_EQ(m.Pump()->GetAuxiliaryPumpFlow(), 12.5);
}

TEST_F(UbraJoinTest, CheckOfAnotherKindsMethodIsReported) {
    ubra_test::UbraTestMethod other;
    kvo::base::AssertCapture capture;
    CString messages;
    EXPECT_EQ(Check(&other, messages), 0);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"p");
}

TEST_F(UbraJoinTest, FactoryMakesThePumpMethodAndPrintForThePumpOnly) {
    const GUID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    auto method = NewMethod();
    ASSERT_NE(method, nullptr);
    UBRA_AUX_METHOD_FIELDS aux = method->GetUbraSpecific()->GetUbraAuxFields();
    aux.AuxInitFlow = 3.5;
    method->GetUbraSpecific()->SetUbraAuxFields(aux);
    CKeyNode node;
    ASSERT_TRUE(method->Save(node.AddChild(kvo::sdk::lc::kSpecificMethodChild)));
    std::unique_ptr<CBasePoolMethod> loaded(m_Factory.CreatePoolMethod(UBRA_CLSID_LC, &node));
    auto* ubra = dynamic_cast<CUbra_LCMethod*>(loaded.get());
    ASSERT_NE(ubra, nullptr);
    EXPECT_DOUBLE_EQ(ubra->GetUbraSpecific()->GetUbraAuxFields().AuxInitFlow, 3.5);
    EXPECT_EQ(m_Factory.CreatePoolMethod(other, nullptr), nullptr);

    std::unique_ptr<CSDKPrint> print(m_Factory.CreatePrint(nullptr, UBRA_CLSID_LC, 0));
    EXPECT_NE(dynamic_cast<CUbra_LCPrint*>(print.get()), nullptr);
    EXPECT_EQ(m_Factory.CreatePrint(nullptr, other, 0), nullptr);
}

}  // namespace
