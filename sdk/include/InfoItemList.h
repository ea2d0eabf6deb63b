// The lines of a device information report, in the order they were added.
#pragma once

#include <vector>

#include "InfoItem.h"

class InfoItemList : public std::vector<InfoItem> {
public:
    void Clear() { clear(); }
    // A line / a heading, appended.
    void Add(LPCTSTR name, LPCTSTR value) { push_back(InfoItem(name, value)); }
    void AddHeader(LPCTSTR value) { push_back(InfoItem(nullptr, value)); }
};
