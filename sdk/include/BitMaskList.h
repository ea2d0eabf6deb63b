// Code masks as lists: the numbers of the set bits of a 64-bit error or
// warning mask (CBitMask64) or of one 32-bit word, and their text as the
// monitor and the reports show it ("63,5,1"; "---" for none).
#pragma once

#include <functional>
#include <vector>

#include "BitMask64.h"
#include "kvo/win/cstring.h"

// The code numbers of the set bits, rising.
using CCodeIndexList = std::vector<LONG>;

// Empties `list`, appends the code of every set bit from 0 up; answers the count.
int BitMaskToIndexList(const CBitMask64& mask, CCodeIndexList& list);
int BitMaskToIndexList32(DWORD mask, CCodeIndexList& list);

// The set codes joined by ",", highest first (FormatBitMaskList) or lowest
// first (FormatBitMaskList32); "---" when none is set. With maxCount >= 0
// at most that many codes are written, then ",..." marks the rest.
CString FormatBitMaskList(const CBitMask64& mask, int maxCount);
CString FormatBitMaskList32(DWORD mask, int maxCount);

// The text of a decode box: one line "%03d: <text>\r\n" per code of the
// rising `list`, the highest first, or `none` when the list is empty.
CString FormatCodeLines(const CCodeIndexList& list, const std::function<CString(int)>& text, const CString& none);
