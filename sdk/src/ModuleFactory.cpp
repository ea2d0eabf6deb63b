#include "ModuleFactory.h"

#include "CtrlApp.h"
#include "DataClass.h"
#include "Device.h"
#include "Pipe.h"
#include "SDKDialogs.h"
#include "afxmt.h"
#include "PoolMethod.h"

bool LoadDataClass(CDataClass* object, CKeyNode* node) {
    if (!object) return false;
    object->SetDefault();
    return node ? object->Load(node) : true;
}

CBasePoolMethod* CreateSubDevicePoolMethod(REFCLSID kind) {
    CCtrlApp* app = GetCtrlApp();
    IControlModuleFactory* factory = app ? app->GetFactory() : nullptr;
    return factory ? factory->CreatePoolMethod(kind, nullptr) : nullptr;
}

// The TCP pipe carries a configuration of its own from the start, so the
// runtime would not hand it the configured address: the pipe gets the
// device's settings here.
CPipe* ConfigurePipe(CPipe* pipe, CPipeConfig* pipeConfig) {
    if (pipe && pipeConfig) pipe->SetConfig(pipeConfig);
    return pipe;
}

CPipeProxy* CreatePipeProxy(CPipe* pipe) {
    auto* proxy = new CPipeProxy;
    proxy->SetPipe(pipe);
    return proxy;
}

// The hardware dialog shows a copy of what the device knows now: the link's
// thread rewrites the read-only configuration while it identifies the
// instrument.
CROConfigDlg* CopyDeviceROConfig(CROConfigDlg* dialog, CDevice* device) {
    if (dialog && device && dialog->m_pConfig) {
        CSingleLock lock(device->GetLock(), TRUE);
        if (CROConfig* current = device->GetROConfig()) dialog->m_pConfig->CopyFrom(current);
    }
    return dialog;
}
