// What the station is told of a device's errors, recorded for the tests of
// any module: bound with the device's SetErrorSink, it keeps each report's
// severity, code and text. The reports come on whichever thread the module
// reports from (poll, station); the recorder locks.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Device.h"

namespace kvo_test {

class RecordingDeviceErrors : public ICOMErrors {
public:
    struct Report {
        long severity, code;
        std::wstring text;
    };
    void OnError(long, long, long severity, long error, LPCTSTR msg, long) override {
        std::lock_guard g(m_Lock);
        m_Reports.push_back({severity, error, msg ? msg : L""});
    }
    void OnStart(long, long, long, long, long, long) override {}
    void OnEvent(long, long, long, long, long, double, LPCTSTR, long, long, long) override {}
    void OnAuxiliarySignal(long, long, long, long, long) override {}
    void OnStateChanged(long, long, long, long) override {}
    void OnBarcodeID(long, long, long, LPCTSTR, long) override {}
    std::vector<Report> Reports() const {
        std::lock_guard g(m_Lock);
        return m_Reports;
    }

private:
    mutable std::mutex m_Lock;
    std::vector<Report> m_Reports;
};

}  // namespace kvo_test
