// CPemra_FRCResultTable: the fractions of the current run as the one table
// the collector subdevice offers the station through its information
// interface: seven columns (number, start, stop, name, tube, tube name,
// volume).
//
// The subdevice owns it, with the station's identifier of the table, which
// the runtime base keeps (CFRCSubDevice::m_nFRCResultTable, -1 until the
// station describes the table). Fractions are appended on the collection
// worker's thread (or the station's, when the station closes a fraction)
// while the station reads cells on its own: the rows are one locked list
// (CFRCResultRows), so a reader never sees a half-appended row.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "FRCResultRows.h"
#include "MyFRCResultTableRow.h"

class CPemra_FRCResultTable {
public:
    static constexpr long kColumnCount = 7;
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRC";

    explicit CPemra_FRCResultTable(std::atomic<long>& tableId) : m_nTableId(tableId) {}

    // A closed fraction. Without a part number it is appended at once; part
    // `portion` of the run's collection waits until Release, since the
    // station reads each row once, and where the part went is known only
    // when the collector has taken (or refused) its valve and tube
    // commands. A row's number is the count of rows before it.
    void AddResultRow(double start, double stop, int tube, LPCTSTR name, double volume, LPCTSTR tubeName,
                      int portion = -1);
    // Where part `portion` really went, as the collector's commands showed
    // it (tube 0: nowhere): its row takes it now, or when it is added.
    void Settle(int portion, int tube, LPCTSTR tubeName);
    // The share (0 to 1) of part `portion`'s window in which its valve was
    // seen open at its tube: a row that reached a tube keeps that share of
    // its volume (the flow taken as even over the window). What the tube
    // name says of it is the Settle text's.
    void Keep(int portion, double share);
    // The part's place is final: its row joins the table.
    void Release(int portion);
    // Every waiting row joins the table, in part order (nothing more will
    // settle them: the commands were sent or dropped).
    void ReleaseAll();
    // A new run starts with an empty table.
    void RemoveAll();
    int GetRowCount() const { return m_Rows.GetCount(); }
    bool GetRow(int index, CMyFRCResultTableRow& row) const { return m_Rows.GetRow(index, row); }

    // The station's table queries (the subdevice forwards them).
    long GetTableCount() const { return 1; }
    bool GetTableInfo(long index, long* tableId, CString& name, CString& description, long* rows, long* cols);
    bool GetColumnInfo(long tableId, long col, long& valueType, long* defaultWidth, long* decimalPlaces,
                       long* hidden, long* disabled, CString& name, CString& tooltip);
    bool GetCellValue(long tableId, long row, long col, CString& value, long& style);

private:
    std::atomic<long>& m_nTableId;
    CFRCResultRows<CMyFRCResultTableRow> m_Rows;
    // Places settled by portion; the lock makes appending a row and
    // settling its part one step each (the worker appends, the sender
    // settles, on two threads).
    std::mutex m_SettleLock;
    std::map<int, std::pair<int, CString>> m_Settled;
    std::map<int, CMyFRCResultTableRow> m_Waiting;
    // The share of each part's window that reached its tube.
    std::map<int, double> m_Kept;

    // The row as it joins the table (under the settle lock).
    void AddFinal(CMyFRCResultTableRow row);
};
