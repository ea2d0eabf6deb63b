/*
 * Fills a device's set of sub-devices from its factory, in channel order, and checks the
 * conditions for doing so. One pair of functions works with a plain count; the other also limits
 * the count to the configuration records present. In both, the check should pass before the
 * matching add function runs, since adding starts at channel 0. Failures are reported through
 * KvoAssertFailed under the caller's source name.
 */
#include "FactorySubDevices.h"

#include <algorithm>
#include <utility>

#include "ControlModuleFactory.h"
#include "SubDevice.h"
#include "kvobase.h"

// A count of zero or less creates nothing and still succeeds, provided there is a factory.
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
        // The set receives the sub-device before its number is checked, so after a mismatch it
        // still contains that one and those before it.
        device.m_SubDeviceSet.Add(sub);
        if (i != sub->GetChannelNo()) {
            KvoAssertFailed(source, __LINE__, L"i==nChannelNo");
            return false;
        }
    }
    return true;
}

// The set must be empty, because new channels are numbered from 0 and would clash with existing
// ones.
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

IControlModuleFactory* RecordBoundChannelFactory(CDevice& device, const void* rw, const void* ro, const char* rwMissing,
                                                 const char* roMissing, const char* source) {
    if (device.GetSubDeviceCount() != 0) {
        KvoAssertFailed(source, __LINE__, "m_SubDeviceSet.GetCount() == 0");
        return nullptr;
    }
    // The writable record is tested first, so if both are missing only its message is reported.
    for (const auto& [config, missing] : {std::pair{rw, rwMissing}, std::pair{ro, roMissing}}) {
        if (!config) {
            KvoAssertFailed(source, __LINE__, missing);
            return nullptr;
        }
    }
    IControlModuleFactory* factory = device.GetFactory();
    if (!factory) KvoAssertFailed(source, __LINE__, "pFactory");
    return factory;
}

bool AddRecordBoundChannels(CDevice& device, IControlModuleFactory& factory, REFCLSID kind,
                            const RecordBoundChannels& records, const char* numberCheck, const char* source) {
    if (records.rwRecords != records.roRecords) KvoAssertFailed(source, __LINE__, records.sizesDiffer);
    // Each channel needs a record in both configurations, so the shorter list sets the limit. A
    // count of 4 with 3 and 2 records reports both problems and creates 2 channels.
    const size_t bound = std::min(records.rwRecords, records.roRecords);
    // A negative count is treated as zero.
    long n = std::max(records.count, 0L);
    if (n > static_cast<long>(bound)) {
        KvoAssertFailed(source, __LINE__, records.tooMany);
        n = static_cast<long>(bound);
    }
    for (long i = 0; i < n; ++i) {
        CSubDevice* sub = factory.CreateSubDevice(&device, kind);
        if (!sub) {
            KvoAssertFailed(source, __LINE__, "pSubDevice");
            return false;
        }
        device.m_SubDeviceSet.Add(sub);
        if (i != sub->GetChannelNo()) {
            KvoAssertFailed(source, __LINE__, numberCheck);
            return false;
        }
    }
    // True does not mean that the requested count was reached, since a count cut to the records
    // also ends here.
    return true;
}
