// Drawing: device contexts, pens, brushes, fonts, bitmaps, regions, icons
// and text, drawn headless over cairo. Also the drawing calls that Windows
// keeps beside the window system (FillRect, DrawText, DrawIconEx,
// LoadBitmap, LoadImage, ...), since they only need a device context.
//
// GDI objects live in this library's own handle table (they are not kernel
// handles); handles are never reused. Every call is safe from any thread;
// drawing is serialized across the process.
#pragma once

#include "kvo/win/types.h"
#include "windef.h"

// ---- object kinds, stock objects ---------------------------------------------
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
// Shares its index with HOLLOW_BRUSH, so a switch can carry a case for one of the two names but
// not both.
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// The colour behind this brush, and behind DC_PEN, is held per DC and set with SetDCBrushColor or
// SetDCPenColor. One stock handle can therefore paint red in one DC and blue in another.
#define DC_BRUSH 18
#define DC_PEN 19

// Not reachable as a colour built with RGB(), whose top byte is 0. That makes it a distinct
// failure answer for SetBkColor, GetBkColor, SetTextColor, GetTextColor and the DC pen and brush
// colour setters.
#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu
// The cast through LONG_PTR sets every bit of the pointer, so on a 64-bit build this differs from
// the 32-bit GDI_ERROR cast to a handle. SelectObject here reports failure as null, not as this
// value.
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

// ---- pens and brushes ------------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// An ExtCreatePen style word packs four fields, and these masks take it apart. 0x00012201 splits
// into PS_DASH (& 0xF), PS_ENDCAP_FLAT (0x200), PS_JOIN_MITER (0x2000) and PS_GEOMETRIC (0x10000).
// PS_SOLID, round caps, round joins and PS_COSMETIC are 0, so they can be recognised only by
// masking and comparing, not with a bit test.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

#define BS_SOLID 0
// A valid brush that paints nothing: Canvas::setBrush returns false for it and the cairo source
// stays as it was.
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
// Runs down to the right: the 8x8 tile built in Canvas::setBrush lights the pixels where x equals
// y. HS_BDIAGONAL lights x == 7 - y and HS_DIAGCROSS lights both.
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // only x is used
    COLORREF lopnColor;
};
using LOGPEN = tagLOGPEN;
using PLOGPEN = LOGPEN*;
using LPLOGPEN = LOGPEN*;

struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // The meaning follows lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN. It
    // is pointer-sized so that a handle fits on a 64-bit build.
    ULONG_PTR lbHatch;
};
using LOGBRUSH = tagLOGBRUSH;
using PLOGBRUSH = LOGBRUSH*;
using LPLOGBRUSH = LOGBRUSH*;

// ---- fonts ---------------------------------------------------------------------------
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
// Equal to FW_NORMAL, just as FW_DEMIBOLD equals FW_SEMIBOLD; a switch over weights can name only
// one of each pair.
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define EASTEUROPE_CHARSET 238
#define RUSSIAN_CHARSET 204
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_LH_ANGLES 0x10
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
// The FF_ family sits in the high four bits of lfPitchAndFamily and the pitch in the low two, so
// the two are ORed together: FF_SWISS | VARIABLE_PITCH is 0x22 and FF_MODERN | FIXED_PITCH is
// 0x31.
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// The field order and sizes are the Windows layout, which a static_assert below pins. Inserting or
// widening a field breaks code that passes this struct by size.
struct tagLOGFONTW {
    LONG lfHeight;  // < 0: character height, > 0: cell height, 0: default
    LONG lfWidth;
    LONG lfEscapement;  // tenths of a degree, counter-clockwise
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // The 32 places include the terminating null, so a face name has at most 31 characters.
    WCHAR lfFaceName[LF_FACESIZE];
};
using LOGFONTW = tagLOGFONTW;
using PLOGFONTW = LOGFONTW*;
using LPLOGFONTW = LOGFONTW*;
using LOGFONT = LOGFONTW;
using PLOGFONT = LOGFONTW*;
using LPLOGFONT = LOGFONTW*;

struct tagTEXTMETRICW {
    // Equals tmAscent plus tmDescent. Internal leading lies inside this height; external leading
    // is extra space between lines and has to be added by the caller.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    // By the Windows convention the lowest bit has the opposite sense of FIXED_PITCH in a LOGFONT:
    // here, set means variable pitch.
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRICW = tagTEXTMETRICW;
using PTEXTMETRICW = TEXTMETRICW*;
using LPTEXTMETRICW = TEXTMETRICW*;
using TEXTMETRIC = TEXTMETRICW;
using LPTEXTMETRIC = TEXTMETRICW*;

// ---- bitmaps ------------------------------------------------------------------------
#define BI_RGB 0
// CreateDIBSection takes BI_RGB alone and answers null for the other compressions. GetDIBits also
// reports BI_RGB when it fills in a header.
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define BI_JPEG 4
#define BI_PNG 5
#define DIB_RGB_COLORS 0
// Colour table entries as palette indexes. CreateDIBSection and GetDIBits fail for this usage: the
// first answers null, the second 0 lines.
#define DIB_PAL_COLORS 1

struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Rows of a device-dependent bitmap are padded to 16 bits: 3 pixels of 24 bits take 9 bytes,
    // stored as 10. CreateBitmapIndirect does not read this field; it works the row size out from
    // bmWidth and bmBitsPixel, so the bits handed in must follow that padding.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
using BITMAP = tagBITMAP;
using PBITMAP = BITMAP*;
using LPBITMAP = BITMAP*;

// Blue comes first, which is the byte order of 24 and 32 bit DIB pixels and the reverse of
// COLORREF. RGB(255, 128, 0) is the bytes 00 80 FF 00 here but the number 0x000080FF as a
// COLORREF.
struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
using RGBQUAD = tagRGBQUAD;

struct tagBITMAPINFOHEADER {
    // Must be set by the caller. CreateDIBSection refuses less than 40; a larger header is
    // accepted, but just the first 40 bytes are kept and the stored size is set back to 40.
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // > 0: bottom-up rows, < 0: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // CreateDIBSection does not read the caller's value; it stores stride times height instead.
    // GetDIBits writes it when called without a buffer.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
using BITMAPINFOHEADER = tagBITMAPINFOHEADER;
using PBITMAPINFOHEADER = BITMAPINFOHEADER*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a colour table of varying length that follows the header, so sizeof covers one
    // entry only. Callers that need a longer table must allocate more than sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};
using BITMAPINFO = tagBITMAPINFO;
using PBITMAPINFO = BITMAPINFO*;
using LPBITMAPINFO = BITMAPINFO*;

#pragma pack(push, 2)
// The 2-byte packing puts bfSize at offset 2. With natural alignment it would move to offset 4,
// the struct would grow from 14 to 16 bytes, and it could no longer be read straight from the
// start of a BMP file.
struct tagBITMAPFILEHEADER {
    WORD bfType;  // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
using BITMAPFILEHEADER = tagBITMAPFILEHEADER;

struct tagDIBSECTION {
    // Kept first so that the start of a DIBSECTION can be read as a plain BITMAP.
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    // CreateDIBSection answers null when it is given a section handle, so the rows of the bitmaps
    // it makes are private memory and not a shared mapping.
    HANDLE dshSection;
    DWORD dsOffset;
};
using DIBSECTION = tagDIBSECTION;

// The sums behind these sizes: nine 4-byte fields and two WORDs make 40; 2 + 4 + 2 + 2 + 4 makes
// 14. Structs that are copied to and from files and buffers rely on them.
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPFILEHEADER) == 14 && sizeof(RGBQUAD) == 4);
// Five LONGs and eight BYTEs make the 28. The face name is written in terms of sizeof(WCHAR), so
// the check catches padding whatever the width of a character is.
static_assert(sizeof(LOGFONTW) == 28 + LF_FACESIZE * sizeof(WCHAR));

// ---- icons ---------------------------------------------------------------------------
struct _ICONINFO {
    // Nonzero for an icon, zero for a cursor. The hotspot carries meaning for a cursor; Windows
    // takes the centre for an icon.
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    // By the Windows convention, when hbmColor is null this bitmap is twice the icon's height: the
    // AND mask in the upper half and the XOR mask in the lower.
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
using ICONINFO = _ICONINFO;
using PICONINFO = ICONINFO*;

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_VGACOLOR 0x00000080
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
// Both bits, 1 | 2: the mask first cuts the shape out of the background, then the image is laid
// into the hole.
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

#ifndef IDI_APPLICATION
// MAKEINTRESOURCE carries a number in a pointer, so this name must not be read as a string. The
// guard tests IDI_APPLICATION alone: a header that defines it earlier must also define the rest of
// the block.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
#endif

// ---- modes ---------------------------------------------------------------------------
#define TRANSPARENT 1
// SetBkMode refuses anything but TRANSPARENT and OPAQUE. Since both are nonzero, its 0 always
// means failure. The mode also decides whether the gaps of a hatch brush are filled with the
// background colour.
#define OPAQUE 2
#define MM_TEXT 1
// From here to MM_TWIPS the scale is fixed by the device's pixels per inch and y grows upwards.
// SetWindowExtEx and SetViewportExtEx return TRUE in these modes and in MM_TEXT but change
// nothing. In MM_LOENGLISH at 96 dpi, y = -100 lands on device row 96.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// The extents are free, but one viewport axis is shrunk so that a unit has the same length both
// ways; MM_ANISOTROPIC leaves both axes as given.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
// Even-odd filling: the overlap of a self-crossing polygon stays empty. WINDING fills by the
// nonzero winding count, so the middle of a five-pointed star drawn in one stroke is filled.
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
#define GM_COMPATIBLE 1
// Stored and given back by the graphics mode calls; the coordinate conversions in DC::toDevice and
// DC::toLogical do not look at it.
#define GM_ADVANCED 2

// The order of these values matters: value minus one is a 4-bit truth table indexed by pen bit * 2
// + destination bit, which Pixels::plotRop2 evaluates. R2_COPYPEN is 13, so 12 or binary 1100: the
// result is 1 exactly where the pen is 1. R2_XORPEN is 7, so 0110: 1 where the two differ.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the bit of TA_RIGHT, as TA_BASELINE contains the bit of TA_BOTTOM. Compare after
// masking, not with a single bit test: an alignment of 30 gives 30 & 6 = TA_CENTER and 30 & 24 =
// TA_BASELINE.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// The string then holds glyph numbers of the selected font instead of characters.
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080

// ---- raster operations -------------------------------------------------------------
#define SRCCOPY 0x00CC0020u
// Bits 16 to 23 of a raster operation are its truth table, found by applying the operation to
// pattern 0xF0, source 0xCC and destination 0xAA. SRCPAINT is 0xCC | 0xAA = 0xEE, SRCAND is 0xCC &
// 0xAA = 0x88 and SRCINVERT is 0xCC ^ 0xAA = 0x66.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
// This one, PATINVERT, DSTINVERT, BLACKNESS and WHITENESS do not depend on a source, which is what
// PatBlt needs. PATPAINT does: its table 0xFB changes with the source bit.
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// ---- regions ----------------------------------------------------------------------------
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
// The one mode in which ExtSelectClipRgn accepts a null region, where it removes the clip.
#define RGN_COPY 5
// Region and clip calls return a kind, and 0 is their failure. An empty result is NULLREGION,
// which is 1 and a success, so test against ERROR and do not take nonzero to mean that something
// is visible.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// ---- device capabilities -------------------------------------------------------------
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
// A DC without a device profile of its own gets 0 for this and the five values after it; they
// describe the sheet of a printer.
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
// Answers to TECHNOLOGY, unrelated to the DrawText flags that share the prefix: DT_RASDISPLAY and
// DT_CENTER are both 1.
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// ---- DrawText -----------------------------------------------------------------------------
#define DT_TOP 0x00000000
// DT_TOP and DT_LEFT are 0: they hold when the centre, right and bottom bits are absent and cannot
// be tested with &.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Like DT_BOTTOM, this takes effect together with DT_SINGLELINE; Windows ignores both for text of
// several lines.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
// Bits 8 to 15 of the format then hold the tab width in characters. They overlap DT_NOCLIP,
// DT_CALCRECT, DT_NOPREFIX and others, so those flags cannot be combined with this one.
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures instead of drawing: the rectangle passed in is changed to fit the text.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
// Lets the shortened text of the ellipsis flags be written back, so the string must be a writable
// buffer with room for the added characters.
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// ---- 3-D edges and frame controls ------------------------------------------------------
#ifndef BDR_RAISEDOUTER
#define BDR_RAISEDOUTER 0x0001
// The guard around this block tests BDR_RAISEDOUTER alone, so a header that defines that name
// first must supply the whole set.
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
// Opposite senses on the two rings give a groove: sunken outer 2 | raised inner 4 = 6. EDGE_BUMP
// is the reverse, 1 | 8 = 9, a ridge.
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_DIAGONAL 0x0010
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
#endif
#ifndef DFC_CAPTION
#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFCS_CAPTIONCLOSE 0x0000
// The low bits are read together with the DFC_ kind: 0 means the close button for DFC_CAPTION, the
// up arrow for DFC_SCROLL and a check box for DFC_BUTTON. The bits from DFCS_INACTIVE upwards
// describe a state and are shared between kinds.
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_SCROLLCOMBOBOX 0x0005
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIOIMAGE 0x0001
#define DFCS_BUTTONRADIOMASK 0x0002
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_ADJUSTRECT 0x2000
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000
#endif

extern "C" {
// ---- device contexts --------------------------------------------------------------------
// A memory DC starts with a 1x1 monochrome bitmap selected, as on Windows.
KVO_API HDC CreateCompatibleDC(HDC hdc);
// Lets go of the objects selected into the DC and into its saved states. A bitmap that was
// selected can go into another DC afterwards.
KVO_API BOOL DeleteDC(HDC hdc);
// Returns the new depth of the stack, 1 for the first save, or 0 on failure. Keep the number to
// come back to exactly this state with RestoreDC.
KVO_API int SaveDC(HDC hdc);
// nSavedDC > 0: that state (and the ones saved after it are dropped);
// < 0: relative to the newest (-1 the newest).
KVO_API BOOL RestoreDC(HDC hdc, int nSavedDC);
// A DC with a device profile answers from that first and falls back to the screen's values for
// what the profile leaves out.
KVO_API int GetDeviceCaps(HDC hdc, int index);
// Returns the handle that was selected before, which callers put back when they are done. For a
// region it returns the kind of the new clip instead. A bitmap goes into memory DCs only, and into
// one of them at a time unless it is a stock bitmap.
KVO_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// Answers for OBJ_PEN, OBJ_BRUSH, OBJ_FONT and OBJ_BITMAP; other kinds, and a bitmap asked of a DC
// that is not a memory DC, give null.
KVO_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// Replaces the extents in MM_TEXT and the fixed modes but leaves both origins as they were.
// Returns the previous mode, 0 on failure.
KVO_API int SetMapMode(HDC hdc, int mode);
KVO_API int GetMapMode(HDC hdc);
// In MM_ISOTROPIC call this before SetViewportExtEx, because the viewport is shrunk against
// whatever window extent is current.
KVO_API BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
KVO_API BOOL GetWindowExtEx(HDC hdc, LPSIZE lpsize);
KVO_API BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
KVO_API BOOL GetViewportExtEx(HDC hdc, LPSIZE lpsize);
KVO_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
KVO_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
KVO_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
KVO_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
KVO_API BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
KVO_API BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// Converts the array in place. DPtoLP is the inverse apart from rounding, so a point may not
// survive a round trip in a scaled mode.
KVO_API BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c);
KVO_API BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c);
KVO_API int SetGraphicsMode(HDC hdc, int iMode);
KVO_API int GetGraphicsMode(HDC hdc);
KVO_API BOOL GdiFlush();
KVO_API DWORD GetObjectType(HGDIOBJ h);

// ---- objects --------------------------------------------------------------------------
KVO_API HGDIOBJ GetStockObject(int i);
// Stock objects are never deleted (answers TRUE). An object still selected
// into a DC (or held by a saved DC state) is deleted when it is deselected.
KVO_API BOOL DeleteObject(HGDIOBJ ho);
KVO_API int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
KVO_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
KVO_API HPEN CreatePenIndirect(const LOGPEN* plpen);
KVO_API HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle);
KVO_API HBRUSH CreateSolidBrush(COLORREF color);
KVO_API HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
KVO_API HBRUSH CreatePatternBrush(HBITMAP hbm);
KVO_API HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
KVO_API HFONT CreateFontIndirectW(const LOGFONTW* lplf);
KVO_API HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                          DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                          DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
// Stored in the DC even while another brush is selected; returns the colour it replaces.
KVO_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
KVO_API COLORREF SetDCPenColor(HDC hdc, COLORREF color);

// ---- bitmaps ----------------------------------------------------------------------------
KVO_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// Bits (when given) are rows of 16-bit-aligned scan lines, top row first.
KVO_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
KVO_API HBITMAP CreateBitmapIndirect(const BITMAP* pbm);
// 24 and 32 bits per pixel; *ppvBits are the DIB rows as the header lays
// them out. Drawing through a DC and writes to the bits are both seen.
KVO_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                 DWORD offset);
// Copies whole rows only, and returns the full size when lpvBits is null.
KVO_API LONG GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
// Meant to be called twice: with null lpvBits it fills in the header, then with a buffer it copies
// up to cLines rows and returns how many were copied. Rows are as wide as the bitmap, whatever
// biWidth says.
KVO_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage);
KVO_API int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                      UINT ColorUse);
KVO_API int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                          int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                          DWORD rop);

// ---- regions and clipping -------------------------------------------------------------
KVO_API HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
KVO_API HRGN CreateRectRgnIndirect(const RECT* lprect);
KVO_API int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
// Reshapes an existing region, so the handle stays the same.
KVO_API BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
KVO_API int OffsetRgn(HRGN hrgn, int x, int y);
KVO_API int GetRgnBox(HRGN hrgn, LPRECT lprc);
KVO_API BOOL PtInRegion(HRGN hrgn, int x, int y);
KVO_API BOOL RectInRegion(HRGN hrgn, const RECT* lprect);
KVO_API BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2);
KVO_API BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
// Region coordinates are device units; a null region removes the clip.
KVO_API int SelectClipRgn(HDC hdc, HRGN hrgn);
// Combines with the current clip in device units. On a DC without a clip, the modes work against
// an area far larger than any surface.
KVO_API int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
// Takes logical units, unlike the region calls above. The converted rectangle is stored in device
// units, so a later change of mapping mode does not move it.
KVO_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
KVO_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
// Answers in logical units and counts the surface edges as part of the clip.
KVO_API int GetClipBox(HDC hdc, LPRECT lprect);
// Needs an existing region to copy into. Returns 1 when a clip was copied, 0 when there is none
// and -1 for a bad handle.
KVO_API int GetClipRgn(HDC hdc, HRGN hrgn);
KVO_API BOOL PtVisible(HDC hdc, int x, int y);
KVO_API BOOL RectVisible(HDC hdc, const RECT* lprect);

// ---- attributes ----------------------------------------------------------------------------
KVO_API COLORREF SetBkColor(HDC hdc, COLORREF color);
KVO_API COLORREF GetBkColor(HDC hdc);
KVO_API int SetBkMode(HDC hdc, int mode);
KVO_API int GetBkMode(HDC hdc);
KVO_API COLORREF SetTextColor(HDC hdc, COLORREF color);
KVO_API COLORREF GetTextColor(HDC hdc);
KVO_API UINT SetTextAlign(HDC hdc, UINT align);
KVO_API UINT GetTextAlign(HDC hdc);
KVO_API int SetROP2(HDC hdc, int rop2);
KVO_API int GetROP2(HDC hdc);
KVO_API int SetPolyFillMode(HDC hdc, int mode);
KVO_API int GetPolyFillMode(HDC hdc);
KVO_API int SetStretchBltMode(HDC hdc, int mode);
KVO_API int GetStretchBltMode(HDC hdc);
KVO_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// Returns 0x80000000 on failure, since 0 and small negative spacings are ordinary values.
KVO_API int SetTextCharacterExtra(HDC hdc, int extra);

// ---- drawing ----------------------------------------------------------------------------
KVO_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
KVO_API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
// Draws up to, not including, the end point, which becomes the position.
KVO_API BOOL LineTo(HDC hdc, int x, int y);
KVO_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
// Starts at the current position and moves it to the last point, whereas Polyline neither uses nor
// moves it.
KVO_API BOOL PolylineTo(HDC hdc, const POINT* apt, int cpt);
KVO_API BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
// apt holds the points of all lines back to back and asz the number in each of the csz lines:
// counts 3 and 2 use points 0 to 2 and then 3 to 4.
KVO_API BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
// Right and bottom edges lie outside the figure.
KVO_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
KVO_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
KVO_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
KVO_API BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
KVO_API BOOL Pie(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
KVO_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
KVO_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
KVO_API COLORREF GetPixel(HDC hdc, int x, int y);
KVO_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
KVO_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
KVO_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                        int wSrc, int hSrc, DWORD rop);
// Source pixels of colour crTransparent are left out.
KVO_API BOOL TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                            int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent);

// ---- text ----------------------------------------------------------------------------------
KVO_API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
KVO_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                         const INT* lpDx);
KVO_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
KVO_API BOOL GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
KVO_API BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                   LPINT lpnDx, LPSIZE lpSize);
KVO_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
// Copies the face name as the font was created (not the face drawn).
KVO_API int GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
// Both ends are included, so the buffer needs iLast - iFirst + 1 entries: 26 for 'A' to 'Z'.
KVO_API BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);

// ---- drawing calls that sit beside the window system -------------------------------------
// hbr may also be a system colour index + 1 (COLOR_WINDOW + 1, ...).
KVO_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
KVO_API int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
// Drawing the same rectangle twice restores the pixels.
KVO_API BOOL InvertRect(HDC hDC, const RECT* lprc);
KVO_API BOOL DrawFocusRect(HDC hDC, const RECT* lprc);
// A cchText of -1 means that the string ends at its null.
KVO_API int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
KVO_API int DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format, void* lpdtp);
KVO_API HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// The kind of handle returned follows type, so the caller casts it and must release it with the
// call for that kind.
KVO_API HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
KVO_API HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
KVO_API HICON CreateIconIndirect(PICONINFO piconinfo);
KVO_API HICON CopyIcon(HICON hIcon);
KVO_API BOOL DestroyIcon(HICON hIcon);
KVO_API BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);
KVO_API BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
KVO_API BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                        HBRUSH hbrFlickerFreeDraw, UINT diFlags);
// Classic 3-D borders in the system colours; BF_ADJUST shrinks *qrc by them.
KVO_API BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
// Buttons (push, check box, radio) and scroll arrows; FALSE for kinds not drawn.
KVO_API BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState);
// Multiplies in 64 bits before dividing and rounds to nearest: MulDiv(10, 96, 72) turns 10 points
// into 13 pixels. Division by 0 gives -1.
KVO_API int MulDiv(int nNumber, int nNumerator, int nDenominator);
}

// These are plain macros, so a member function named GetObject or DrawText in a source that
// includes this header is renamed as well. Declaration and callers must then both see the header.
#define GetObject GetObjectW
#define CreateFontIndirect CreateFontIndirectW
#define CreateFont CreateFontW
#define TextOut TextOutW
#define ExtTextOut ExtTextOutW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentPoint GetTextExtentPointW
#define GetTextExtentExPoint GetTextExtentExPointW
#define GetTextMetrics GetTextMetricsW
#define GetTextFace GetTextFaceW
#define GetCharWidth32 GetCharWidth32W
#define DrawText DrawTextW
#define DrawTextEx DrawTextExW
#define LoadBitmap LoadBitmapW
#define LoadImage LoadImageW
#define LoadIcon LoadIconW

// ---- enhanced metafiles -----------------------------------------------------------------
// A metafile DC records every drawing call as EMF records in the device units of
// its reference device (mapping modes are applied while recording); the bytes are
// the Windows EMF format (little-endian, 4-byte aligned records, UTF-16LE texts).
#define EMR_HEADER 1
#define EMR_POLYBEZIER 2
#define EMR_POLYGON 3
#define EMR_POLYLINE 4
#define EMR_POLYLINETO 6
#define EMR_POLYPOLYLINE 7
#define EMR_EOF 14
#define EMR_SETPIXELV 15
#define EMR_SETBKMODE 18
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETROP2 20
#define EMR_SETTEXTALIGN 22
#define EMR_SETTEXTCOLOR 24
#define EMR_SETBKCOLOR 25
#define EMR_MOVETOEX 27
#define EMR_INTERSECTCLIPRECT 30
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ROUNDRECT 44
#define EMR_ARC 45
#define EMR_PIE 47
#define EMR_LINETO 54
#define EMR_EXTSELECTCLIPRGN 75
#define EMR_BITBLT 76
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTW 84
// The records ending in 16 store points as two 16-bit numbers, 4 bytes instead of 8, so they fit
// only pictures whose coordinates lie within -32768 to 32767.
#define EMR_POLYGON16 86
#define EMR_POLYLINE16 87
#define EMR_POLYLINETO16 89
#define EMR_POLYPOLYLINE16 90
#define ENHMETA_SIGNATURE 0x464D4520u
// Set in an object index to mean a stock object rather than a slot of the picture's handle table:
// 0x80000007 selects BLACK_PEN.
#define ENHMETA_STOCK_OBJECT 0x80000000u
#define RDH_RECTANGLES 1

// The header as GetEnhMetaFileHeader answers it (the layout of the bytes).
struct tagENHMETAHEADER {
    DWORD iType;
    // Size of the header record, including a description stored behind the fixed fields, so it can
    // exceed 108.
    DWORD nSize;
    RECTL rclBounds;  // inclusive, device units
    RECTL rclFrame;   // inclusive, 0.01 mm
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    // One more than the highest object index in use, because index 0 is reserved for the metafile
    // itself.
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    // Byte offset from the start of this record, 0 without a description; nDescription counts
    // characters, not bytes.
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;
    // Together with szlDevice this turns frame units into pixels: for a device 1920 pixels and 508
    // mm wide, a frame position of 25400 is 254 mm, or pixel 960.
    SIZEL szlMillimeters;
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
};
using ENHMETAHEADER = tagENHMETAHEADER;
using LPENHMETAHEADER = ENHMETAHEADER*;
static_assert(sizeof(ENHMETAHEADER) == 108, "ENHMETAHEADER keeps the Windows layout");

// ---- printing ----------------------------------------------------------------------------
#define SP_ERROR (-1)
struct tagDOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;  // a page file name (see kvo/gdi/print.h); null: the print folder
    LPCWSTR lpszDatatype;
    DWORD fwType;
};
using DOCINFOW = tagDOCINFOW;
using LPDOCINFOW = DOCINFOW*;
using DOCINFO = DOCINFOW;
using LPDOCINFO = DOCINFOW*;

extern "C" {
// hdcRef: the reference device (null: the screen); lprc: the picture frame in
// 0.01 mm (null: the bounds of what is drawn); lpFilename: written at close (null:
// in memory); lpDesc: "application\0picture\0\0" or null.
KVO_API HDC CreateEnhMetaFileW(HDC hdcRef, LPCWSTR lpFilename, const RECT* lprc, LPCWSTR lpDesc);
// Ends the recording and uses up the DC: hdc is no longer valid, and the picture lives on under
// the returned handle.
KVO_API HENHMETAFILE CloseEnhMetaFile(HDC hdc);
KVO_API BOOL DeleteEnhMetaFile(HENHMETAFILE hmf);
// Bytes copied (or the size when lpData is null); 0 on a bad handle or a short buffer.
KVO_API UINT GetEnhMetaFileBits(HENHMETAFILE hEMF, UINT nSize, LPBYTE lpData);
// The bytes are outside input: null for anything that is not a well-formed EMF.
KVO_API HENHMETAFILE SetEnhMetaFileBits(UINT nSize, const BYTE* pb);
KVO_API UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT nSize, LPENHMETAHEADER lpEnhMetaHeader);
KVO_API UINT GetEnhMetaFileDescriptionW(HENHMETAFILE hemf, UINT cchBuffer, LPWSTR lpDescription);
// lpszFile: a file to write the copy to (answers a handle of its own); null: in memory.
KVO_API HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE hEnh, LPCWSTR lpFileName);
KVO_API HENHMETAFILE GetEnhMetaFileW(LPCWSTR lpName);
// Plays the picture so that its frame fills lprect (logical units of hdc).
KVO_API BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect);
// The old metafile format is not produced: always 0.
KVO_API UINT GetWinMetaFileBits(HENHMETAFILE hemf, UINT cbData16, LPBYTE pData16, INT iMapMode, HDC hdcRef);

// A printer DC (any driver and device name: one 600-dpi A4 page printer) that
// renders every page to a PNG file; see kvo/gdi/print.h for where they go.
KVO_API HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const void* pdm);
// The order of a print job is StartDocW, then StartPage and EndPage around the drawing of each
// page, then EndDoc, or AbortDoc to give the job up.
KVO_API int StartDocW(HDC hdc, const DOCINFOW* lpdi);
KVO_API int EndDoc(HDC hdc);
KVO_API int AbortDoc(HDC hdc);
KVO_API int StartPage(HDC hdc);
KVO_API int EndPage(HDC hdc);
}

#define CreateEnhMetaFile CreateEnhMetaFileW
#define CopyEnhMetaFile CopyEnhMetaFileW
#define GetEnhMetaFile GetEnhMetaFileW
#define GetEnhMetaFileDescription GetEnhMetaFileDescriptionW
#define CreateDC CreateDCW
#define StartDoc StartDocW
