// One instrument found by the LAN discovery: who answered, what it calls
// itself and whether its data port takes connections. The configuration
// dialog lists these records and takes the instrument's address from one.
// Both searches fill it: the family's own (ReadReply) and the XPort search
// of the instruments behind a serial-to-Ethernet module (units/XPortSearch),
// which sets the device text in place of the model fields. A plain value:
// owned by whoever holds the list, used on that thread only.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CCrc32;

// What the TCP probe after an accepted reply found.
enum DevSearchProbe : int {
    DEVSEARCH_NOT_PROBED = 0,    // no port was asked for
    DEVSEARCH_ONLINE = 1,        // the wanted port accepted a connection
    DEVSEARCH_USED = 2,          // it did not, the instrument's second port did
    DEVSEARCH_UNREACHABLE = 3,   // neither did
};

// String ids of the Note column and of the empty-result message.
#define IDS_DEVSEARCH_ONLINE 3797
#define IDS_DEVSEARCH_USED 3798
#define IDS_DEVSEARCH_UNREACHABLE 3799
#define IDS_DEVSEARCH_NONE_FOUND 3788

class CDevSearch {
public:
    // Reply layout: an 8-byte header, the payload, a 4-byte CRC.
    static constexpr int kHeaderSize = 8;
    static constexpr int kCrcSize = 4;
    static constexpr int kMinPayload = 192;
    // The largest datagram the search reads.
    static constexpr int kReplyBufferSize = 512;

    CDevSearch() = default;
    CDevSearch(const CDevSearch&) = default;
    CDevSearch& operator=(const CDevSearch&) = default;
    ~CDevSearch() = default;

    void Clear();
    CString GetIdText() const { return m_strName; }
    // True for a null filter, else when the type text begins with it
    // (case-sensitive).
    bool TypeStartsWith(LPCTSTR filter) const;
    // The filter read as alternatives: every "|" ends one (an empty one
    // too), and the text after the last "|" is one more when not empty.
    // True when there is none or the type text begins with one of them; an
    // empty alternative accepts every type.
    bool TypeStartsWithOneOf(LPCTSTR filter) const;

    // The XPort's description text: "Vaku;" and the device name for the
    // maker's instruments. It sets the type text (what the filter matches)
    // and the name to the device name, so the listing and the filter serve
    // both searches alike.
    void SetDeviceText(const CString& text);
    // True when the device text begins with "Vaku;" (case-sensitive).
    bool IsMakerDevice() const;
    // The device text after its last ";", or all of it when it has none.
    CString GetDeviceName() const;

    // A reply's text field of at most `room` bytes: up to its NUL, or the
    // whole room when it fills it; control characters become '?'.
    static CString ReadFieldText(const BYTE* p, int room);

    // Fills the record from one received discovery reply and sets the found
    // flag; false (record cleared) when the datagram is not an intact reply
    // of the family `tag`. Every field is read within the `received` bytes:
    // the payload length must leave room for the CRC inside the datagram,
    // the tag must end (NUL) inside its room, the texts are cut at their
    // field's end (the serial number's field ends with the payload) and hold
    // no control characters ('?' in their place). `crc` must be in mode 1.
    // With `tagIsPrefix` only the tag's own characters are compared: the
    // reply's tag may go on after them (the DALVE modules add a generation
    // digit that one build's search does not care about).
    bool ReadReply(const BYTE* data, int received, const char* tag, CCrc32& crc, LPCTSTR sender,
                   bool tagIsPrefix = false);

    // The Note column's text: the string at `firstId` plus the probe
    // result's place (online first) when the module's table has it, else the
    // unit's string (3797..3799), else the built-in text; empty for "not
    // probed".
    CString GetNoteText(UINT firstId = IDS_DEVSEARCH_ONLINE) const;
    static UINT GetNoteStringId(int probeResult);
    // The message for an empty result (string 3788).
    static CString GetNoneFoundText();

    int m_nProbeResult = DEVSEARCH_NOT_PROBED;
    int m_nFound = 0;
    CString m_strAddress;  // the sender, dotted ("Interface")
    CString m_strName;     // device name "-" suffix
    CString m_strType;     // model text "-" suffix, matched against the filter
    CString m_strSerial;
    CString m_strMac;      // "%02X:%02X:%02X:%02X:%02X:%02X"
    CString m_strDevice;   // the XPort's device text; empty from the family's search
};
