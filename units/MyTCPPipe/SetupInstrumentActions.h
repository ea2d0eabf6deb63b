// What the setup dialogs of the instruments behind an XPort do alike beside
// their connection controls: hold the device's transaction guard around
// their own exchanges, read and write the owner's text the instrument keeps,
// and let the user pick an instrument from the LAN search. Header only, for
// the modules that compile this unit and units/XPortSearch; called on the
// window thread of the dialog, which the exchanges and the search block.
#pragma once

#include "CtrlApp.h"
#include "DevSearchList.h"
#include "Device.h"
#include "RWUserSpecDlg.h"
#include "SearchListDlg.h"
#include "XPortSearch.h"
#include "XPortSocketLink.h"

// Holds the device's transaction guard, so that no other thread's request
// comes between the dialog's exchanges.
class CDeviceExchangeScope {
public:
    explicit CDeviceExchangeScope(CDevice* device) : m_pDevice(device) { m_pDevice->BeginExchange(); }
    ~CDeviceExchangeScope() { m_pDevice->EndExchange(); }
    CDeviceExchangeScope(const CDeviceExchangeScope&) = delete;
    CDeviceExchangeScope& operator=(const CDeviceExchangeScope&) = delete;

private:
    CDevice* m_pDevice;
};

// The connection test of a setup dialog: the device's pipe built afresh
// from the edited configuration, `identify` run on a `Protocol` over the
// device under the transaction guard, and the pipe closed again whatever
// came of it. False when the pipe did not open or `identify` failed.
template <class Protocol, class Identify>
bool IdentifyOverEditedConnection(CDevice* device, Identify&& identify) {
    if (device->GetPipesCount() != 0) device->ClosePipe();
    bool found = false;
    if (device->OpenPipe()) {
        Protocol protocol(device);
        CDeviceExchangeScope exchange(device);
        found = identify(protocol);
    }
    device->ClosePipe();
    return found;
}

// What a connection test shows in the setup dialog's status line.
struct ConnectionTestTexts {
    CString searching;  // while it runs
    CString demo;       // in demo mode, where nothing is sent
    CString notFound;   // no instrument of the module's kind answered
};

// A setup dialog's connection test, once its controls are read into the
// edited configuration: `identify(protocol, name, model, serial, firmware)`
// over the freshly built pipe (IdentifyOverEditedConnection), its result in
// the status line `resultId` as "name-model, fw: firmware, sn: serial".
template <class Protocol, class Identify>
void ShowConnectionTest(CWnd* dialog, CDevice* device, int resultId, const ConnectionTestTexts& texts,
                        Identify&& identify) {
    dialog->SetDlgItemText(resultId, texts.searching);
    if (IsDemoMode()) {
        dialog->SetDlgItemText(resultId, texts.demo);
        return;
    }
    CString name, model, serial, firmware;
    const bool found = IdentifyOverEditedConnection<Protocol>(
        device, [&](Protocol& protocol) { return identify(protocol, &name, &model, &serial, &firmware); });
    CString result = texts.notFound;
    if (found)
        result.Format(L"%s-%s, fw: %s, sn: %s", name.GetString(), model.GetString(), firmware.GetString(),
                      serial.GetString());
    dialog->SetDlgItemText(resultId, result);
}

// The view EditInstrumentOwnersText takes of a device protocol whose
// identification is Identify (seven texts) and whose writer of the owner's
// text is WriteUserSpecification.
template <class Protocol>
class COwnersTextByIdentify {
public:
    explicit COwnersTextByIdentify(CDevice* device) : m_Protocol(device) {}
    bool ReadIdentification(CString* a, CString* b, CString* c, CString* d, CString* e, CString* f, CString* uSpec) {
        return m_Protocol.Identify(a, b, c, d, e, f, uSpec);
    }
    bool SetUserSpecification(const CString& text) { return m_Protocol.WriteUserSpecification(text); }

private:
    Protocol m_Protocol;
};

// Reads the owner's text with the identification of `Protocol` (a device
// protocol with ReadIdentification of seven texts and SetUserSpecification),
// lets the user edit it in `editor` and writes it back when the user sets
// it. Without communication the pipe is opened for this and closed again (a
// test leaves it closed); running communication owns its pipe. False when
// the pipe, the read or the write failed; a cancelled editor is no failure.
template <class Protocol>
bool EditInstrumentOwnersText(CDevice* device, CRWUserSpecDlg& editor) {
    const bool ownPipe = !device->IsRunning();
    bool ok = false;
    if (device->OpenPipe()) {
        Protocol protocol(device);
        CString text;
        bool read;
        {
            CDeviceExchangeScope exchange(device);
            read = protocol.ReadIdentification(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &text);
        }
        if (read) {
            editor.m_strUserSpec = text;
            ok = true;
            if (editor.DoModal() != 0) {
                CDeviceExchangeScope exchange(device);
                ok = protocol.SetUserSpecification(editor.m_strUserSpec);
            }
        }
    }
    if (ownPipe) device->ClosePipe();
    return ok;
}

// What a dialog's LAN search looks for and how its result list reads.
struct XPortPickTexts {
    CString caption;    // the result list's title and the message box's caption
    CString noneFound;  // told when the search found nothing
    CString vendor;     // the station's vendor text, for the list's name rule
};

// Searches the LAN for `filter` instruments probing `port` (under the wait
// cursor, queries to `broadcast` or everywhere when empty); nothing found is
// told over `owner`, otherwise the user picks in the result list, which
// comes up on the instrument at `current` when it is listed. True with the
// pick copied into `chosen`.
inline bool PickXPortInstrument(CWnd* owner, const SearchListLayout& layout, const XPortSearchTimes& times,
                                const CString& broadcast, LPCTSTR filter, int port, const XPortPickTexts& texts,
                                const CString& current, CDevSearch& chosen) {
    CDevSearchRecords list;
    {
        CWaitCursor wait;
        CXPortSocketLink link;
        link.SetBroadcastAddress(broadcast);
        CXPortSearch search(link);
        search.SetTimes(times);
        search.Find(list, filter, port);
    }
    if (list.IsEmpty()) {
        owner->MessageBox(texts.noneFound, texts.caption, MB_OK);
        return false;
    }
    CSearchListDlg choice(layout);
    choice.SetList(&list);
    choice.SetInfoText(texts.caption);
    choice.SetVendorText(texts.vendor);
    choice.SetSelectedIndex(FindDevSearchByIp(list, current));
    const CDevSearch* picked = GetDevSearchAt(list, static_cast<int>(choice.DoModal()));
    if (!picked) return false;
    chosen = *picked;
    return true;
}

// Where a setup dialog's LAN search looks and what it tells.
struct XPortAutoDetect {
    const SearchListLayout& layout;
    XPortSearchTimes times;
    CString broadcast;
    LPCTSTR filter;
    int port;
    XPortPickTexts texts;
};

// A setup dialog's AutoDetect for the instruments behind an XPort: in demo
// mode `test` runs instead; otherwise the device's pipe is closed while the
// LAN is searched, the user picks an instrument (the list comes up on the
// one at the address in `addressId`), its address goes into that field, and
// `test` runs for one that took a connection on its data port. The chosen
// interface stays as it is.
template <class Test>
void AutoDetectXPortInstrument(CWnd* dialog, CDevice* device, int addressId, const XPortAutoDetect& search,
                               Test&& test) {
    if (IsDemoMode()) {
        test();
        return;
    }
    device->ClosePipe();
    CString address;
    dialog->GetDlgItemText(addressId, address);
    CDevSearch record;
    if (!PickXPortInstrument(dialog, search.layout, search.times, search.broadcast, search.filter, search.port,
                             search.texts, address, record))
        return;
    dialog->SetDlgItemText(addressId, record.m_strAddress);
    // It took a connection on its data port during the search: identify it.
    if (record.m_nProbeResult == DEVSEARCH_ONLINE) test();
}

// A setup dialog's "Set User's Specification": the editor under `caption`,
// in demo mode on "Demo text" with nothing read or sent; otherwise over
// EditInstrumentOwnersText, a failure told as `problem` under the caption.
template <class Protocol>
void EditOwnersTextStep(CWnd* dialog, CDevice* device, const UserSpecDlgLayout& layout, const CString& caption,
                        const CString& problem) {
    CRWUserSpecDlg editor(layout);
    editor.SetText(caption);
    if (IsDemoMode()) {
        editor.m_strUserSpec = L"Demo text";
        editor.DoModal();
        return;
    }
    if (!EditInstrumentOwnersText<Protocol>(device, editor)) dialog->MessageBox(problem, caption, MB_OK);
}
