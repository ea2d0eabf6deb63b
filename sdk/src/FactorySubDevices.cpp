#include "FactorySubDevices.h"

#include "ControlModuleFactory.h"
#include "SubDevice.h"
#include "kvobase.h"

bool AddFactorySubDevices(CDevice& device, REFCLSID kind, long count, LPCTSTR source) {
    IControlModuleFactory* factory = device.GetFactory();
    if (!factory) {
        KvoAssertFailed(source, __LINE__, L"pFactory");
        return false;
    }
    for (long i = 0; i < count; ++i) {
        CSubDevice* sub = factory->CreateSubDevice(&device, kind);
        if (!sub) {
            KvoAssertFailed(source, __LINE__, L"pSubDevice");
            return false;
        }
        device.m_SubDeviceSet.Add(sub);
        if (i != sub->GetChannelNo()) {
            KvoAssertFailed(source, __LINE__, L"i==nChannelNo");
            return false;
        }
    }
    return true;
}

bool MayCreateSubDevices(const CDevice& device, const void* rw, const void* ro, LPCTSTR source) {
    if (device.GetSubDeviceCount() != 0) {
        KvoAssertFailed(source, __LINE__, L"m_SubDeviceSet.GetCount() == 0");
        return false;
    }
    if (!rw) {
        KvoAssertFailed(source, __LINE__, L"GetRWConfig()");
        return false;
    }
    if (!ro) {
        KvoAssertFailed(source, __LINE__, L"GetROConfig()");
        return false;
    }
    return true;
}
