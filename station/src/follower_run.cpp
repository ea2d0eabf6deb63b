#include <chrono>
#include <string>
#include <vector>

#include "kvo/station/output_folder.h"
#include "run_session.h"

namespace kvo::station::run_detail {

namespace {

// After the run end, how long a collector that follows its own run is given
// to tell what the end changed: a few of its status polls.
constexpr std::chrono::milliseconds kFollowerSettle{500};

}  // namespace

void Acquisition::readCollectorEvents() {
    for (const std::vector<std::string>& row : m_feed->newRows()) m_recorder->collectorEvent(row);
}

// The collector opens and closes its intervals as its instrument's inputs
// change; the station only enumerates its marks, its table and its signal
// before the run (it fires under the types it was asked for and buffers the
// signal once described) and writes what it adds.
void Acquisition::followCollector() {
    prepareRun();
    openFeed();
    m_feed->describeEvents();
    std::vector<FractionColumn> columns;
    if (!m_feed->describeTable(columns))
        throw RunFailure("the " + master().cls->name + " object describes no event table");
    try {
        m_recorder->openCollectorEvents(columns);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    openSignals("signal.csv");
    readAll(false);  // what came before the start belongs to no run
    startTimedRun();
    const double ranFor = runForSeconds(false, [this] {
        readAll(true);
        readCollectorEvents();
    });
    // The run end closes an open recycle interval or fraction: its row comes after it.
    endTimedRun();
    // What the run end changes the collector tells at its next status polls
    // (the fraction-delay marker withdrawn): they are waited for.
    const auto settled = std::chrono::steady_clock::now() + kFollowerSettle;
    while (std::chrono::steady_clock::now() < settled) {
        m_journal.waitForRecords(kFeedStep);
        absorbEvents();
    }
    readAll(true);
    readCollectorEvents();
    recordRunEnd(ranFor);
}

}  // namespace kvo::station::run_detail
