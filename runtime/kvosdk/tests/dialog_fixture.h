// A small dialog made from a template, for the tests of the dialog
// functions: an edit, a check box, two combo boxes (one sorting), a push
// button and a check box with a third state, in that tab order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/win/resource.h"

namespace sdktest {

namespace drive = kvo::user::drive;
using kvo::res::DialogControl;
using kvo::res::DialogTemplate;

enum : int { kEdit = 100, kCheck = 101, kCombo = 102, kSortedCombo = 103, kButton = 104, kTriState = 105 };

inline DialogControl control(const wchar_t* cls, int id, DWORD style, short y) {
    DialogControl c;
    c.className = cls;
    c.id = static_cast<DWORD>(id);
    c.style = style | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    c.x = 5;
    c.y = y;
    c.cx = 80;
    c.cy = cls == std::wstring(L"COMBOBOX") ? 60 : 12;
    return c;
}

inline INT_PTR CALLBACK dialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

class DialogFunctions : public testing::Test {
protected:
    void SetUp() override {
        DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
        t.cx = 120;
        t.cy = 110;
        t.caption = L"Setup";
        t.fontSize = 8;
        t.fontFace = L"MS Shell Dlg";
        t.controls = {
            control(L"EDIT", kEdit, WS_BORDER, 5),
            control(L"BUTTON", kCheck, BS_AUTOCHECKBOX, 20),
            control(L"COMBOBOX", kCombo, CBS_DROPDOWNLIST, 35),
            control(L"COMBOBOX", kSortedCombo, CBS_DROPDOWNLIST | CBS_SORT, 55),
            control(L"BUTTON", kButton, BS_PUSHBUTTON, 75),
            control(L"BUTTON", kTriState, BS_AUTO3STATE, 92),
        };
        dialog_ = CreateDialogIndirectParamW(nullptr, &t, nullptr, dialogProc, 0);
        ASSERT_NE(dialog_, nullptr);
        ShowWindow(dialog_, SW_SHOW);
    }
    void TearDown() override {
        if (dialog_) DestroyWindow(dialog_);
    }
    HWND item(int id) const { return GetDlgItem(dialog_, id); }
    // The rows of a combo box, in the order it shows them.
    std::vector<std::wstring> rows(int id) const {
        std::vector<std::wstring> r;
        const auto count = SendMessageW(item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            SendMessageW(item(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            r.emplace_back(text);
        }
        return r;
    }

    HWND dialog_ = nullptr;
    kvo::base::AssertCapture asserts_;
};

}  // namespace sdktest
