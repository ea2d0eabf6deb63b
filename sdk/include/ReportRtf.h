// The pieces the device information and log documents share: the RTF
// header (code page 1250, two fonts, four colours), the five identity lines,
// the "No data!" line, and the escaping of every text that goes into them.
#pragma once

#include "kvo/win/cstring.h"

// `text` as RTF shows it literally: "\", "{" and "}" escaped, characters
// beyond ASCII as \uN with a '?' fallback, control characters as blanks.
// Report values come from the instrument (names, serial numbers, a text the
// user wrote to it); unescaped they would end groups or inject control words
// and break the whole document.
CString RtfEscape(LPCTSTR text);

// The document header: the \rtf1 group's opening, font and colour tables.
CString RtfDocumentHeader();

// The five "{\b\i Label:}\tab value\par" lines, in their fixed order.
CString RtfIdentityLines(const CString& deviceName, const CString& serialNumber, const CString& firmwareVersion,
                         const CString& communication, const CString& driver);

// The red "No data!" line of an empty list.
CString RtfNoDataLine();
// "Incomplete: <reason>" in the same style, escaped; empty for no reason.
CString RtfIncompleteLine(const CString& reason);

// The log document's page: A4 landscape with 2 cm margins (14570 twips of
// text width). The log tables' columns need more than a portrait page gives
// them; a reader's default page would cut or fold the rows.
CString RtfLogPageSetup();
inline constexpr int kRtfLogTextWidth = 16838 - 2 * 1134;

// The frame both log tables share: the centred title, "Total Items:",
// the tab stops and the underlined column heads; then a hanging indent at
// the last column (`lastColumn`, twips) for the rows, so that a long
// description wraps within its column instead of under the first ones.
CString RtfLogTableHead(LPCTSTR title, size_t count, LPCTSTR tabStops, LPCTSTR columnHeads, int lastColumn);
