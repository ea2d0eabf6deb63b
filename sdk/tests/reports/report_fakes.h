// Test doubles of the report tests: a time zone held for one test, and a
// report source whose logs and information lines a test scripts.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DeviceReportSource.h"
#include "SDKException.h"
#include "afx.h"

namespace reports_test {

class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", tz, 1);
        _tzset();
    }
    ~ZoneGuard() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        _tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

// Serves logs of `errorCount` / `eventCount` entries in chunks of 8 and 4 as
// an instrument does (entry k has ID k and a time that falls with k, so the
// read order is not the sorted order); `failFrom` fails every request from
// that call on; `endless` answers full chunks for ever.
class FakeReportSource : public IDeviceReportSource {
public:
    size_t errorCount = 0, eventCount = 0;
    int failFrom = -1;
    int throwFrom = -1;  // from that call on, the link fails under the reader (CSDKException)
    bool endless = false;
    bool fullChunkWithoutEntries = false;
    int infoReads = 0, errorCalls = 0, eventCalls = 0;
    std::vector<DWORD> errorStarts;
    std::vector<InfoItem> lines{InfoItem(nullptr, L"Parameters"), InfoItem(L"Model", L"Tavra-T600")};
    std::function<void()> onRead;  // runs inside every read (to look at the dialog meanwhile)

    bool BuildDeviceInfoReport(DeviceInfoReport* report) override {
        ++infoReads;
        if (onRead) onRead();
        if (throwFrom >= 0 && infoReads > throwFrom) throw new CSDKException(1041, 104, L"connection reset");
        if (!report) return false;
        report->m_Items.Clear();
        for (const InfoItem& item : lines) report->m_Items.push_back(item);
        CString count;
        count.Format(L"%d", infoReads);
        report->m_Items.Add(L"Reads", count);
        return true;
    }
    bool ReadErrorLog(DWORD& start, ErrorLogList& list) override {
        errorStarts.push_back(start);
        if (onRead) onRead();
        const int call = errorCalls++;
        if (throwFrom >= 0 && call >= throwFrom) throw new CSDKException(1041, 104, L"connection reset");
        if (failFrom >= 0 && call >= failFrom) return false;
        if (fullChunkWithoutEntries) return true;
        const size_t n = endless ? 8 : std::min<size_t>(8, start < errorCount ? errorCount - start : 0);
        for (size_t i = 0; i < n; ++i) {
            ErrorLogEntry e;
            e.m_nID = static_cast<LONG>(start + i);
            e.m_dHours = 1000.0 - static_cast<double>(start + i);
            e.m_nState = 6;
            e.m_nPreviousState = 2;
            e.m_strText.Format(L"entry %d", e.m_nID);
            list.push_back(e);
        }
        start += static_cast<DWORD>(n);
        return n == 8;
    }
    bool ReadEventLog(DWORD& start, EventLogList& list) override {
        const int call = eventCalls++;
        if (failFrom >= 0 && call >= failFrom) return false;
        const size_t n = endless ? 4 : std::min<size_t>(4, start < eventCount ? eventCount - start : 0);
        for (size_t i = 0; i < n; ++i) {
            EventLogEntry e;
            e.Set(static_cast<LONG>(start + i), 7, static_cast<LONG>(36000 - 3600 * (start + i)), L"event");
            list.push_back(e);
        }
        start += static_cast<DWORD>(n);
        return n == 4;
    }
};

}  // namespace reports_test
