// The data exchange of method-page controls that every module's pages share:
// list positions against stored values, numeric edits that only refuse what a
// user could correct, radio groups, and the refusal of a value a page cannot
// store. Called inside a page's DoDataExchange on its window thread.
#pragma once

#include <afxwin.h>

#include <type_traits>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CMyNumEdit;

// A list position against a stored value: loading selects value - base (a
// value below base selects the first entry); saving stores the selection +
// base. A list without a selection - the stored value is none of its
// entries - leaves the value as it is, rather than storing -1 cut to the
// field's width.
template <class Field>
void DDX_PageList(CDataExchange* pDX, int id, Field& value, int base = 0) {
    HWND combo = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        const int index = static_cast<int>(::SendMessage(combo, CB_GETCURSEL, 0, 0));
        if (index >= 0) value = static_cast<Field>(index + base);
        return;
    }
    int index = static_cast<int>(value) - base;
    if (index < 0) index = 0;
    ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// A radio group whose first button is `id`; no checked button on saving
// leaves the value as it is.
void DDX_PageRadio(CDataExchange* pDX, int id, LONG& value);

// DDX_NumEdit for a field the user can change; a value it refuses leaves
// the field as it was. One the user cannot change (disabled, or a read-only
// edit) never refuses a save: it stores its value when that is within the
// range and otherwise leaves the stored value, so that no page is kept open
// by a value nobody could correct.
void DDX_PageNumEdit(CDataExchange* pDX, int id, CMyNumEdit& edit, int& value);
void DDX_PageNumEdit(CDataExchange* pDX, int id, CMyNumEdit& edit, double& value, int decimals);
// A record's LONG fields are int here, so they bind to the first one as they are.
static_assert(std::is_same_v<LONG, int>, "LONG fields are exchanged as int");

// Tells the user why the value of control `id` cannot be stored and fails
// the save (the exchange ends with the control focused). Does nothing while
// loading.
void RefusePageExchange(CDataExchange* pDX, int id, const CString& text);
