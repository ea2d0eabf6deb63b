#include "ModuleFactory.h"

#include "CtrlApp.h"
#include "DataClass.h"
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
