// The runtime's parts of the modules' configuration dialogs.
#include "SDKDialogs.h"

#include <memory>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "Device.h"
#include "Pipe.h"
#include "kvobase.h"

namespace {

IControlModuleFactory* factoryOf(CDevice* device) {
    CCtrlApp* app = device && device->GetApp() ? device->GetApp() : GetCtrlApp();
    return app ? app->GetFactory() : nullptr;
}

}  // namespace

// ---- CROConfigDlg ----------------------------------------------------------------

CROConfigDlg::CROConfigDlg(CDevice* pDevice) : m_pDevice(pDevice) {
    // The copy has the module's class, so the module's dialog can read its
    // fields; the dialog is made inside the module, whose factory knows it.
    if (IControlModuleFactory* factory = factoryOf(pDevice)) m_pConfig = factory->CreateROConfig(nullptr);
    KVO_ASSERT(m_pConfig != nullptr);
}

CROConfigDlg::~CROConfigDlg() { delete m_pConfig; }

CString CROConfigDlg::GetConnectionText() {
    if (!m_strConnection.IsEmpty() || !m_pDevice) return m_strConnection;
    CString text;
    if (CPipeProxy* proxy = m_pDevice->GetPipesCount() > 0 ? m_pDevice->GetPipeProxy(0) : nullptr) {
        if (IPipe* pipe = proxy->GetPipe()) return pipe->GetDescription(text);
    }
    CRWConfig* config = m_pDevice->GetRWConfig();
    if (CPipeConfig* pipeConfig = config ? config->GetPipeConfig(0) : nullptr) {
        // Named as the pipe describes itself, so that "TCP" leads a LAN connection.
        if (dynamic_cast<CTCPPipeConfig*>(pipeConfig)) text = L"TCP ";
        text += pipeConfig->GetAddressText();
    }
    return text;
}

// ---- CRWConfigDlg ----------------------------------------------------------------

CRWConfigDlg::CRWConfigDlg(CDevice* pDevice) : m_pDevice(pDevice) {
    CRWConfig* edited = GetRWConfig();
    if (!edited) return;
    IControlModuleFactory* factory = factoryOf(pDevice);
    m_pOriginalConfig = factory ? factory->CreateRWConfig(nullptr) : nullptr;
    if (KVO_ASSERT(m_pOriginalConfig != nullptr)) m_pOriginalConfig->CopyFrom(edited);
}

CRWConfigDlg::~CRWConfigDlg() { delete m_pOriginalConfig; }

CRWConfig* CRWConfigDlg::GetRWConfig() const { return m_pDevice ? m_pDevice->GetRWConfig() : nullptr; }

bool CRWConfigDlg::ConfirmConfig() {
    CRWConfig* edited = GetRWConfig();
    if (!KVO_ASSERT(GetRWConfig() && GetRWOriginalConfig())) return false;
    return m_pOriginalConfig->CopyFrom(edited);
}

bool CRWConfigDlg::RestoreConfig() {
    CRWConfig* edited = GetRWConfig();
    if (!KVO_ASSERT(GetRWConfig() && GetRWOriginalConfig())) return false;
    return edited->CopyFrom(m_pOriginalConfig);
}
