// The RTF picture group of an enhanced metafile: how the scan documents and
// the graph's own RTF copy embed a chart. Pure over the metafile's bytes;
// any thread.
#pragma once

#include <windows.h>

#include <vector>

#include "kvo/win/cstring.h"

// "{\*\shppict{\pict\picscalexS\picscaleyS\picwW\pichH\picwgoalGW\pichgoalGH\emfblip"
// with the metafile's frame (0.01 mm) as W x H, its size in twips (halves
// rounded up) as the goal, the scale that shows it `wantedWidth` (0.01 mm)
// wide, then every byte as two hex digits, 64 bytes a line, and "}}".
// Empty for no metafile, an unreadable one, or one whose frame has no width
// (a graph never laid out), which no scale can be computed for.
CString EmfToRtfPicture(HENHMETAFILE metafile, unsigned wantedWidth);

// An enhanced metafile's frame (0.01 mm) and bytes; false for no metafile or
// an unreadable one.
bool ReadEmfPicture(HENHMETAFILE metafile, RECTL& frame, std::vector<BYTE>& bytes);

// One picture group of `bytes`: "{" + `destination` +
// "{\pict\picscalexS\picscaleyS\picwW\pichH\picwgoalGW\pichgoalGH" + `kind`,
// a line feed, the bytes as lower-case hex digits (a line feed after every
// 64), and "}}" with a line feed; W x H is `frame`'s right and bottom, the
// goal their twips as above.
CString RtfPictureGroup(LPCTSTR destination, LPCTSTR kind, unsigned scale, const RECTL& frame,
                        const std::vector<BYTE>& bytes);
