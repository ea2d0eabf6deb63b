// Support of the Heliq thermostat tests: a thermostat of the test's own that
// answers sync-word requests as the test scripts it (units/SyncFrame's
// scripted peer, with refusals counted per command on top), and a module of
// the test's own whose Heliq device, with the module's thermostat, state and
// configurations, talks to it through the runtime's send-and-wait and the
// module's frame layer. The method is a pool method of the test's own that
// offers the Heliq method fields. What the station is told - errors and
// input edges - is recorded. Communication is not started: every exchange
// runs on the test's thread. Work inside AFX_MANAGE_STATE(State()).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "DataClass.h"
#include "HeliqDevice.h"
#include "HeliqPipeProtocol.h"
#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "Heliq_Thermostat/HeliqMethodFields.h"
#include "Heliq_Thermostat/Heliq_Thermostat.h"
#include "Heliq_Thermostat/Heliq_ThermostatProtocol.h"
#include "Heliq_Thermostat/Heliq_ThermostatState.h"
#include "sync_frame_peer.h"
#include "sync_frame_wire_module.h"

namespace heliq_wire {

using Bytes = std::vector<BYTE>;

// The station's thermostat method as the protocol sees it.
class HeliqTestMethod : public CBasePoolMethod, public IHeliqMethodFields {
public:
    HeliqTestMethod() : CBasePoolMethod(TRUE) {}
    LPCTSTR GetClassName() const override { return L"HeliqTestMethod"; }
    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return nullptr; }
    CSpecificMethod* GetSpecific() const override { return nullptr; }
    HELIQ_METHOD_FIELDS GetHeliqFields() const override { return m_Fields; }
    void SetHeliqFields(const HELIQ_METHOD_FIELDS& fields) override { m_Fields = fields; }
    HELIQ_METHOD_FIELDS m_Fields;
};

// The Heliq device with its one thermostat, built without the module's
// factory (the scripted module's makes no subdevices); input edges recorded.
class HeliqTestDevice : public CHeliqDevice {
public:
    void CreateSubDevices() override {
        auto* thermostat = new CHeliq_Thermostat;
        thermostat->m_pState = new CHeliq_ThermostatState;
        thermostat->m_pMethod = new HeliqTestMethod;
        thermostat->Init(this);
        thermostat->SetChannelNo(0);
        m_SubDeviceSet.Add(thermostat);
    }
    void OnInputChanged(int index, bool active) override {
        std::lock_guard g(m_EdgeLock);
        m_Edges.emplace_back(index, active);
    }
    std::vector<std::pair<int, bool>> Edges() {
        std::lock_guard g(m_EdgeLock);
        return m_Edges;
    }

private:
    std::mutex m_EdgeLock;
    std::vector<std::pair<int, bool>> m_Edges;
};

// What the station is told of the device's errors.
using HeliqTestErrors = sync_frame_ref::RecordingDeviceErrors;

class HeliqWireModule : public sync_frame_ref::ScriptedWireModule<HeliqTestDevice, CHeliqPipeProtocol,
                                                                  CHeliqROConfig, CHeliqRWConfig> {
public:
    HeliqWireModule() {
        AFX_MANAGE_STATE(State());
        // The scripted thermostat answers through the refusal counter.
        Peer().forward = [this](const Bytes& frame) { return Answer(frame); };
        Device()->EnsureSubDevices();
        Device()->SetErrorSink(&m_Errors, 0);
    }
    // The script: payloads, queues and faults per command, as the unit's
    // scripted peer takes them. Peer().seen records what arrived.
    sync_frame_ref::ScriptedPeer& Script() { return m_Script; }
    // The next `times` requests of `code` are refused, then the script
    // answers again.
    void RefuseNext(WORD code, int times) { m_Refusals[code] = times; }
    CHeliq_Thermostat* Thermostat() { return dynamic_cast<CHeliq_Thermostat*>(Device()->GetSubDeviceAt(0)); }
    CHeliq_ThermostatState* HeliqState() { return Thermostat()->GetHeliqState(); }
    HeliqTestMethod* Method() { return dynamic_cast<HeliqTestMethod*>(Thermostat()->GetMethod()); }
    CHeliqROConfig* RO() { return Device()->GetROConfig(); }
    CHeliqRWConfig* RW() { return Device()->GetRWConfig(); }
    HeliqTestErrors& Errors() { return m_Errors; }
    // A header-only reply for each code.
    void Acknowledge(std::initializer_list<WORD> codes) {
        for (WORD code : codes) m_Script.replies[code] = {};
    }
    // The payloads of the requests of `code`, in order.
    std::vector<Bytes> Sent(WORD code) {
        std::vector<Bytes> out;
        for (const auto& r : Peer().seen)
            if (r.code == code) out.push_back(r.payload);
        return out;
    }
    std::vector<unsigned short> Codes() { return Peer().Codes(); }

private:
    Bytes Answer(const Bytes& frame) {
        const auto code = static_cast<WORD>(frame[6] << 8 | frame[7]);
        if (auto r = m_Refusals.find(code); r != m_Refusals.end() && r->second > 0) {
            --r->second;
            return sync_frame_ref::reply(unsigned(frame[4]) << 8 | frame[5], 0x8005, {});
        }
        return m_Script.Answer(frame.data(), frame.size());
    }

    sync_frame_ref::ScriptedPeer m_Script;
    std::map<WORD, int> m_Refusals;
    HeliqTestErrors m_Errors;
};

// An identification record of the thermostat.
inline Bytes HeliqIdentPayload(const char* name, const char* model, const char* serial, WORD firmware) {
    return sync_frame_ref::IdentPayload(name, model, serial, firmware, 2024, 5, 17);
}

// A 24-byte status reply: error and warning codes, status byte, digital
// inputs and output, analog input (V x 10) and temperature (degrees x 100).
inline Bytes HeliqStatusPayload(std::initializer_list<int> errors, std::initializer_list<int> warnings, BYTE status,
                                double celsius, BYTE inputs = 0x03, BYTE output = 0, WORD analog = 0) {
    Bytes b(24, 0);
    auto setBit = [&](int at, int code) { b[at + 3 - (code % 32) / 8 + 4 * (code / 32)] |= BYTE(1u << (code % 8)); };
    for (int code : errors) setBit(0, code);
    for (int code : warnings) setBit(8, code);
    b[16] = status;
    b[18] = inputs;
    b[19] = output;
    b[20] = static_cast<BYTE>(analog >> 8);
    b[21] = static_cast<BYTE>(analog);
    const auto t = static_cast<unsigned short>(static_cast<short>(celsius * 100.0 + (celsius < 0 ? -0.5 : 0.5)));
    b[22] = static_cast<BYTE>(t >> 8);
    b[23] = static_cast<BYTE>(t);
    return b;
}

}  // namespace heliq_wire
