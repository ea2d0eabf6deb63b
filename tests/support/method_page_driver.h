// A method page as its property control shows it, for the modules' page
// tests: the page made over a stand-in owner and a method, created as a
// child of the owner's sheet window (m_HelperDlg), with the user's moves
// (type, choose, click) and reads of its controls. Test code only; used on
// the test's (window) thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <afxwin.h>

#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace kvo::test {

template <class Page, class Owner, class Method>
class MethodPageDriver {
public:
    MethodPageDriver(Owner& owner, Method& method) : m_rOwner(owner), m_rMethod(method) {}
    ~MethodPageDriver() { Close(); }
    MethodPageDriver(const MethodPageDriver&) = delete;
    MethodPageDriver& operator=(const MethodPageDriver&) = delete;

    // A new page on the method, shown; an open one is closed first.
    bool Open(bool readOnly = false) {
        kvo::user::clearMessageBoxLog();
        Close();
        m_Page = std::make_unique<Page>(&m_rOwner, &m_rMethod);
        m_Page->SetReadOnly(readOnly);
        const bool made = m_Page->Create(m_Page->GetTemplateID(), &m_rOwner.m_HelperDlg);
        if (made) m_Page->ShowWindow(SW_SHOW);
        kvo::user::drive::pump();
        return made;
    }
    void Close() {
        if (m_Page && m_Page->GetSafeHwnd()) m_Page->DestroyWindow();
        m_Page.reset();
        kvo::user::drive::pump();
    }
    // The page's values into the method; false when the page refused them.
    bool Save() { return m_Page->UpdateData(TRUE) == TRUE; }

    HWND Item(int id) const { return ::GetDlgItem(m_Page->GetSafeHwnd(), id); }
    std::wstring Selected(int id) const { return kvo::user::drive::selectionText(Item(id)); }
    std::wstring Text(int id) const { return kvo::user::drive::text(Item(id)); }
    bool Enabled(int id) const { return kvo::user::drive::isEnabled(Item(id)); }
    bool Checked(int id) const { return kvo::user::drive::checkState(Item(id)) == static_cast<UINT>(BST_CHECKED); }
    void Type(int id, const wchar_t* value) { ASSERT_TRUE(kvo::user::drive::type(Item(id), value)) << id; }
    void Choose(int id, const wchar_t* entry) { ASSERT_TRUE(kvo::user::drive::choose(Item(id), entry)) << id; }
    void Click(int id) { ASSERT_TRUE(kvo::user::drive::click(Item(id))) << id; }

private:
    Owner& m_rOwner;
    Method& m_rMethod;
    std::unique_ptr<Page> m_Page;
};

}  // namespace kvo::test
