// Where the base runtime's help requests go. There is no help viewer here:
// the station installs a sink that shows or logs what was asked, tests
// capture the requests and assert on them. Without a sink requests are
// dropped (asking for help must never fail the caller).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kvo/win/types.h"

namespace kvo::base {

// Help commands as the Windows help engine names them.
inline constexpr UINT kHelpContext = 0x0001;       // HELP_CONTEXT: a topic by context id
inline constexpr UINT kHelpContextPopup = 0x0008;  // HELP_CONTEXTPOPUP: a popup text for a control

struct HelpRequest {
    HWND window = nullptr;  // the window the help is about (a control, a dialog)
    UINT command = 0;
    DWORD_PTR context = 0;  // the context id (a string id for popups)
    std::wstring text;      // the popup text, empty for topics
};

using HelpSink = std::function<void(const HelpRequest&)>;

// Installs the process-wide sink and answers the previous one.
KVO_API HelpSink setHelpSink(HelpSink sink);
// Hands one request to the sink.
KVO_API void showHelp(const HelpRequest& request);

// Records every request while it lives (tests); restores the previous sink.
class KVO_API HelpCapture {
public:
    HelpCapture();
    ~HelpCapture();
    HelpCapture(const HelpCapture&) = delete;
    HelpCapture& operator=(const HelpCapture&) = delete;

    std::vector<HelpRequest> requests() const;
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<HelpRequest> m_requests;
    HelpSink m_previous;
};

}  // namespace kvo::base
