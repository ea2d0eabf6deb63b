/*
 * Makes test devices whose single pipe is a real serial or TCP link. The LinkModule constructor
 * brings up an application around m_Factory; SerialDevice and TcpDevice then take a device from
 * that factory and give it a LinkRWConfig, whose m_bSerial decides which pipe configuration
 * GetPipeConfig hands out.
 */
#include "qor_link_module.h"

#include "QorPipeProtocol.h"
#include "SerialPipeCTS_DSR.h"
#include "TCPPipe2.h"

namespace qor_test {

CPipeConfig* LinkRWConfig::GetPipeConfig(int index) const {
    if (index != 0) return nullptr;
    return m_bSerial ? static_cast<CPipeConfig*>(&m_Serial) : &m_Tcp;
}

CDevice* LinkFactory::CreateDevice(long devNo) {
    auto* device = new QorTestDevice;
    device->Init(devNo);
    return device;
}

CPipe* LinkFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) {
    CPipe* pipe = nullptr;
    // A null configuration also ends in the serial branch, and that pipe is returned without
    // SetConfig.
    if (pipeConfig && pipeConfig->GetPipeType() == PIPE_TYPE_TCP)
        pipe = new CTCPPipe2;
    else
        pipe = new CSerialPipeCTS_DSR;
    if (pipeConfig) pipe->SetConfig(pipeConfig);
    return pipe;
}

IPipeProtocol* LinkFactory::CreatePipeProtocol(CDevice*, int) { return new CQorPipeProtocol; }

LinkModule::LinkModule() {
    AFX_MANAGE_STATE(&m_State);
    m_pApp = new CCtrlApp(L"QorLinkTest");
    m_pApp->SetFactory(&m_Factory);
    m_pApp->InitInstance();
}

LinkModule::~LinkModule() {
    AFX_MANAGE_STATE(&m_State);
    // m_Factory is a member, so it still exists while the application that was given its address
    // exits and is deleted.
    m_pApp->ExitInstance();
    delete m_pApp;
}

std::unique_ptr<QorTestDevice> LinkModule::SerialDevice(int port, long baudRate) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<QorTestDevice> device(static_cast<QorTestDevice*>(m_Factory.CreateDevice(1)));
    auto* config = new LinkRWConfig;
    config->m_Serial.m_nPort = port;
    config->m_Serial.m_nBaudRate = baudRate;
    device->SetRWConfig(config);
    return device;
}

std::unique_ptr<QorTestDevice> LinkModule::TcpDevice(BYTE hostByte, long tcpPort) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<QorTestDevice> device(static_cast<QorTestDevice*>(m_Factory.CreateDevice(2)));
    auto* config = new LinkRWConfig;
    config->m_bSerial = false;
    // Only the last byte varies, so the target stays in the loopback network.
    config->m_Tcp.SetAddress(127, 0, 0, hostByte, tcpPort);
    device->SetRWConfig(config);
    return device;
}

}  // namespace qor_test
