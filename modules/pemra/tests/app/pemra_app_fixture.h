// The Pemra module as the station loads it in the app tests (see
// registered_module_fixture.h), with device 1's collector at hand.
#pragma once

#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "PemraClassIds.h"

template <class Factory>
class PemraRegisteredModule : public RegisteredModuleFixture<Factory, &PEMRA_CLSID_FRC> {
protected:
    PemraRegisteredModule() : RegisteredModuleFixture<Factory, &PEMRA_CLSID_FRC>(L"PemraAppTest") {}
    // The device's collector, or null.
    CSubDevice* Collector() const { return this->KindSubDevice(); }
};
