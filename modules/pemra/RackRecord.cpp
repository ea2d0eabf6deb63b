/*
 * Builds a rack's one-line text, with volume and height rounded to whole numbers.
 */
#include "RackRecord.h"

CString RackRecord::GetText() const {
    CString text;
    text.Format(L"%s (%ux%u, %.0lfml, %.0lfmm)", Name.GetString(), Columns, Rows, Volume, Height);
    return text;
}
