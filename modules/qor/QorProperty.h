// CQorProperty: what the module's two property controls add to the
// framework's detector controls (BaseT), between it and the final class T:
// the Qor configurations and the channel's records inside them (bound, the
// device's at the channel's number; unbound, the ones stored with the
// method at the stored index), which the pages reach through their owner. T names its kind
// (kKind, a subdevice class identifier). Window thread.
//
// The controls hold their methods as CBasePoolMethod, the class the pages
// are written for (a page reaches the method only through its common
// part); the factory makes the pool method of the kind.
#pragma once

#include <vector>

#include "QorClassIds.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"

template <class T, class BaseT>
class ATL_NO_VTABLE CQorProperty : public BaseT {
public:
    using Base = BaseT;
    using Layer = CQorProperty;
    // The message kind of the station's operator messages.
    static constexpr long kMessageKind = 13;

    CQorRWConfig* GetRWConfig() { return dynamic_cast<CQorRWConfig*>(Base::GetRWConfig()); }
    CQorROConfig* GetROConfig() { return dynamic_cast<CQorROConfig*>(Base::GetROConfig()); }

    // The channel's records: bound, in the device's configurations at the
    // channel's number (the subdevices keep none of their own); unbound, in
    // the stored ones at the stored index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    // The stored index comes from a method file: one the records do not
    // have gives no record. (Named as the template's hooks name them.)
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CQorRWConfig* config = GetRWConfig();
        if (!config) return nullptr;
        if (IsDetector()) return Record(config->m_Qor_DetectorConfig);
        return Record(config->m_Qor_PDADetectorConfig);
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CQorROConfig* config = GetROConfig();
        if (!config) return nullptr;
        if (IsDetector()) return Record(config->m_Qor_DetectorConfig);
        return Record(config->m_Qor_PDADetectorConfig);
    }

private:
    static bool IsDetector() { return IsEqualGUID(*T::kKind, QOR_CLSID_DETECTOR); }
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = this->GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
