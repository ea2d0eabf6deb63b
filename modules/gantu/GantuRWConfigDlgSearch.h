// CGantuRWConfigDlgSearch: the instrument search of the "Pump Setup" dialog.
// The pump sits behind either kind of Ethernet module, so both LAN searches
// run at once, each on a named worker thread of its own with its own list,
// and the dialog gets the XPort records followed by the DALVE records in the
// XPort records' form. An instrument is listed once: one record per sender
// address, the first found (so the XPort search's when both answered).
//
// Made on the stack by the dialog and run on its window thread, which Run
// blocks. The workers share nothing while they run; Run reads their lists
// only after both have ended. When they are not done within the wait (many
// local addresses, many instruments to probe), Run raises the cancel flag
// both searches watch and still joins them, so no worker outlives the lists
// it writes.
#pragma once

#include <atomic>

#include "DevSearchList.h"
#include "XPortSearch.h"

// One LAN search as a worker runs it: the list, the filter, the data port to
// probe and the cancel flag; answers the number of records.
using GantuLanSearch = int (*)(CDevSearchRecords& list, LPCTSTR filter, int port, const std::atomic<bool>* cancel);

// A DALVE record in the form of an XPort record: the interface (1 for the
// modules that report TCP, kind 1, else 0), the device text "Vaku;B2;" and
// the record's device text, the address, serial number, MAC address and
// probe result kept.
CDevSearch GantuDalveAsSearchRecord(const CDevSearch& dalve);

class CGantuRWConfigDlgSearch {
public:
    // The model prefix both searches keep and the pump's data port.
    static constexpr LPCTSTR kFilter = L"GANT";
    static constexpr int kInstrumentPort = 10001;
    // How long the dialog waits for both workers together.
    static constexpr DWORD kWaitMs = 40000;

    CGantuRWConfigDlgSearch(GantuLanSearch xport = &FindXPortDevices, GantuLanSearch dalve = &FindDalveDevices,
                            DWORD waitMs = kWaitMs);

    // Empties `merged`, runs both searches and fills it; answers its count.
    int Run(CDevSearchRecords& merged);
    // Of the last run: whether the wait ran out (the searches were cut
    // short), and what each worker ended with (-1: it could not start).
    bool TimedOut() const { return m_bTimedOut; }
    int GetXPortCount() const { return m_nXPortCount; }
    int GetDalveCount() const { return m_nDalveCount; }

private:
    GantuLanSearch m_XPort;
    GantuLanSearch m_Dalve;
    DWORD m_dwWaitMs;
    bool m_bTimedOut = false;
    int m_nXPortCount = 0;
    int m_nDalveCount = 0;
};
