// The subdevice records of a module's device configuration: their child keys
// and the walks over the record vectors that the read-only and the user
// configuration make. Called with the configuration on whichever thread
// loads, saves or copies it (station, window).
//
// The records of every subdevice kind of one configuration
// are kept under one node, so a record's key carries its class as well as
// its index: with the index alone, record 0 of each kind would overwrite
// the others'.
#pragma once

#include <cstddef>
#include <vector>

#include "DataClass.h"

inline CString SubDeviceRecordKeyName(const CDataClass& record, int index) {
    CString key;
    key.Format(L"%s %d", record.GetClassName(), index);
    return key;
}

// `count` records, each at the defaults of its index.
template <class Record>
void ResetSubDeviceRecords(std::vector<Record>& records, std::size_t count) {
    records.resize(count);
    for (std::size_t i = 0; i < count; ++i) records[i].SetDefault(static_cast<int>(i));
}

template <class Record>
void SaveSubDeviceRecords(std::vector<Record>& records, CKeyNode* node) {
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].SaveChild(records[i].GetKeyName(static_cast<int>(i)), node);
}

// Reads the records that exist (the vector keeps its length); true only when
// every one was there.
template <class Record>
bool LoadSubDeviceRecords(std::vector<Record>& records, CKeyNode* node) {
    bool ok = true;
    for (std::size_t i = 0; i < records.size(); ++i)
        ok = records[i].LoadChild(records[i].GetKeyName(static_cast<int>(i)), node) && ok;
    return ok;
}

// The name of the channel's record; a record without one (a stored
// configuration may have it empty) gives the channel's default name, since
// the station shows every channel by its name. False for a channel the
// records do not reach.
template <class Record>
bool SubDeviceRecordName(const std::vector<Record>& records, long channel, CString& name) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= records.size()) return false;
    name = records[static_cast<std::size_t>(channel)].m_strName;
    if (name.IsEmpty()) {
        Record defaults;
        defaults.SetDefault(static_cast<int>(channel));
        name = defaults.m_strName;
    }
    return true;
}

// Names every subdevice of `kind` in `set` after its channel's record (as
// SubDeviceRecordName gives it); subdevices of other kinds keep theirs.
template <class Set, class Record>
void NameSubDevicesAfterRecords(Set& set, const GUID& kind, const std::vector<Record>& records) {
    for (int i = 0; i < set.GetCount(); ++i) {
        auto* sub = set.GetAt(i);
        const GUID* subKind = sub ? sub->GetCLSID() : nullptr;
        CString name;
        if (subKind && IsEqualGUID(*subKind, kind) && SubDeviceRecordName(records, sub->GetChannelNo(), name))
            sub->SetName(name);
    }
}

// The record of `channel`; null for a channel the records do not reach.
template <class Record>
Record* SubDeviceRecordAt(std::vector<Record>& records, long channel) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= records.size()) return nullptr;
    return &records[static_cast<std::size_t>(channel)];
}

template <class Record>
void AssignSubDeviceRecords(std::vector<Record>& records, const std::vector<Record>& other) {
    records.resize(other.size());
    for (std::size_t i = 0; i < other.size(); ++i) records[i] = other[i];
}

// Vectors of different lengths are different configurations.
template <class Record>
bool EqualSubDeviceRecords(const std::vector<Record>& records, const std::vector<Record>& other) {
    if (records.size() != other.size()) return false;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!(records[i] == static_cast<const CDataClass&>(other[i]))) return false;
    return true;
}
