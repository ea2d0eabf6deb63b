// The steps a user takes to see a USB HID box's setup dialog refuse what was
// typed: type the values, press OK, see the dialog stay open, press Cancel.
// The message box that OK's checks show is answered with OK. Shared by the
// signal-box modules' setup-dialog tests.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kvo/user/drive.h"

namespace kvo::test {

// What the user types: control id and text, in order.
using TypedValues = std::vector<std::pair<int, const wchar_t*>>;

// Adds the steps to `script`; `stayed` tells afterwards whether the dialog
// was still open after OK.
inline void TypeOkThenCancel(kvo::user::drive::Script& script, TypedValues typed, bool& stayed) {
    namespace drive = kvo::user::drive;
    stayed = false;
    script
        .dialog([typed = std::move(typed), &stayed](HWND dialog) {
            for (const auto& [id, text] : typed)
                ASSERT_TRUE(drive::type(::GetDlgItem(dialog, id), text)) << "control " << id;
            drive::click(::GetDlgItem(dialog, IDOK));
            stayed = ::IsWindow(dialog) != FALSE;
            drive::click(::GetDlgItem(dialog, IDCANCEL));
        })
        .answer(IDOK);
}

}  // namespace kvo::test
