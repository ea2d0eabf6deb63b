// The common method part a method page edits, found through its pool
// method: every page of every module asks for it before it exchanges
// anything. Called in a page's exchange on its window thread.
#pragma once

#include "DataClass.h"
#include "kvobase.h"

// The pool method's common part as the module's class. It needs the pool
// method and its common part, and, when `needConfig` is set, the
// subdevice's user configuration. Whatever is missing is reported
// ("pSubDeviceRWConfig", "pMethod", "pC") under the page's `source`, and the
// answer is null: the page then exchanges nothing.
template <class Common>
Common* GetPageCommon(bool needConfig, const CSubDeviceRWConfig* config, CBasePoolMethod* method, LPCTSTR source) {
    if (needConfig && !config) {
        KvoAssertFailed(source, __LINE__, L"pSubDeviceRWConfig");
        return nullptr;
    }
    if (!method) {
        KvoAssertFailed(source, __LINE__, L"pMethod");
        return nullptr;
    }
    auto* common = dynamic_cast<Common*>(method->GetCommon());
    if (!common) KvoAssertFailed(source, __LINE__, L"pC");
    return common;
}
