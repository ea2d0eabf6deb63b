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
