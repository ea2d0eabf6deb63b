// The device side of the link: the device's communication members forward
// to its link, and the link reaches the device (factory, configuration,
// protocols, subdevices, error sink) through this host.
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "Device.h"
#include "SubDevice.h"
#include "ThermostatSubDevice.h"
#include "kvo/sdk/device_link.h"

namespace kvo::sdk {

class DeviceHost : public LinkHost {
public:
    explicit DeviceHost(CDevice& device) : m_Device(device) {}

    long devNo() const override { return m_Device.GetDevNo(); }
    AFX_MODULE_STATE* moduleState() const override { return m_Device.GetModuleState(); }

    std::unique_ptr<IPipe> createPipe(int index) override {
        IControlModuleFactory* factory = m_Device.GetFactory();
        if (!factory || index < 0) return nullptr;
        CSingleLock lock(m_Device.GetLock(), TRUE);
        CRWConfig* config = m_Device.GetRWConfig();
        const int count = config ? config->GetPipeConfigCount() : 0;
        CPipeConfig* pipeConfig = nullptr;
        if (count > 0) {
            if (index >= count) return nullptr;
            pipeConfig = config->GetPipeConfig(index);
        } else if (index > 0) {
            // A configuration that lists no pipe settings: the module's
            // factory chooses its one pipe from the configuration itself.
            return nullptr;
        }
        CPipe* pipe = factory->CreatePipe(pipeConfig, config);
        if (pipe && pipeConfig && !pipe->GetConfig()) pipe->SetConfig(pipeConfig);
        return std::unique_ptr<IPipe>(pipe);
    }

    std::unique_ptr<IPipeProtocol> createPipeProtocol(int index) override {
        IControlModuleFactory* factory = m_Device.GetFactory();
        return std::unique_ptr<IPipeProtocol>(factory ? factory->CreatePipeProtocol(&m_Device, index) : nullptr);
    }

    CDeviceProtocol* deviceProtocol() override { return m_Device.GetProtocol(); }

    int pollPeriodMs() const override { return m_Device.m_nCycle > 0 ? m_Device.m_nCycle : DeviceLink::kDefaultPeriodMs; }

    std::vector<PollTarget> pollTargets() override {
        std::vector<PollTarget> targets;
        CSingleLock lock(m_Device.GetLock(), TRUE);
        for (int i = 0; i < m_Device.GetSubDeviceCount(); ++i) {
            CSubDevice* sub = m_Device.GetSubDeviceAt(i);
            if (!sub || !sub->GetProtocol()) continue;
            targets.push_back(
                PollTarget{sub->GetProtocol(), sub->IsMasterSubDevice(), sub->IsActive(), sub->GetState(), sub});
        }
        return targets;
    }

    // At most one notice waits per window (CSubDevice::NotifyStateChanged),
    // so a window thread that falls behind gets one refresh, not a backlog.
    void notifyControls() override {
        CSingleLock lock(m_Device.GetLock(), TRUE);
        for (int i = 0; i < m_Device.GetSubDeviceCount(); ++i)
            if (CSubDevice* sub = m_Device.GetSubDeviceAt(i)) sub->NotifyStateChanged();
    }

    void statusPolled(const PollTarget& target) override {
        if (auto* thermostat = dynamic_cast<CThermostatSubDevice*>(target.subDevice)) thermostat->RecordStatus();
    }

    void reportDeviceError(int severity, long code, const CString& text) override {
        m_Device.ReportDeviceError(severity, code, text);
    }

    // The owning module's setting, whatever state the asking thread is in.
    bool demoMode() const override {
        CCtrlApp* app = m_Device.GetApp();
        return app && app->GetDemoValue() != 0;
    }

private:
    CDevice& m_Device;
};

std::unique_ptr<LinkHost> makeDeviceHost(CDevice& device) { return std::make_unique<DeviceHost>(device); }

}  // namespace kvo::sdk

void CDevice::StartCommunication(int how) { m_pLink->start(how); }
void CDevice::StopCommunication() { m_pLink->stop(); }
void CDevice::Disconnect() { m_pLink->disconnect(); }
bool CDevice::OpenPipe() { return m_pLink->openPipe(); }
void CDevice::ClosePipe() { m_pLink->closePipe(); }
int CDevice::GetPipesCount() { return m_pLink->pipeCount(); }
CPipeProxy* CDevice::GetPipeProxy(int index) { return m_pLink->pipeProxy(index); }
bool CDevice::IsConnected() { return m_pLink->isConnected(); }
bool CDevice::IsRunning() { return m_pLink->isRunning(); }
bool CDevice::CanInitComm() { return !m_pLink->isRunning(); }
bool CDevice::InitComm() { return m_pLink->openPipe(); }
void CDevice::BeginExchange() { m_pLink->beginExchange(); }
void CDevice::EndExchange() { m_pLink->endExchange(); }
void CDevice::ExpectFramesEvery(int periodMs) { m_pLink->expectFramesEvery(periodMs); }
