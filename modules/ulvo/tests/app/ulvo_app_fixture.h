// The Ulvo module as the station loads it in the app tests (see
// registered_module_fixture.h), with its channel's detector at hand.
#pragma once

#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "UlvoClassIds.h"

template <class Factory>
class UlvoRegisteredModule : public RegisteredModuleFixture<Factory, &ULVO_CLSID_DETECTOR> {
protected:
    UlvoRegisteredModule() : RegisteredModuleFixture<Factory, &ULVO_CLSID_DETECTOR>(L"UlvoAppTest") {}
    // The channel's detector, or null.
    CSubDevice* Detector() const { return this->KindSubDevice(); }
};
