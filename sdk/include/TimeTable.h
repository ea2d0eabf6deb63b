// TTimeTable<Item, Rows>: a method's time program, a row count and always
// exactly `Rows` rows of `Item` (a data class with a time and its settings,
// kept in ascending order of time by the editors). Only rows 0..count-1 are
// in use; the rows behind them keep what they last held and are saved and
// copied with the rest, so a table saved by an older module reads back
// unchanged.
//
// Key tree: the integer "MethodTabRows" and one child "MethodTabStep<n>" per
// row 0..Rows-1, whatever the count. The count comes from outside (the
// station's stored method): a stored count outside 0..Rows is brought into
// that range and fails the load, so no walk over the rows in use ever
// leaves the rows that exist.
//
// No lock of its own: the method part that holds it is used under its pool
// method's lock (station, window and poll threads).
#pragma once

#include <algorithm>

#include "DataClass.h"
#include "kvobase.h"

template <class Item, int Rows>
class TTimeTable : public CDataClass {
    static_assert(Rows > 0, "a time table has rows");

public:
    static constexpr int kRows = Rows;

    TTimeTable() { TTimeTable::SetDefault(); }
    TTimeTable(const TTimeTable&) = default;
    TTimeTable& operator=(const TTimeTable& other) {
        TTimeTable::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    // Always embedded in a method part: no class name of its own.
    LPCTSTR GetClassName() const override { return nullptr; }

    // No rows in use, every row at its defaults.
    void SetDefault() override {
        CDataClass::SetDefault();
        m_nCount = 0;
        for (Item& row : m_Rows) row.SetDefault();
    }

    bool Save(CKeyNode* node) override {
        if (!node) return false;
        CDataClass::Save(node);
        node->SetValue(L"MethodTabRows", m_nCount, 0);
        for (int i = 0; i < Rows; ++i) m_Rows[i].SaveChild(StepKey(i), node);
        return true;
    }

    // Every row is tried, whatever failed before; true only when the count
    // and every row were read and the count lay within 0..Rows.
    bool Load(CKeyNode* node) override {
        if (!CDataClass::Load(node)) return false;
        bool ok = node->GetValue(L"MethodTabRows", &m_nCount);
        if (m_nCount < 0 || m_nCount > Rows) {
            m_nCount = ClampCount(m_nCount);
            ok = false;
        }
        for (int i = 0; i < Rows; ++i) ok = m_Rows[i].LoadChild(StepKey(i), node) && ok;
        return ok;
    }

    // All rows, the ones behind the count too.
    CDataClass& operator=(const CDataClass& a) override {
        auto* other = dynamic_cast<const TTimeTable*>(&a);
        if (!other) {
            KvoAssertFailed(L"TTimeTable", __LINE__, L"dynamic_cast<const TTimeTable *>(&a)");
            return *this;
        }
        if (other == this) return *this;
        m_nCount = ClampCount(other->m_nCount);
        for (int i = 0; i < Rows; ++i) m_Rows[i] = other->m_Rows[i];
        return *this;
    }

    // The same count and the same rows in use; the rows behind the count do
    // not matter.
    bool operator==(const CDataClass& a) const override {
        auto* other = dynamic_cast<const TTimeTable*>(&a);
        if (!other || m_nCount != other->m_nCount) return false;
        for (int i = 0; i < GetCount(); ++i)
            if (!(m_Rows[i] == static_cast<const CDataClass&>(other->m_Rows[i]))) return false;
        return true;
    }
    using CDataClass::operator!=;

    int GetCount() const { return static_cast<int>(ClampCount(m_nCount)); }
    void SetCount(long count) { m_nCount = ClampCount(count); }
    // Row `index` (0..Rows-1); the index is kept inside the rows that exist.
    Item& GetRow(int index) { return m_Rows[ClampRow(index)]; }
    const Item& GetRow(int index) const { return m_Rows[ClampRow(index)]; }

    // Removes the rows first..last (each kept within the rows that exist):
    // the rows in use behind them move up, the places they leave return to
    // their defaults. Rows that are not in use, and a range whose first row
    // lies behind its last, remove nothing.
    void RemoveRows(int first, int last) {
        const int count = GetCount();
        first = ClampRow(first);
        last = ClampRow(last);
        if (first > last || first >= count) return;
        int end = first;
        for (int from = last + 1; from < count; ++from, ++end) m_Rows[end] = m_Rows[from];
        for (int i = end; i < count; ++i) m_Rows[i].SetDefault();
        m_nCount = end;
    }

    long m_nCount = 0;
    Item m_Rows[Rows];

private:
    static long ClampCount(long count) { return std::clamp<long>(count, 0, Rows); }
    static int ClampRow(int index) { return std::clamp(index, 0, Rows - 1); }
    static CString StepKey(int index) {
        CString key;
        key.Format(L"MethodTabStep%d", index);
        return key;
    }
};
