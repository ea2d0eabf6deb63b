/*
 * Runs a Tavra module in the test program's static framework state, with a simulated instrument
 * behind a TCP endpoint. A test starts the simulator first, since useSimulator copies its port
 * into the configuration that addDevice passes to its callback. Channel events and device errors
 * end in the same locked list. Access to the simulator's model goes through the endpoint, which
 * runs the given function on it.
 */
#include "tavra_test_module.h"

#include "TavraClassIds.h"
#include "TavraRWConfig.h"
#include "kvo/sim/tcp_endpoint.h"

namespace tavra_test {

void RecordingEvents::OnError(long, long, long severity, long error, LPCTSTR msg, long) {
    std::lock_guard lock(m_Lock);
    // A null message is stored as empty text, since a wstring cannot be built from a null pointer.
    m_Errors.push_back({severity, error, msg ? msg : L""});
}

std::vector<RecordingEvents::Error> RecordingEvents::errors() const {
    std::lock_guard lock(m_Lock);
    return m_Errors;
}

void RecordingEvents::clear() {
    std::lock_guard lock(m_Lock);
    m_Errors.clear();
}

SimInstrument::SimInstrument(const std::string& address, kvo::sim::tavra::Options options)
    : m_pEndpoint(std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::TavraModel>(std::move(options)),
                                                          address, 0)) {}

SimInstrument::~SimInstrument() { m_pEndpoint->stop(); }

std::uint16_t SimInstrument::port() const { return m_pEndpoint->port(); }

void SimInstrument::withModel(const std::function<void(kvo::sim::TavraModel&)>& fn) {
    m_pEndpoint->withModel([&](kvo::sim::Model& model, kvo::sim::Session&) {
        // The downcast holds because the constructor gives the endpoint a TavraModel.
        fn(static_cast<kvo::sim::TavraModel&>(model));
    });
}

unsigned SimInstrument::count(std::uint16_t command) {
    unsigned n = 0;
    withModel([&](kvo::sim::TavraModel& model) {
        const auto& counts = model.commandCounts();
        const auto it = counts.find(command);
        // A command without an entry in the map counts as 0, and find adds none to it.
        n = it == counts.end() ? 0 : it->second;
    });
    return n;
}

unsigned SimInstrument::total() {
    unsigned n = 0;
    withModel([&](kvo::sim::TavraModel& model) {
        for (const auto& [command, count] : model.commandCounts()) n += count;
    });
    return n;
}

TavraTestModule::TavraTestModule() : m_pState(AfxGetStaticModuleState()) {
    AFX_MANAGE_STATE(m_pState);
    m_pApp = new CCtrlApp(L"KvoVakuTavraTest");
    m_pApp->SetFactory(&m_Factory);
    m_pApp->InitInstance();
}

TavraTestModule::~TavraTestModule() {
    AFX_MANAGE_STATE(m_pState);
    // The application goes first: m_Factory is a member and outlives this body, so the
    // application's pointer to it stays valid through ExitInstance.
    m_pApp->ExitInstance();
    delete m_pApp;
}

void TavraTestModule::setDemo(bool on) {
    AFX_MANAGE_STATE(m_pState);
    SetDemoMode(on ? 1 : 0);
}

CTavraDevice* TavraTestModule::addDevice(long devNo, const std::function<void(CTavraRWConfig&)>& configure) {
    AFX_MANAGE_STATE(m_pState);
    auto* device = dynamic_cast<CTavraDevice*>(m_Factory.CreateDevice(devNo));
    if (!device) return nullptr;
    if (configure && device->GetRWConfig()) configure(*device->GetRWConfig());
    if (RegisterDevice(device) != 0) {
        // A device that failed to register is still owned here.
        delete device;
        return nullptr;
    }
    device->EnsureSubDevices();
    for (int i = 0; i < device->GetSubDeviceCount(); ++i) device->GetSubDeviceAt(i)->SetEvents(&events);
    device->SetErrorSink(&errors, 0);
    return device;
}

void TavraTestModule::useSimulator(CTavraRWConfig& config, const SimInstrument& sim, const std::string& address) {
    // Parts that sscanf cannot read keep 0, so "127.0" becomes 127.0.0.0.
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    config.m_nInterface = CTavraRWConfig::INTERFACE_LAN;
    config.m_TCPPipeConfig.SetAddress(static_cast<BYTE>(a), static_cast<BYTE>(b), static_cast<BYTE>(c),
                                      static_cast<BYTE>(d), sim.port());
}

}  // namespace tavra_test
