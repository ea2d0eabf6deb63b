// CObject and its run-time class information: the root of the framework's
// class tree (exceptions, files, and later windows and documents), with
// IsKindOf and dynamic creation by class.
#pragma once

#include "kvo/win/types.h"

// Gives a class derived from CObject a static record of its name, size, schema, creator and base,
// so that type checks and creation work from that record. A DECLARE macro goes into the class body
// and the matching IMPLEMENT macro into one source file. The base links form a chain from a class
// up to CObject, which IsDerivedFrom and IsKindOf are about. The DYNCREATE and SERIAL forms also
// define a registration object, needed before FromName can find the class.
class CObject;

// KVO_IMPLEMENT_RUNTIMECLASS fills this by position, so the order of the fields must match the
// macro.
struct KVO_API CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    // Null for classes implemented with IMPLEMENT_DYNAMIC, which have no creator.
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* (*m_pfnGetBaseClass)();
    CRuntimeClass* m_pNextClass;

    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // Classes declared with IMPLEMENT_DYNCREATE/SERIAL are found by name.
    static CRuntimeClass* FromName(LPCSTR className);
    static CRuntimeClass* FromName(LPCWSTR className);
};

// Makes a class known to CRuntimeClass::FromName while its library is
// loaded (the IMPLEMENT_DYNCREATE/SERIAL macros place one per class).
class KVO_API CRuntimeClassRegistration {
public:
    explicit CRuntimeClassRegistration(CRuntimeClass* cls);
    ~CRuntimeClassRegistration();
    CRuntimeClassRegistration(const CRuntimeClassRegistration&) = delete;
    CRuntimeClassRegistration& operator=(const CRuntimeClassRegistration&) = delete;

private:
    CRuntimeClass* m_class;
};

class KVO_API CObject {
public:
    virtual ~CObject();
    // A class without the macros inherits this and reports its nearest base that has them.
    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;
    virtual void AssertValid() const {}

    static CRuntimeClass classCObject;
    static CRuntimeClass* GetThisClass() { return &classCObject; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// Leaves the access at public, so members declared after the macro are public until the next
// specifier.
#define DECLARE_DYNAMIC(class_name)                  \
public:                                              \
    static CRuntimeClass class##class_name;          \
    static CRuntimeClass* GetThisClass();            \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

// The name is pasted into identifiers, so it must be a plain one without a namespace.
#define KVO_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create)                          \
    static CRuntimeClass* kvo_base_of_##class_name() { return RUNTIME_CLASS(base_class_name); }          \
    CRuntimeClass class_name::class##class_name = {#class_name, (int)sizeof(class class_name), schema,  \
                                                   create, &kvo_base_of_##class_name, nullptr};          \
    CRuntimeClass* class_name::GetThisClass() { return &class_name::class##class_name; }                \
    CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    KVO_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

// The class needs a default constructor and must not be abstract; the object comes from new.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                   \
    CObject* class_name::CreateObject() { return new class_name; }                         \
    KVO_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject) \
    static const CRuntimeClassRegistration kvo_registration_##class_name(&class_name::class##class_name);

// Differs from IMPLEMENT_DYNCREATE only in taking the schema from the caller instead of 0xFFFF.
#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                              \
    CObject* class_name::CreateObject() { return new class_name; }                         \
    KVO_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, class_name::CreateObject) \
    static const CRuntimeClassRegistration kvo_registration_##class_name(&class_name::class##class_name);
