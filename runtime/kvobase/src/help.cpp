// Context help and tooltip routines, and the sink that help requests go to.
#include "Help.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <string>
#include <utility>

#include "kvo/win/resource.h"

namespace kvo::base {
namespace {

// Created on first use, so that another module's static constructors can set a sink before this
// file's own globals would be ready.
std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}
HelpSink& sinkSlot() {
    static HelpSink sink;
    return sink;
}

}  // namespace

// Hands back the sink it replaces, so that the caller can restore it later; an empty sink drops
// the requests.
HelpSink setHelpSink(HelpSink sink) {
    std::lock_guard<std::mutex> guard(sinkLock());
    return std::exchange(sinkSlot(), std::move(sink));
}

void showHelp(const HelpRequest& request) {
    HelpSink sink;
    {
        std::lock_guard<std::mutex> guard(sinkLock());
        // A copy, so that a sink which replaces itself during the call does not destroy the
        // function being run.
        sink = sinkSlot();
    }
    // The sink runs outside the lock: it may show a window or ask for help again.
    if (sink) sink(request);
}

// Requests are kept here and not passed on to the previous sink. The destructor puts that one
// back, so nested captures must end in reverse order.
HelpCapture::HelpCapture() {
    m_previous = setHelpSink([this](const HelpRequest& request) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
    });
}

HelpCapture::~HelpCapture() { setHelpSink(std::move(m_previous)); }

// Returns a copy, so that the caller needs no lock to read it while new requests come in.
std::vector<HelpRequest> HelpCapture::requests() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void HelpCapture::clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.clear();
}

}  // namespace kvo::base

namespace {

// Tables are static data of the modules; one without its closing pair must
// not run the search off into other memory, so it ends here at the latest.
constexpr int kMaxHelpPairs = 4096;

bool loadHelpText(DWORD stringId, std::wstring& text) {
    return stringId != 0 && kvo::res::loadString(AfxGetResourceHandle(), stringId, text) && !text.empty();
}

// The answer of the last tooltip request that did not fit the record's own
// buffer; the tooltip reads it before it asks again.
std::mutex g_tipLock;
std::wstring g_wideTip;
std::string g_narrowTip;

}  // namespace

// The table is pairs of control id and string id, ended by a control id of 0. For {101, 2001, 102,
// 2002, 0, 0} and control 102, i = 1 matches helpIDs[2] and helpIDs[3] gives 2002. Of duplicates
// the first wins; 0 means no entry.
DWORD KvoFindHelpID(const DWORD* helpIDs, UINT controlId) {
    if (!helpIDs || controlId == 0) return 0;
    for (int i = 0; i < kMaxHelpPairs && helpIDs[2 * i] != 0; ++i) {
        if (helpIDs[2 * i] == controlId) return helpIDs[2 * i + 1];
    }
    return 0;
}

BOOL KvoHandleHelpMessage(const HELPINFO* info, const DWORD* helpIDs, int /*flags*/) {
    if (!info || !helpIDs || info->iCtrlId == -1 || info->iCtrlId == 0) return FALSE;
    const DWORD stringId = KvoFindHelpID(helpIDs, static_cast<UINT>(info->iCtrlId));
    if (stringId == 0) return FALSE;
    kvo::base::HelpRequest request;
    request.window = static_cast<HWND>(info->hItemHandle);
    request.command = kvo::base::kHelpContextPopup;
    request.context = stringId;
    // The request goes out even without a text; the sink still gets the string id in context.
    if (!loadHelpText(stringId, request.text)) request.text.clear();
    kvo::base::showHelp(request);
    return TRUE;
}

BOOL KvoNotifyQueryHelp(NMHDR* header, UINT* id, UINT* extra) {
    if (!header || !id) return FALSE;
    UINT wide = 0;
    UINT flags = 0;
    if (header->code == TTN_NEEDTEXTW) {
        wide = 1;
        flags = reinterpret_cast<NMTTDISPINFOW*>(header)->uFlags;
    } else if (header->code == TTN_NEEDTEXTA) {
        flags = reinterpret_cast<NMTTDISPINFOA*>(header)->uFlags;
    } else {
        return FALSE;
    }
    UINT control = static_cast<UINT>(header->idFrom);
    // Tools registered by window carry the handle in idFrom instead of an id. A window that is
    // gone gives 0, for which KvoFindHelpID finds no entry.
    if (flags & TTF_IDISHWND) {
        HWND tool = reinterpret_cast<HWND>(header->idFrom);
        control = IsWindow(tool) ? static_cast<UINT>(GetDlgCtrlID(tool)) : 0;
    }
    *id = control;
    if (extra) *extra = wide;
    return TRUE;
}

BOOL KvoNotifyShowHelp(NMHDR* header, UINT extra, UINT id, const CString& text, const DWORD* helpIDs, int /*flags*/) {
    if (!header || (header->code != TTN_NEEDTEXTW && header->code != TTN_NEEDTEXTA)) return FALSE;
    std::wstring tip(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    // The caller's text wins; the table is asked only when that is empty.
    if (tip.empty() && !loadHelpText(KvoFindHelpID(helpIDs, id), tip)) return FALSE;

    // The record says itself which form it is; `extra` only confirms it.
    const bool wide = header->code == TTN_NEEDTEXTW;
    (void)extra;
    std::lock_guard<std::mutex> guard(g_tipLock);
    if (wide) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        // Strictly less, to leave room for the terminator: in a buffer of 80, 79 characters fit
        // and 80 go to g_wideTip.
        if (tip.size() < std::size(info->szText)) {
            std::copy(tip.begin(), tip.end(), info->szText);
            info->szText[tip.size()] = L'\0';
            info->lpszText = info->szText;
        } else {
            g_wideTip = tip;
            info->lpszText = g_wideTip.data();
        }
    } else {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
        CStringA narrow(CString(tip.c_str()));
        std::string bytes(narrow.GetString(), static_cast<std::size_t>(narrow.GetLength()));
        // Measured after the conversion, as one character may take several bytes in the code page.
        if (bytes.size() < std::size(info->szText)) {
            std::copy(bytes.begin(), bytes.end(), info->szText);
            info->szText[bytes.size()] = '\0';
            info->lpszText = info->szText;
        } else {
            g_narrowTip = bytes;
            info->lpszText = g_narrowTip.data();
        }
    }
    return TRUE;
}

BOOL KvoIsButtonWindow(HWND window) {
    if (!window || !IsWindow(window)) return FALSE;
    wchar_t className[64] = {};
    if (GetClassNameW(window, className, static_cast<int>(std::size(className))) <= 0) return FALSE;
    std::wstring name(className);
    // Window class names ignore case, and the system registers this one as Button.
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towlower(c); });
    if (name != L"button") return FALSE;
    // The type is a number in the masked bits, not a set of flags, so it is compared whole; check
    // boxes, radio buttons and group boxes fail here.
    const auto type = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW) return FALSE;
    return IsWindowEnabled(window) && IsWindowVisible(window) ? TRUE : FALSE;
}
