// CControlModuleFactory: the framework's part of a module factory. The
// runtime's IControlModuleFactory fixes the operations and supplies the two
// it implements itself; the framework adds the name every module factory
// answers and leaves the creating operations to the module's factory.
// (The file is not named after the class: the runtime's interface header
// already has that name on the same include path.)
#pragma once

#include <memory>

#include "ControlModuleFactory.h"

class CBasePoolMethod;
class CDataClass;
class CDevice;
class CKeyNode;
class CPipe;
class CPipeConfig;
class CPipeProxy;
class CROConfigDlg;

class CControlModuleFactory : public IControlModuleFactory {
public:
    CControlModuleFactory() = default;
    ~CControlModuleFactory() override = default;

    // No module factory has a name of its own.
    CString GetName() override { return CString(); }
};

// The loading routine of every module factory: sets the object to its
// defaults and, when a node is given, loads it from the node. False for a
// null object or a node the object cannot load.
bool LoadDataClass(CDataClass* object, CKeyNode* node);

// The object loaded as LoadDataClass loads it and handed to the caller; it
// is deleted, and null returned, when it cannot be loaded.
template <class T>
T* CreateLoaded(std::unique_ptr<T> object, CKeyNode* node) {
    if (!LoadDataClass(object.get(), node)) return nullptr;
    return object.release();
}

// A pool method of the kind with its defaults, from the current module's
// factory (the property controls' start values); null outside a module.
CBasePoolMethod* CreateSubDevicePoolMethod(REFCLSID kind);

// The module factories' shared steps: a new pipe takes the device's pipe
// settings when they are given (and is returned); the runtime's proxy wraps
// a pipe; a hardware dialog gets a copy of the device's read-only
// configuration, taken under the device lock (and is returned).
CPipe* ConfigurePipe(CPipe* pipe, CPipeConfig* pipeConfig);
CPipeProxy* CreatePipeProxy(CPipe* pipe);
CROConfigDlg* CopyDeviceROConfig(CROConfigDlg* dialog, CDevice* device);
