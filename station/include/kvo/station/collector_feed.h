// What `station run` says to a fraction collector beyond the calls every
// module takes: the detector signals it feeds in through the signal inputs
// of the object's information interface, and the result table it reads back.
//
// The signal inputs are the first item group of IInfo: TestItem1 clears the
// inputs the collector knows, DescribeItem1 describes one (identifier, name,
// unit, description, a flag and four numbers), ApplyItem1 hands it samples
// (identifier, samples, count). A LONG cannot hold an address on this
// platform, so the samples go as a moveable global-memory block whose handle
// (a small token, never a pointer) the module locks to read `count` doubles.
//
// Owned by the run; called on the station's main thread only (the module
// takes the calls on it). Holds a reference to the information interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <objbase.h>
#include <winuser.h>

#include "KvoHost_h.h"
#include "kvo/station/fractions_csv.h"
#include "kvo/station/signal_file.h"

class CKeyNode;

namespace kvo::station {

// The names of the signals a collector method refers to (its
// "DB_ExtSignalDataArr" list, in order); empty when it names none.
std::vector<std::string> methodSignalNames(const CKeyNode& method);

// How long the liquid takes through a collector method's dead volume at its
// flow ("DB_DeadVolume" ml at "DB_FlowRate" ml/min), in minutes; empty when
// the method gives no dead volume or no flow that moves.
std::optional<double> methodDeadVolumeMinutes(const CKeyNode& method);

class CollectorFeed {
public:
    CollectorFeed(IInfo* info, long devNo, long channel);
    ~CollectorFeed();
    CollectorFeed(const CollectorFeed&) = delete;
    CollectorFeed& operator=(const CollectorFeed&) = delete;

    // Clears the collector's inputs and describes one per input. Answers
    // the failures in words ("" when every call was taken); a description
    // the collector answers false to (no fraction row names the signal) is
    // no failure, only a remark in `remarks`.
    std::string defineInputs(const SignalTable& table, const std::vector<SignalInput>& inputs,
                             std::vector<std::string>& remarks);
    // The samples of `range` of each input, the runs between lost samples
    // one call each. Answers the samples the collector refused.
    std::size_t feed(const SignalReplay& replay, SignalReplay::Range range, const std::vector<SignalInput>& inputs);

    // Enumerates the collector's mark types, as a station does before a
    // run: the collector fires its marks only under types it was asked
    // for. Answers their names.
    std::vector<std::string> describeEvents();

    // The result table's columns; false when the collector offers none.
    bool describeTable(std::vector<FractionColumn>& columns);
    // The rows the table gained since the last call, each as its cell texts.
    std::vector<std::vector<std::string>> newRows();
    std::size_t rowsRead() const { return m_rowsRead; }

private:
    bool findTable(long& tableId, long& rows);

    IInfo* m_info;
    long m_devNo;
    long m_channel;
    HGLOBAL m_samples = nullptr;
    std::size_t m_capacity = 0;  // doubles the block holds
    long m_columns = 0;
    std::size_t m_rowsRead = 0;
};

}  // namespace kvo::station
