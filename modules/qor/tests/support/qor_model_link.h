// Support of the Qor wire tests: a device with the Qor record that records
// its input notifications, and a Qor protocol whose exchanges reach the
// simulator's Qor model directly, through the module's own line layer (the
// model's answer lines are cut with CQorPipeProtocol and matched with its
// IsReplyTo; lines that answer nothing are kept as unsolicited).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Device.h"
#include "QorDeviceRecord.h"
#include "QorPipeProtocol.h"
#include "QorProtocol.h"
#include "kvo/sim/qor_model.h"

namespace qor_test {

class QorTestDevice : public CIndivisibleDevice, public IQorDeviceSite {
public:
    CQorDeviceRecord& GetQorRecord() override { return m_Record; }
    void OnInputChanged(int index, bool state) override { m_Edges.emplace_back(index, state); }

    CQorDeviceRecord m_Record;
    std::vector<std::pair<int, bool>> m_Edges;
};

class ModelLinkProtocol : public CQorProtocol {
public:
    explicit ModelLinkProtocol(CDevice* device, kvo::sim::qor::Options options = kvo::sim::qor::series18());

    kvo::sim::QorModel m_Model;
    // Every request line as sent.
    std::vector<std::string> m_Sent;
    std::vector<std::string> m_Unsolicited;
    // Faults of the link: refuse everything, or lose the next n answers.
    bool m_bInstrumentError = false;
    int m_nLoseAnswers = 0;

    const std::string& LastSent() const { return m_Sent.back(); }

protected:
    bool Exchange(const std::string& request, DWORD timeoutMs) override;

private:
    CQorPipeProtocol m_Layer;
    std::string m_Received;
};

}  // namespace qor_test
