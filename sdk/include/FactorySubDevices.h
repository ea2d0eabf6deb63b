// The step every module device's CreateSubDevices shares: the subdevices of
// one kind made by the module's factory and added to the device in order.
// Called on the thread that configures the device (the station's).
#pragma once

#include <cstddef>

#include "Device.h"

class IControlModuleFactory;

// Adds `count` subdevices of `kind` made by the device's factory; each must
// come with the number of its place in the device. No factory ("pFactory"),
// a subdevice the factory does not make ("pSubDevice") or one with another
// number ("i==nChannelNo") is reported under `source` and ends the step
// (what was added stays). True when all were added.
bool AddFactorySubDevices(CDevice& device, REFCLSID kind, long count, LPCTSTR source);

// The checks before a device builds its subdevices: none built yet
// ("m_SubDeviceSet.GetCount() == 0"), then its user ("GetRWConfig()") and
// read-only ("GetROConfig()") configurations there; the first that fails is
// reported under `source` and stops the building.
bool MayCreateSubDevices(const CDevice& device, const void* rw, const void* ro, LPCTSTR source);

// The checks before a detector device builds channels bound to records of
// both its configurations: none built yet ("m_SubDeviceSet.GetCount() ==
// 0"), the user (`rwMissing`) and read-only (`roMissing`) configurations
// there, and the device's factory ("pFactory"). The first that fails is
// reported under `source` and answers no factory; otherwise the factory.
IControlModuleFactory* RecordBoundChannelFactory(CDevice& device, const void* rw, const void* ro, const char* rwMissing,
                                                 const char* roMissing, const char* source);

// One kind of the detector channels a device binds to records of both its
// configurations: how many the user configuration asks for, the records
// each configuration holds, and what is reported when the two hold
// different numbers or the count is beyond them.
struct RecordBoundChannels {
    long count;
    size_t rwRecords;
    size_t roRecords;
    const char* sizesDiffer;
    const char* tooMany;
};

// Adds the channels of `kind` made by `factory`: a negative count makes
// none, and a count beyond the records both configurations hold is cut to
// them (a channel must never look past its records). A subdevice the
// factory does not make ("pSubDevice") or one with another number
// (`numberCheck`) is reported under `source` and ends the step (what was
// added stays). True when all were added.
bool AddRecordBoundChannels(CDevice& device, IControlModuleFactory& factory, REFCLSID kind,
                            const RecordBoundChannels& records, const char* numberCheck, const char* source);
