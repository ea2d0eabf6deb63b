// CFRCMethod: the method base of every fraction collector. It adds no data
// to the runtime's method; it only insists that a copy or comparison meets
// another collector method, so that a collector's own method never takes
// over parts of a method of another kind.
//
// The collector's subdevice owns its method; the station's thread and the
// property control load, save, copy and compare it, and the collector's
// worker reads it. The object has no lock: its owner guards it.
#pragma once

#include "DataClass.h"

class CFRCMethod : public CMethod {
public:
    CFRCMethod() = default;
    CFRCMethod(const CFRCMethod&) = default;

    // The runtime base's copy; another kind of method is reported (and the
    // base part is still taken).
    CDataClass& operator=(const CDataClass& other) override;
    // False when the base parts differ or the other is no collector method
    // (reported).
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // The source name of the collector method's reports.
    static constexpr LPCTSTR kSource = L"CFRCMethod";
};
