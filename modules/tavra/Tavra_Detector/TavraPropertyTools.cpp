/*
 * Finds a channel's records in the device configurations, words a connection's caption and writes
 * the audit of a PDA method. A lookup casts the configuration to its Tavra type, picks the vector
 * by subdevice kind and then checks the index, and a failure at any of these steps ends in a null
 * pointer. The audit compares field by field and calls the sink for a difference, so two equal
 * methods produce no message.
 */
#include "TavraPropertyTools.h"

#include <afxwin.h>

#include "TavraClassIds.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "pages_ids.h"

namespace {

template <class Record>
Record* recordAt(std::vector<Record>& records, long index) {
    if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return nullptr;
    // The pointer leads into the vector's own storage, so it is valid until the vector reallocates
    // or drops the element; look the record up again after the configuration changes.
    return &records[static_cast<std::size_t>(index)];
}

// The user and read-only configurations keep their channel records in
// vectors of the same names, one per subdevice kind.
template <class Result, class Config>
Result* recordOf(Config* config, REFCLSID kind, long index) {
    if (!config) return nullptr;
    if (IsEqualCLSID(kind, TAVRA_CLSID_DETECTOR)) return recordAt(config->m_Tavra_DetectorConfig, index);
    if (IsEqualCLSID(kind, TAVRA_CLSID_MATHDETECTOR)) return recordAt(config->m_Tavra_MathDetectorConfig, index);
    if (IsEqualCLSID(kind, TAVRA_CLSID_PDADETECTOR)) return recordAt(config->m_Tavra_PDADetectorConfig, index);
    return nullptr;
}

CString yesNo(DWORD value) {
    CString text;
    text.LoadString(value ? 3773 : 3774);
    return text;
}

}  // namespace

CSubDeviceRWConfig* GetTavraSubDeviceRWRecord(CRWConfig* config, REFCLSID kind, long index) {
    return recordOf<CSubDeviceRWConfig>(dynamic_cast<CTavraRWConfig*>(config), kind, index);
}

CSubDeviceROConfig* GetTavraSubDeviceRORecord(CROConfig* config, REFCLSID kind, long index) {
    return recordOf<CSubDeviceROConfig>(dynamic_cast<CTavraROConfig*>(config), kind, index);
}

CString GetTavraConnectionCaption(const CRWConfig* config) {
    CString caption;
    const auto* tavra = dynamic_cast<const CTavraRWConfig*>(config);
    if (!tavra) return caption;
    // Whatever is not the serial interface is captioned as a network connection. The serial port
    // index counts from zero, so index 0 reads COM1.
    if (tavra->m_nInterface != CTavraRWConfig::INTERFACE_SERIAL)
        caption.Format(L"TCP_IP %s", tavra->m_TCPPipeConfig.GetAddressText().GetString());
    else
        caption.Format(L"COM%d", tavra->m_SerialPipeConfig.GetPortIndex() + 1);
    return caption;
}

void AuditPDADetectorMethodChange(const CTavraCommonDetectorMethod& oldMethod,
                                  const CTavraCommonDetectorMethod& newMethod, const TavraAuditSink& sink) {
    // The arguments go unchecked into a printf-style format loaded by `id`, so their number, order
    // and types must match that string's placeholders. That is why the callers widen each WORD to
    // UINT or double first.
    auto write = [&](UINT id, auto... args) {
        CString text;
        text.Format(id, args...);
        sink(id, text);
    };
    // The spectrum's own rate: the common sample rate is the channels'.
    const WORD oldRate = oldMethod.m_ConfigPars.wSpectrumRate;
    const WORD newRate = newMethod.m_ConfigPars.wSpectrumRate;
    if (oldRate != newRate) write(3022, static_cast<double>(oldRate), static_cast<double>(newRate), L"Hz");
    const TAVRA_SPECTRUM_PARS& o = oldMethod.m_SpectrumPars;
    const TAVRA_SPECTRUM_PARS& n = newMethod.m_SpectrumPars;
    auto number = [&](UINT id, WORD before, WORD after) {
        if (before != after) write(id, static_cast<UINT>(before), static_cast<UINT>(after), L"nm");
    };
    // These messages take one argument more than those of `number`, the letter S ahead of the
    // values, so an id cannot be moved from one helper to the other without changing its string.
    auto perSpectrum = [&](UINT id, WORD before, WORD after) {
        if (before != after) write(id, L'S', static_cast<UINT>(before), static_cast<UINT>(after), L"nm");
    };
    number(IDS_TAVRA_AUDIT_START_WL, o.wStartWL, n.wStartWL);
    number(IDS_TAVRA_AUDIT_STOP_WL, o.wStopWL, n.wStopWL);
    perSpectrum(3603, o.wSampleBW, n.wSampleBW);
    perSpectrum(3604, o.wRefWL, n.wRefWL);
    perSpectrum(3605, o.wRefBW, n.wRefBW);
    // The field counts as yes or no, so a change from 1 to 2 is no difference. The temporary
    // strings of yesNo live until the whole call has ended, which keeps their GetString pointers
    // valid while the text is formatted.
    if ((o.dwRefUse != 0) != (n.dwRefUse != 0))
        write(3606, L'S', yesNo(o.dwRefUse).GetString(), yesNo(n.dwRefUse).GetString());
}

void WidenTavraDialogItem(HWND dialog, int id, int minWidth) {
    HWND item = dialog ? ::GetDlgItem(dialog, id) : nullptr;
    if (!item) return;
    RECT rect{};
    ::GetWindowRect(item, &rect);
    const int width = rect.right - rect.left;
    // An item that is already wide enough is left alone, so repeated calls with the same width
    // change nothing after the first.
    if (width >= minWidth) return;
    ::SetWindowPos(item, nullptr, 0, 0, minWidth, rect.bottom - rect.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
