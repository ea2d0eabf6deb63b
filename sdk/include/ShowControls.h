// ShowControls: shows or hides the standard dialog items of a property
// control by role. The roles are 1 to 8 (the control answers the item of a
// role with GetControlId and whether it applies with IsControlVisible); the
// role list ends at a 0, or at the role 10, which stands for all eight roles
// and ends the list too.
//
// In the all-roles form the hardware-configuration button (role 3) takes
// the place of the load button (role 1) while that one is hidden, so an
// unbound control has no gap where the load button would be. Nothing moves
// it back when role 1 shows again: both buttons then stand where the first
// layout left them, which is the layout the control's template gives.
#pragma once

#include <initializer_list>

#include <windows.h>

namespace kvo::sdk {

inline constexpr int kAllControlRoles = 10;
inline constexpr int kFirstControlRole = 1;
inline constexpr int kLastControlRole = 8;

}  // namespace kvo::sdk

template <class Control>
void ShowControls(Control* control, bool show, std::initializer_list<int> roles) {
    if (!control) return;
    HWND hWnd = control->m_hWnd;
    if (!hWnd || !::IsWindow(hWnd) || roles.size() == 0 || *roles.begin() == 0) return;
    auto showRole = [&](int role) {
        const bool visible = show && control->IsControlVisible(role);
        ::ShowWindow(::GetDlgItem(hWnd, static_cast<int>(control->GetControlId(role))), visible ? SW_SHOW : SW_HIDE);
        return visible;
    };
    for (int role : roles) {
        if (role == 0) return;
        if (role != kvo::sdk::kAllControlRoles) {
            showRole(role);
            continue;
        }
        for (int each = kvo::sdk::kFirstControlRole; each <= kvo::sdk::kLastControlRole; ++each) {
            if (each == 1 && !(show && control->IsControlVisible(1))) {
                HWND load = ::GetDlgItem(hWnd, static_cast<int>(control->GetControlId(1)));
                HWND config = ::GetDlgItem(hWnd, static_cast<int>(control->GetControlId(3)));
                RECT place{};
                if (load && config && ::GetClientRect(load, &place)) {
                    ::MapWindowPoints(load, hWnd, reinterpret_cast<POINT*>(&place), 2);
                    ::SetWindowPos(config, nullptr, place.left, place.top, place.right - place.left,
                                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
                }
            }
            showRole(each);
        }
        return;
    }
}
