// Numeric cells: each opens the in-place editor right-aligned with a fixed
// numeric kind, so the editor drops keys that would break the number. What
// the number means (range, conversion) is the owning table's business.
//
// In the Qor build the signed-integer cell, when its edit is ended, first
// rewrites its own text as the integer it reads ("  42abc" -> "42").
#pragma once

#include "GridCell.h"
#include "InPlaceEdit.h"

// What the five cells share: the editor they open.
class CGridCellNumericBase : public CGridCell {
public:
    BOOL Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) override;

protected:
    virtual int EditorKind() const = 0;
};

class CGridCellNumeric : public CGridCellNumericBase {
    DECLARE_DYNCREATE(CGridCellNumeric)
public:
    void EndEdit() override;

protected:
    int EditorKind() const override { return CInPlaceEdit::kindInt; }
};

class CGridCellNumericUInt : public CGridCellNumericBase {
    DECLARE_DYNCREATE(CGridCellNumericUInt)
protected:
    int EditorKind() const override { return CInPlaceEdit::kindUInt; }
};

class CGridCellNumericDbl : public CGridCellNumericBase {
    DECLARE_DYNCREATE(CGridCellNumericDbl)
protected:
    int EditorKind() const override { return CInPlaceEdit::kindDouble; }
};

class CGridCellNumericUDbl : public CGridCellNumericBase {
    DECLARE_DYNCREATE(CGridCellNumericUDbl)
protected:
    int EditorKind() const override { return CInPlaceEdit::kindUDouble; }
};

class CGridCellNumericHex : public CGridCellNumericBase {
    DECLARE_DYNCREATE(CGridCellNumericHex)
protected:
    int EditorKind() const override { return CInPlaceEdit::kindHex; }
};
