// The station's host for a module's ActiveX controls (property pages,
// monitors): a container window, the client site with its in-place site
// and ambient properties, and keyboard forwarding.
//
// A control is hosted the OLE way: IOleObject::SetClientSite with the
// host's site, then DoVerb(OLEIVERB_INPLACEACTIVATE) with the container
// window as parent. The site's in-place window is the container, so a
// control that passes its default command (IDOK) on reaches the container;
// its ambient IDispatch answers DISPID_AMBIENT_BACKCOLOR. Keyboard input is
// forwarded as message 0x8300 (lParam: the MSG; 1 means consumed) and then
// through IOleInPlaceActiveObject::TranslateAccelerator.
//
// Everything runs on the thread that made the host, which owns the
// container window and so the control's window.
#pragma once

#include <memory>
#include <vector>

#include <ocidl.h>
#include <olectl.h>
#include <windows.h>
#include <winuser.h>

namespace kvo::station {

// The station's keyboard pre-translation request to a hosted control.
inline constexpr UINT kForwardMessage = 0x8300;

class ControlHost {
public:
    struct Command {
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    struct State;  // shared by the container window and the site

    // Makes the container window: a top-level window of the given client
    // size; the control is placed at `position` inside it.
    explicit ControlHost(COLORREF backColor = RGB(240, 240, 240), RECT position = {0, 0, 600, 400},
                         SIZE clientSize = {640, 480});
    ~ControlHost();  // close(), then the container window goes
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // SetClientSite with the host's site, then DoVerb(INPLACEACTIVATE).
    // Answers the first failure (E_NOINTERFACE for an object that is no
    // IOleObject; E_UNEXPECTED while another control is hosted).
    HRESULT host(IUnknown* control);
    // Deactivates and closes the control, takes the site back, releases it.
    void close();

    HWND containerWindow() const;
    // The control's window as its IOleWindow reports it (null: none).
    HWND controlWindow() const;

    // A keyboard message to the hosted control: first 0x8300 to its
    // window, then its TranslateAccelerator. True when the control took it.
    bool forwardKey(MSG& msg);
    // A key press on the focused window as the station's loop handles it:
    // forwarded, and dispatched normally when the control leaves it.
    bool pressKey(int virtualKey);

    // The ambient back colour; setting it tells the control
    // (IOleControl::OnAmbientPropertyChange).
    COLORREF backColor() const;
    void setBackColor(COLORREF color);
    // How often the control read the ambient back colour.
    int backColorReads() const;

    // WM_COMMAND messages the container window received, oldest first.
    std::vector<Command> containerCommands() const;

private:
    class Site;
    std::shared_ptr<State> m_state;
    Site* m_site = nullptr;
    IOleObject* m_control = nullptr;
};

}  // namespace kvo::station
