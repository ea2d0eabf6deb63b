// CControlModuleFactory: the framework's part of a module factory. The
// runtime's IControlModuleFactory fixes the operations and supplies the two
// it implements itself; the framework adds the name every module factory
// answers and leaves the creating operations to the module's factory.
// (The file is not named after the class: the runtime's interface header
// already has that name on the same include path.)
#pragma once

#include "ControlModuleFactory.h"

class CControlModuleFactory : public IControlModuleFactory {
public:
    CControlModuleFactory() = default;
    ~CControlModuleFactory() override = default;

    // No module factory has a name of its own.
    CString GetName() override { return CString(); }
};
