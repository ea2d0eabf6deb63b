// The part of a Tavra Detector or MathDetector method that belongs to the
// channel: the range and the sign flags the station keeps in its instrument
// data ("m_Instrument"/"m_ExtSign": bit 0 a flag, bits 1-2 a two-bit field;
// bits 3-7 mean nothing). The two kinds are this one behaviour under two
// class names; `Self` names them (kClassName, kSource, kCast) and is what
// copies and comparisons insist on.
#pragma once

#include "DetectorSpecificMethod.h"
#include "kvobase.h"

template <class Self>
class CTavraSignFlagsSpecificMethod : public CDetectorSpecificMethod {
public:
    static constexpr BYTE kDefaultSignFlags = 0x01;

    CTavraSignFlagsSpecificMethod() { m_nSignFlags = kDefaultSignFlags; }

    LPCTSTR GetClassName() const { return Self::kClassName; }
    void SetDefault() override {
        CDetectorSpecificMethod::SetDefault();
        m_nSignFlags = kDefaultSignFlags;
    }
    CSpecificMethod& operator=(const CSpecificMethod& a) override {
        CDetectorSpecificMethod::operator=(a);
        if (auto* other = dynamic_cast<const Self*>(&a))
            m_nSignFlags = other->m_nSignFlags;
        else
            KvoAssertFailed(Self::kSource, __LINE__, Self::kCast);
        return *this;
    }
    // Equal ranges and equal flag and two-bit field.
    bool operator==(const CSpecificMethod& a) const override {
        if (!CDetectorSpecificMethod::operator==(a)) return false;
        if (auto* other = dynamic_cast<const Self*>(&a)) return CompareModeFlags(m_nSignFlags, other->m_nSignFlags);
        KvoAssertFailed(Self::kSource, __LINE__, Self::kCast);
        return false;
    }
    // The range only: the sign flags belong to the station's instrument data.
    void Save(CKeyNode* node) override {
        if (node) CDetectorSpecificMethod::Save(node);
    }
    // The range, then the sign flags; without the instrument data the flags
    // return to their defaults, with it but without the flags they stay and
    // the load fails.
    bool Load(CKeyNode* node) override {
        if (!node || !CDetectorSpecificMethod::Load(node)) return false;
        if (const CKeyNode* instrument = node->FindChild(L"m_Instrument")) {
            long stored = 0;
            if (!instrument->GetValue(L"m_ExtSign", &stored)) return false;
            m_nSignFlags = static_cast<BYTE>(stored & 0xFF);  // the low byte, whole
            return true;
        }
        m_nSignFlags = kDefaultSignFlags;
        return true;
    }

    BYTE m_nSignFlags;
};
