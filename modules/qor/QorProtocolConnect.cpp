// CQorProtocol's connection: what ReadInstrument learnt, stored into the
// read-only configuration under the device lock (the station's threads read
// the configuration), or the demo instrument.
#include "CtrlApp.h"
#include "Device.h"
#include "QorModel.h"
#include "QorProtocol.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorTexts.h"
#include "afxmt.h"
#include "kvobase.h"
#include "kvo/sdk/device_link.h"
#include "qor_texts.h"

bool CQorProtocol::Connect(CROConfig* config) {
    CDevice* device = GetDevice();
    CQorDeviceRecord* record = Record("pD");
    // Without a device there is no record, no flag and no configuration to
    // fill: the connection fails instead of going on.
    if (!device || !record) return false;
    CQorROConfig* target = dynamic_cast<CQorROConfig*>(config ? config : device->GetROConfig());
    if (!KVO_ASSERT(target != nullptr)) return false;

    if (IsDemoMode()) {
        CSingleLock lock(device->GetLock(), TRUE);
        target->SetDemoDefaults();
        target->SetSerialNumber(LoadQorString(IDS_QOR_DEMO_SERIAL));
        ClassifyModel(*record, target->m_strDevName, target->m_strModel);
        return true;
    }
    // A streaming instrument keeps the identification it gave.
    if (record->m_bStreaming.load() && IsStreamingState(record->m_nState.load())) return true;
    // So does one this connection sequence has identified already (the
    // stream's set-up connects again): read once per connection.
    const std::uint64_t sequence = kvo::sdk::runningConnectionSequence(device);
    const bool own = target == device->GetROConfig();
    if (own && sequence != 0 && record->m_nIdentifiedInSequence.load() == sequence) return true;

    QorInstrumentFacts facts;
    if (!ReadInstrument(facts)) return false;
    auto* rw = dynamic_cast<CQorRWConfig*>(device->GetRWConfig());
    CSingleLock lock(device->GetLock(), TRUE);
    target->SetNames(facts.devName, facts.model, facts.oemName);
    target->SetSerialNumber(facts.serialNumber);
    target->SetFirmware(facts.firmware);
    target->SetASpec(facts.aSpec);
    target->SetVFDName(facts.vfdName);
    target->SetLampHours(facts.lampHours);
    target->SetLampID(facts.lampId);
    target->m_nWLMin = facts.wlMin;
    target->m_nWLMax = facts.wlMax;
    if (facts.hasOptions) target->SetOptionFlags(facts.optionByte);
    if (rw) target->m_nBaudRate = rw->m_SerialPipeConfig.m_nBaudRate;
    if (own) record->m_nIdentifiedInSequence.store(sequence);
    return true;
}
