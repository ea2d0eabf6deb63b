// Support of the OrvexDAD app tests: device 1 as the station's AddDev makes
// it - from the factory, with the default configurations, registered in the
// module's device list and its subdevices created - on COM `port` when it is
// not 0. Null when the registration fails. Call inside the module's state.
#pragma once

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "OrvexDADDevice.h"
#include "OrvexDADRWConfig.h"

inline COrvexDADDevice* RegisterOrvexDADDevice(IControlModuleFactory& factory, int port = 0) {
    auto* device = static_cast<COrvexDADDevice*>(factory.CreateDevice(1));
    auto* rw = static_cast<COrvexDADRWConfig*>(factory.CreateRWConfig(nullptr));
    if (port != 0) rw->m_SerialPipeConfig.m_nPort = port;
    device->SetRWConfig(rw);
    device->SetROConfig(factory.CreateROConfig(nullptr));
    if (RegisterDevice(device) != 0) {
        delete device;
        return nullptr;
    }
    device->EnsureSubDevices();
    return device;
}
