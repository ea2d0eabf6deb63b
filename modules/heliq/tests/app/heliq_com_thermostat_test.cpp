// The Heliq thermostat object as the station drives it over the module's
// own device, registered in the runtime as the station's AddDev leaves it,
// whose pipe leads to a scripted thermostat: the connection test identifies
// the thermostat, a method set through the object is what the thermostat
// gets and what the object gives back, and the thermostat's events and
// errors reach the station's sinks through the object's two connection
// points.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/recording_sinks.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "COMHeliq_Thermostat.h"
#include "HeliqClassIds.h"
#include "HeliqFactory.h"
#include "HeliqROConfig.h"
#include "Heliq_Thermostat/Heliq_Thermostat.h"
#include "Heliq_Thermostat/Heliq_ThermostatProtocol.h"
#include "KeyNode.h"
#include "Pipe.h"
#include "sync_frame_peer.h"

namespace {

using HeliqComBytes = std::vector<BYTE>;
using HeliqComCodes = std::vector<unsigned short>;

// The module's factory with a scripted thermostat behind every pipe.
class HeliqComScriptedFactory : public CHeliqFactory {
public:
    // Both configurations are ignored, so the interface set for the device makes no difference
    // here. Each pipe is given the address of the same m_Peer, so the scripted replies and the
    // recorded requests carry over if a pipe is closed and a new one is created.
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override {
        return new sync_frame_ref::ScriptedPeerPipe<CPipe>(&m_Peer);
    }
    // Holds replies by command code and, in seen, the requests in the order they were sent. The
    // pipes keep a pointer to it, so it must outlive them.
    sync_frame_ref::ScriptedPeer m_Peer;
};

class HeliqComThermostatTest : public RegisteredModuleFixture<HeliqComScriptedFactory, &HELIQ_CLSID_THERMOSTAT> {
protected:
    // Nothing can be asserted in a constructor, so a step that fails leaves m_pThermostat null and
    // each test checks it first. CreateInstance hands back an object with a reference count of
    // zero; QueryInterface takes the first reference, and that is the one the destructor releases.
    HeliqComThermostatTest() : RegisteredModuleFixture(L"HeliqComThermostatTest") {
        AFX_MANAGE_STATE(m_pState);
        if (m_pDevice) m_pDevice->OpenPipe();
        CComObject<COMHeliq_Thermostat>* object = nullptr;
        if (CComObject<COMHeliq_Thermostat>::CreateInstance(&object) == S_OK)
            object->QueryInterface(IID_IThermostat, reinterpret_cast<void**>(&m_pThermostat));
    }
    // Runs before the base fixture's destructor, so the object lets go of the module while the
    // registered device still exists.
    ~HeliqComThermostatTest() override {
        if (m_pThermostat) m_pThermostat->Release();
    }
    sync_frame_ref::ScriptedPeer& Peer() { return m_Factory.m_Peer; }
    // Gives null if the sub-device is of another kind, because the cast is checked at run time.
    CHeliq_Thermostat* Thermostat() { return dynamic_cast<CHeliq_Thermostat*>(KindSubDevice()); }
    CHeliqROConfig* RO() { return dynamic_cast<CHeliqROConfig*>(m_pDevice->GetROConfig()); }
    HeliqComCodes SentCodes() {
        HeliqComCodes codes;
        for (const auto& r : Peer().seen) codes.push_back(r.code);
        return codes;
    }
    // Collects the payloads of one command in sending order. Comparing the result with a
    // one-element list therefore also proves that the command went out exactly once.
    std::vector<HeliqComBytes> Sent(WORD code) {
        std::vector<HeliqComBytes> out;
        for (const auto& r : Peer().seen)
            if (r.code == code) out.push_back(r.payload);
        return out;
    }
    // Scripts the replies the connection test reads. Firmware number 221 is what RO() later shows
    // as "2.21", and the range bytes 1F 40 are 8000 hundredths, that is 80.00 degrees.
    void ScriptIdentification() {
        Peer().replies[HELIQ_CMD_IDENTIFICATION] =
            sync_frame_ref::IdentPayload("HELIQ T-1", "QX9", "SN31", 221, 2024, 5, 17);
        Peer().replies[HELIQ_CMD_READ_ASPEC] = sync_frame_ref::SpecPayload("dual zone");
        Peer().replies[HELIQ_CMD_READ_USPEC] = sync_frame_ref::SpecPayload("bench 4");
        Peer().replies[HELIQ_CMD_TEMPERATURE_RANGE] = {0x00, 0x00, 0x1F, 0x40};  // 0 to 80 degrees
    }

    IThermostat* m_pThermostat = nullptr;
};

TEST_F(HeliqComThermostatTest, TestConnectIdentifiesTheThermostatOverItsPipe) {
    ASSERT_NE(m_pThermostat, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    ScriptIdentification();
    EXPECT_EQ(m_pThermostat->TestConnect(1, 0), S_OK);
    ASSERT_FALSE(SentCodes().empty());
    EXPECT_EQ(SentCodes()[0], HELIQ_CMD_IDENTIFICATION);
    EXPECT_EQ(std::wstring(RO()->GetSerialNumber().GetString()), L"SN31");
    EXPECT_EQ(std::wstring(RO()->GetFW().GetString()), L"2.21");

    // A thermostat that does not identify itself fails the test; a device
    // number without a device never reaches a pipe.
    Peer().seen.clear();
    // Without a scripted reply the identification fails. The exact comparison below shows that the
    // command is then sent once, with no second try and no further command after it.
    Peer().replies.erase(HELIQ_CMD_IDENTIFICATION);
    EXPECT_EQ(m_pThermostat->TestConnect(1, 0), E_FAIL);
    EXPECT_EQ(SentCodes(), (HeliqComCodes{HELIQ_CMD_IDENTIFICATION}));
    Peer().seen.clear();
    // The peer's list was cleared just before, so an empty list proves that the unknown device
    // number was turned down before anything was sent.
    EXPECT_EQ(m_pThermostat->TestConnect(7, 0), E_INVALIDARG);
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(HeliqComThermostatTest, AMethodSetThroughTheObjectIsSentAndReadBack) {
    ASSERT_NE(m_pThermostat, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    CKeyNode method(L"Method");
    LONG count = -1;
    // The byte pointer carries a CKeyNode, not a flat buffer, and -1 is passed as the count.
    // Reading the method first fills the node completely, so the two SetValue calls change only
    // these values and the others go back as they came.
    ASSERT_EQ(m_pThermostat->GetMethod(1, 0, reinterpret_cast<BYTE*>(&method), &count), S_OK);
    method.SetValue(L"Temperature", 45.0);
    method.SetValue(L"Heat", 2L);
    ASSERT_EQ(m_pThermostat->SetMethod(1, 0, reinterpret_cast<BYTE*>(&method), -1), S_OK);

    CKeyNode back(L"Method");
    count = -1;
    ASSERT_EQ(m_pThermostat->GetMethod(1, 0, reinterpret_cast<BYTE*>(&back), &count), S_OK);
    double temperature = 0.0;
    long heat = 0;
    EXPECT_TRUE(back.GetValue(L"Temperature", &temperature));
    EXPECT_DOUBLE_EQ(temperature, 45.0);
    EXPECT_TRUE(back.GetValue(L"Heat", &heat));
    EXPECT_EQ(heat, 2);

    // An empty payload is enough of an answer for a write command. All five commands need an
    // entry, since a command without a scripted reply counts as failed.
    for (WORD code : {HELIQ_CMD_WRITE_SET_TEMPERATURE, HELIQ_CMD_WRITE_TOLERANCE, HELIQ_CMD_WRITE_PANEL,
                      HELIQ_CMD_WRITE_IO_CONFIG, HELIQ_CMD_CONTROL})
        Peer().replies[code] = {};
    EXPECT_EQ(m_pThermostat->SendMethod(1, 0), S_OK);
    // 45.0 degrees are 4500 hundredths, 0x1194, sent high byte first. The control command carries
    // the Heat value 2 as its single byte.
    EXPECT_EQ(Sent(HELIQ_CMD_WRITE_SET_TEMPERATURE), (std::vector<HeliqComBytes>{{0x11, 0x94}}));
    EXPECT_EQ(Sent(HELIQ_CMD_CONTROL), (std::vector<HeliqComBytes>{{2}}));
}

TEST_F(HeliqComThermostatTest, EventsAndErrorsReachTheStationsSinksThroughTheConnectionPoints) {
    ASSERT_NE(m_pThermostat, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    // Both sinks live on the stack, outside the inner block. The block's end releases the
    // container and the connection points, so the reference counts checked after it show only what
    // was left behind.
    sdktest::BaseEventsSink<IThermostatEvents> events(DIID_IThermostatEvents);
    sdktest::ErrorsSink errors;
    {
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(m_pThermostat->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
                  S_OK);
        CComPtr<IConnectionPoint> eventPoint, errorPoint;
        ASSERT_EQ(container->FindConnectionPoint(DIID_IThermostatEvents, &eventPoint), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID_IErrors, &errorPoint), S_OK);
        DWORD eventCookie = 0, errorCookie = 0;
        ASSERT_EQ(eventPoint->Advise(&events, &eventCookie), S_OK);
        ASSERT_EQ(errorPoint->Advise(&errors, &errorCookie), S_OK);
        ASSERT_EQ(m_pThermostat->AddDev(1, -1), S_OK);
        // The cookie comes from Advise, so the error sink has to be connected before device 1 can
        // be told which connection its errors belong to.
        ASSERT_EQ(m_pThermostat->SetErrorCookie(1, 0, static_cast<LONG>(errorCookie)), S_OK);

        {
            AFX_MANAGE_STATE(m_pState);
            // The object puts the device and sub-device numbers in front of the arguments: state 3
            // arrives at the sink as "1,0,3".
            Thermostat()->FireStateChanged(3);
            Thermostat()->FireStart(1, 2, 1);
        }
        // An error the thermostat reports is told to the station once.
        HeliqComBytes status(24, 0);
        // The first error word is sent high byte first, so byte 3 holds errors 0 to 7 and 0x40 is
        // bit 6. Byte 16 is the status and byte 18 the digital inputs.
        status[3] |= 0x40;  // error 6
        status[16] = 0xC0;
        status[18] = 0x03;
        Peer().replies[HELIQ_CMD_STATUS] = status;
        // The same status is polled twice, each time by a new protocol object. What remembers that
        // error 6 was already told must therefore outlive the protocol object, or the station
        // would hear of it twice.
        for (int i = 0; i < 2; ++i) {
            AFX_MANAGE_STATE(m_pState);
            EXPECT_EQ(CHeliq_ThermostatProtocol(Thermostat()).PollStatus(true), CHeliq_ThermostatProtocol::POLL_DONE);
        }

        const auto calls = events.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].name, "OnStateChanged");
        EXPECT_EQ(calls[0].args, L"1,0,3");
        EXPECT_EQ(calls[1].name, "OnStart");
        EXPECT_EQ(calls[1].args, L"1,0,1,2,1");
        const auto told = errors.calls();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].name, "OnError");
        // Searching backwards from position 0 tests for a prefix. The error number is looked for
        // between commas, so 16 or 60 would not match and the other arguments stay free.
        EXPECT_EQ(told[0].args.rfind(L"1,0,", 0), 0u) << told[0].args;
        EXPECT_NE(told[0].args.find(L",6,"), std::wstring::npos) << told[0].args;

        EXPECT_EQ(eventPoint->Unadvise(eventCookie), S_OK);
        EXPECT_EQ(errorPoint->Unadvise(errorCookie), S_OK);
    }
    // One reference is the sink's own. A higher count would mean that a connection point still
    // held the sink after Unadvise, and would call into a dead stack object later.
    EXPECT_EQ(events.refs(), 1);
    EXPECT_EQ(errors.refs(), 1);
}

}  // namespace
