#include "kvo/win/cobject.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kvo/win/codepage.h"

namespace {
struct ClassList {
    std::mutex lock;
    std::vector<CRuntimeClass*> classes;
};
ClassList& classList() {
    static ClassList* list = new ClassList;  // outlives every library's static destruction
    return *list;
}
}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr,
                                       nullptr};

CObject::~CObject() = default;

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
    const CRuntimeClass* mine = GetRuntimeClass();
    return mine && mine->IsDerivedFrom(cls);
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    if (!base) return FALSE;
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr) {
        // Compare by identity, and by name for a class whose object exists
        // once per library that compiled it.
        if (c == base || std::strcmp(c->m_lpszClassName, base->m_lpszClassName) == 0) return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
    if (!className) return nullptr;
    auto& list = classList();
    std::lock_guard g(list.lock);
    for (auto it = list.classes.rbegin(); it != list.classes.rend(); ++it)
        if (std::strcmp((*it)->m_lpszClassName, className) == 0) return *it;
    return nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR className) {
    if (!className) return nullptr;
    return FromName(kvo::win::toUtf8(className).c_str());
}

CRuntimeClassRegistration::CRuntimeClassRegistration(CRuntimeClass* cls) : m_class(cls) {
    auto& list = classList();
    std::lock_guard g(list.lock);
    list.classes.push_back(cls);
}

CRuntimeClassRegistration::~CRuntimeClassRegistration() {
    auto& list = classList();
    std::lock_guard g(list.lock);
    auto it = std::find(list.classes.begin(), list.classes.end(), m_class);
    if (it != list.classes.end()) list.classes.erase(it);
}
