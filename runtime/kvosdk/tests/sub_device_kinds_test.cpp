// The fraction collector's collection, rows, events and input descriptors;
// the thermostat's set point; the auxiliary channel's samples and signal
// notices; the channel and spectral detector bases.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/kinds_fixture.h"

using namespace kvo::sdk::test;

namespace {

// Member order matters: the scope is built from the module's state, so the module is constructed
// before it and destroyed after it. A channel counts as active once a test has handed it the
// events recorder through SetEvents.
class SubDeviceKinds : public ::testing::Test {
protected:
    SubDeviceKinds() : module(1), scope(&module.state) {}

    KindsModule module;
    AFX_MAINTAIN_STATE2 scope;
    RecordingEvents events;
};

// Runs two fractions, one with nothing but a vial and one with a name and a flow. Vial, name and
// flow are set before StartCollecting, and each finished fraction leaves one result row.
TEST_F(SubDeviceKinds, CollectingOpensAndClosesNumberedFractions) {
    TestFRC* frc = module.frc();
    ASSERT_NE(frc, nullptr);
    EXPECT_EQ(frc->GetKind(), CSubDevice::KIND_FRC);
    EXPECT_FALSE(frc->StopCollecting());  // nothing open
    EXPECT_EQ(frc->GetResultRowCount(), 0);

    frc->SetVial(7);
    ASSERT_TRUE(frc->StartCollecting());
    EXPECT_TRUE(frc->IsCollecting());
    // A refused start uses up no number: the next fraction is still number 2.
    EXPECT_FALSE(frc->StartCollecting());  // already open
    EXPECT_EQ(frc->GetFractionNumber(), 1);
    ASSERT_TRUE(frc->StopCollecting());
    EXPECT_FALSE(frc->IsCollecting());

    frc->SetVial(8);
    frc->SetFractionName(L"Peak 2");
    frc->m_dFlow = 2.0;
    ASSERT_TRUE(frc->StartCollecting());
    ASSERT_TRUE(frc->StopCollecting());

    const auto rows = frc->GetResultRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].m_nNumber, 1);
    EXPECT_EQ(rows[0].m_nVial, 7);
    EXPECT_EQ(rows[0].m_strName, CString(L"Fraction 1"));
    EXPECT_DOUBLE_EQ(rows[0].m_dVolume, 0.0);  // no flow known
    EXPECT_EQ(rows[1].m_nNumber, 2);
    EXPECT_EQ(rows[1].m_nVial, 8);
    EXPECT_EQ(rows[1].m_strName, CString(L"Peak 2"));
    // Equality is allowed because start and stop may fall on the same clock reading.
    EXPECT_LE(rows[1].m_dStart, rows[1].m_dStop);
    // The volume is the flow times the time the fraction was open, so without a flow, as in the
    // first row, it is 0.
    EXPECT_DOUBLE_EQ(rows[1].m_dVolume, 2.0 * (rows[1].m_dStop - rows[1].m_dStart));

    CFRCResultTableRow row;
    // Rows are addressed from zero, so index 1 is fraction number 2, and 2 and -1 lie outside.
    EXPECT_TRUE(frc->GetResultRow(1, row));
    EXPECT_EQ(row.m_nVial, 8);
    EXPECT_FALSE(frc->GetResultRow(2, row));
    EXPECT_FALSE(frc->GetResultRow(-1, row));
    frc->RemoveAllResultRows();
    EXPECT_EQ(frc->GetResultRowCount(), 0);
}

TEST_F(SubDeviceKinds, FractionIsTheFirstEventTypeAndNamesTheCollectionEvents) {
    TestFRC* frc = module.frc();
    frc->SetEvents(&events);
    frc->SetCookie(9);
    ASSERT_TRUE(frc->PrepareEvents());
    // Preparing leaves the collection type unset. It is learned only when the station asks for the
    // event's description, and becomes the index of that request.
    EXPECT_EQ(frc->GetCollectEventType(), -1);
    EXPECT_EQ(frc->GetEventCount(), CFRCSubDevice::kBaseEventCount);
    CString name, description;
    ASSERT_TRUE(frc->GetEventInfo(0, name, description));
    EXPECT_EQ(name, CString(L"Fraction"));
    EXPECT_EQ(frc->GetCollectEventType(), 0);
    EXPECT_FALSE(frc->GetEventInfo(1, name, description));  // the module's own

    // A fraction has to be open for the event to carry a running number, here 1.
    ASSERT_TRUE(frc->StartCollecting());
    frc->FireCollectionEvent(0, 1.5, L"start", 0x201, 0x123456);
    const auto calls = events.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "event");
    EXPECT_EQ(calls[0].a, 0);  // the collection type
    EXPECT_EQ(calls[0].c, 1);  // the running fraction number
    EXPECT_EQ(calls[0].cookie, 9);
    EXPECT_EQ(calls[0].text, L"start");

    frc->SetFRCResultTable(4);
    // Preparing the tables forgets the table number given before: 4 goes back to -1.
    EXPECT_TRUE(frc->PrepareTables());
    EXPECT_EQ(frc->GetFRCResultTable(), -1);
}

TEST_F(SubDeviceKinds, InputDescriptorsAreKeptPerMapAndStationId) {
    TestFRC* frc = module.frc();
    CFRCInputDescriptor d;
    d.m_nID = 12;
    d.m_strName = L"UV";
    d.m_dValue[2] = 0.5;
    EXPECT_TRUE(frc->SetInputDescriptor(CFRCSubDevice::INPUTS_SIGNAL, d));
    // INPUT_MAPS is not a map that can hold a descriptor, so the call is refused.
    EXPECT_FALSE(frc->SetInputDescriptor(CFRCSubDevice::INPUT_MAPS, d));
    CFRCInputDescriptor found;
    ASSERT_TRUE(frc->FindInputDescriptor(CFRCSubDevice::INPUTS_SIGNAL, 12, found));
    EXPECT_EQ(found.m_strName, CString(L"UV"));
    EXPECT_DOUBLE_EQ(found.m_dValue[2], 0.5);
    // The same id in another map is a different entry.
    EXPECT_FALSE(frc->FindInputDescriptor(CFRCSubDevice::INPUTS_DIGITAL, 12, found));
    frc->RemoveInputDescriptors(CFRCSubDevice::INPUTS_SIGNAL);
    EXPECT_FALSE(frc->FindInputDescriptor(CFRCSubDevice::INPUTS_SIGNAL, 12, found));
}

TEST_F(SubDeviceKinds, FractionProtocolChecksAnswerWhetherTheChannelIsActive) {
    TestFRC* frc = module.frc();
    auto* protocol = dynamic_cast<CFRCProtocol*>(frc->GetProtocol());
    ASSERT_NE(protocol, nullptr);
    EXPECT_FALSE(protocol->CheckReady());
    EXPECT_EQ(protocol->PollStatus(true), 1);
    // The only change between the two halves, so it is what turns the checks to true and the
    // status from 1 to 2.
    frc->SetEvents(&events);
    EXPECT_TRUE(protocol->CheckAvailable(0));
    EXPECT_TRUE(protocol->CheckConnected());
    EXPECT_EQ(protocol->PollStatus(true), 2);
}

TEST_F(SubDeviceKinds, ThermostatKeepsAFiniteSetPoint) {
    TestThermostat* t = module.thermostat();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetKind(), CSubDevice::KIND_THERMOSTAT);
    EXPECT_TRUE(t->SetTemperature(40.5));
    // A refused value leaves the earlier set point in force.
    EXPECT_FALSE(t->SetTemperature(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_DOUBLE_EQ(t->GetTemperature(), 40.5);
    EXPECT_NE(dynamic_cast<IThermostatProtocol*>(t->GetProtocol()), nullptr);
    CString type;
    t->GetType(type);
    EXPECT_EQ(type, CString(L"Thermostat"));
}

// A thermostat state as the framework's offers it to the runtime.
class KindsThermostatState : public FakeState, public IThermostatStateValues {
public:
    bool IsTemperatureValid() override { return m_bValid; }
    double GetTemperature() override { return m_dKelvin; }
    void SetBusy(bool) override {}
    bool IsReady() override { return m_bReady; }
    // Kept apart from m_dKelvin, so a test can offer a temperature that does not count as
    // measured.
    bool m_bValid = false;
    bool m_bReady = false;
    double m_dKelvin = 0.0;
};

TEST_F(SubDeviceKinds, ThermostatGivesTheColumnTemperatureOnlyWhenMeasured) {
    TestThermostat* t = module.thermostat();
    ASSERT_NE(t, nullptr);
    // The channel belongs to the module and outlives the local states, so its own state is
    // remembered here and put back at the end.
    IState* own = t->m_pState;
    double kelvin = -1.0;
    FakeState plain;
    t->m_pState = &plain;  // a state without the view
    EXPECT_FALSE(t->GetColumnTemperature(&kelvin));
    KindsThermostatState state;
    state.m_dKelvin = 298.15;
    t->m_pState = &state;
    EXPECT_FALSE(t->GetColumnTemperature(&kelvin));  // not measured yet
    // A refused request leaves the caller's value untouched.
    EXPECT_DOUBLE_EQ(kelvin, -1.0);
    state.m_bValid = true;
    EXPECT_TRUE(t->GetColumnTemperature(&kelvin));
    EXPECT_DOUBLE_EQ(kelvin, 298.15);
    t->m_pState = own;
}

// The station records the column through two signals: each status read
// adds a temperature in degrees Celsius (when measured) and the ready flag,
// and only while the station has the signals open.
TEST_F(SubDeviceKinds, ThermostatRecordsEachStatusReadAsTemperatureAndReadiness) {
    TestThermostat* t = module.thermostat();
    ASSERT_NE(t, nullptr);
    IState* own = t->m_pState;
    KindsThermostatState state;
    t->m_pState = &state;
    t->SetEvents(&events);
    ASSERT_EQ(t->GetSignalCount(), 2);
    state.m_bValid = true;
    state.m_dKelvin = 313.15;
    t->RecordStatus();  // nothing open: nothing kept
    long ids[2] = {-1, -1};
    // Asking for a signal's description is what opens it: the read before this loop is dropped,
    // the ones after it are kept. The ids returned here, not the indexes, are what GetSignalData
    // takes.
    for (long index = 0; index < 2; ++index) {
        long type = -1;
        CString name, units;
        bool scalable = true;
        double coef = 0.0;
        ASSERT_TRUE(t->GetSignalInfo(index, &ids[index], type, name, units, scalable, &coef));
        EXPECT_EQ(name, CString(index == 0 ? L"Temperature" : L"Ready"));
        EXPECT_EQ(units, CString(index == 0 ? L"\u00B0C" : L""));
        EXPECT_FALSE(scalable);
    }
    long bad = 0, type = 0;
    CString name, units;
    bool scalable = false;
    EXPECT_FALSE(t->GetSignalInfo(2, &bad, type, name, units, scalable, nullptr));

    // Three reads follow: 313.15 K not ready, 314.0 K ready, and no valid temperature but still
    // ready. The temperature signal therefore gets two values and the ready signal three: 0, 1, 1.
    t->RecordStatus();
    state.m_bReady = true;
    state.m_dKelvin = 314.0;
    t->RecordStatus();
    state.m_bValid = false;  // a run being prepared: the temperature is not known
    t->RecordStatus();

    double times[8] = {}, values[8] = {};
    // Goes in as the room in the arrays and comes back as the number delivered, so it is set again
    // before each call.
    long count = 8;
    ASSERT_TRUE(t->GetSignalData(ids[0], &count, times, values));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(values[0], 40.0) << "as measured, without the bits of the round trip through kelvin";
    // An exact comparison: in doubles 314.0 - 273.15 comes out slightly above 40.85, so the value
    // has to be rounded before it is stored.
    EXPECT_EQ(values[1], 40.85);
    EXPECT_GE(times[0], 0.0) << "minutes since the signals opened, outside any run too";
    EXPECT_LE(times[0], times[1]);
    count = 8;
    ASSERT_TRUE(t->GetSignalData(ids[1], &count, times, values));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{0.0, 1.0, 1.0}));
    count = 8;
    EXPECT_FALSE(t->GetSignalData(5, &count, times, values));
    EXPECT_EQ(count, 0);
    // The read before the signals were opened gives no notice. The third read gives one although
    // it added only the ready flag.
    EXPECT_EQ(events.calls().size(), 3u) << "one notice a status read";

    EXPECT_TRUE(t->PrepareSignals());  // closed again: reads are no longer kept
    t->RecordStatus();
    count = 8;
    // The id still answers after the signals are closed, but with no values, since preparing
    // dropped the recorded ones too.
    ASSERT_TRUE(t->GetSignalData(ids[1], &count, times, values));
    EXPECT_EQ(count, 0);
    t->SetEvents(nullptr);
    t->m_pState = own;
}

TEST_F(SubDeviceKinds, AuxiliarySamplesReachTheStationOncePerSampleWhileASignalIsOpen) {
    TestAux* aux = module.aux();
    ASSERT_NE(aux, nullptr);
    aux->SetEvents(&events);
    // The notice is withheld but the sample is kept: it is the first value delivered below.
    aux->AddSample(0.1, 10.0);  // no signal open: no notice
    EXPECT_TRUE(events.calls().empty());
    EXPECT_TRUE(aux->PrepareSignals());
    // Setting the id opens the signal, and it has to follow PrepareSignals, which starts from none
    // open.
    aux->SetSignalID(3);
    aux->AddSample(0.2, 20.0);
    aux->FireAuxiliarySignal(3, 5);
    const auto calls = events.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "signal");
    EXPECT_EQ(calls[0].a, 3);
    // The second number is how many samples the notice speaks of: 1 for AddSample, and the 5 given
    // to FireAuxiliarySignal by hand.
    EXPECT_EQ(calls[0].b, 1);
    EXPECT_EQ(calls[1].b, 5);

    double times[4] = {}, values[4] = {};
    long count = 4;
    EXPECT_FALSE(aux->GetSignalData(2, &count, times, values));  // another signal
    EXPECT_EQ(count, 0);
    // Room for one sample takes only the oldest and removes it, so the next call delivers the one
    // at 0.2 and the channel is left empty.
    count = 1;
    ASSERT_TRUE(aux->GetSignalData(3, &count, times, values));
    EXPECT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(values[0], 10.0);
    count = 4;
    ASSERT_TRUE(aux->GetSignalData(3, &count, times, values));
    EXPECT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(times[0], 0.2);
    EXPECT_EQ(aux->GetSampleCount(), 0);
    EXPECT_FALSE(aux->GetSignalData(3, nullptr, times, values));
}

TEST_F(SubDeviceKinds, ChannelDetectorTakesDataOnlyWhileActive) {
    TestDetector* d = module.detector();
    ASSERT_NE(d, nullptr);
    const double v[2] = {1.5, 2.5};
    EXPECT_FALSE(d->AddData(1, v, 1));
    d->SetEvents(&events);
    EXPECT_TRUE(d->AddData(2, v, 1));
    EXPECT_FALSE(d->AddData(0, v, 1));
    EXPECT_FALSE(d->AddData(1, nullptr, 1));
    // Only the accepted call counts: the refused ones, before activation, with no values and with
    // a null pointer, left nothing behind.
    EXPECT_EQ(d->GetDataBuffer()->GetValueCount(), 2);

    // The spectral base answers its kind and Z unit.
    struct Pda : CPDADetectorSubDevice {
        const GUID* GetCLSID() const override { return &CLSID_KindsDetector; }
    } spectral;
    CPDADetectorSubDevice* pda = &spectral;
    EXPECT_EQ(pda->GetKind(), CSubDevice::KIND_PDA);
    CString unit, axis;
    bool scalable = true;
    double coef = 0;
    EXPECT_TRUE(pda->GetBaseUnitZ(unit, axis, scalable, coef));
    EXPECT_EQ(unit, CString(L"nm"));
    EXPECT_FALSE(pda->WriteData(3, v));  // not bound to a device: no buffer, not active
}

}  // namespace
