// Dialog and menu templates in their encoded form (see resource.h).
#include "kvo/win/resource.h"
#include "resource_bytes.h"

namespace kvo::res {

using detail::ByteReader;
using detail::ByteWriter;

namespace {
// Encodes dialog and menu templates to bytes and parses them back. Fields are written one after
// another with no offsets or padding, so each parse must read them in exactly the order in which
// encode writes them, and a change to one needs the same change to the other. Optional parts are
// announced by a kind byte in dialogs and by the popup flag in menus. Parsing throws ResourceError
// on a wrong magic, an unsupported version, input that ends too early or leftover bytes.
constexpr std::uint16_t kTemplateVersion = 1;
constexpr WORD kPopupFlag = 0x0010;  // MF_POPUP
}  // namespace

// ---- dialogs ------------------------------------------------------------------

std::vector<std::byte> DialogTemplate::encode() const {
    // The count is stored in 16 bits.
    if (controls.size() > 0xFFFF) throw ResourceError("too many controls in a dialog");
    ByteWriter w;
    w.u32(kMagic);
    w.u16(kTemplateVersion);
    w.u16(extended ? 1 : 0);
    w.u32(style);
    w.u32(exStyle);
    w.u32(helpId);
    w.i16(x);
    w.i16(y);
    w.i16(cx);
    w.i16(cy);
    w.u16(fontSize);
    w.u16(fontWeight);
    w.u8(italic ? 1 : 0);
    w.u8(charset);
    w.u16(static_cast<std::uint16_t>(controls.size()));
    // Kind byte: 0 for no menu, 1 followed by a 16-bit ordinal, 2 followed by a name.
    if (!menu) {
        w.u8(0);
    } else if (!menu->isName()) {
        w.u8(1);
        w.u16(menu->ordinal());
    } else {
        w.u8(2);
        w.str(menu->name());
    }
    w.str(className);
    w.str(caption);
    w.str(fontFace);
    for (const auto& c : controls) {
        w.u32(c.id);
        w.u32(c.style);
        w.u32(c.exStyle);
        w.u32(c.helpId);
        w.i16(c.x);
        w.i16(c.y);
        w.i16(c.cx);
        w.i16(c.cy);
        w.str(c.className);
        // The ordinal takes precedence: when it is set, text is not written and does not come back
        // from parse.
        if (c.textOrdinal) {
            w.u8(1);
            w.u16(*c.textOrdinal);
        } else {
            w.u8(0);
            w.str(c.text);
        }
    }
    return std::move(w.bytes());
}

DialogTemplate DialogTemplate::parse(std::span<const std::byte> bytes) {
    ByteReader r(bytes, "dialog template");
    if (r.u32() != kMagic) r.fail("bad magic");
    if (r.u16() != kTemplateVersion) r.fail("unsupported version");
    DialogTemplate d;
    std::uint16_t flags = r.u16();
    // Only bit 0 is defined here; any other bit makes the template invalid.
    if (flags & ~1u) r.fail("unknown flags");
    d.extended = flags & 1;
    d.style = r.u32();
    d.exStyle = r.u32();
    d.helpId = r.u32();
    d.x = r.i16();
    d.y = r.i16();
    d.cx = r.i16();
    d.cy = r.i16();
    d.fontSize = r.u16();
    d.fontWeight = r.u16();
    d.italic = r.u8() != 0;
    d.charset = r.u8();
    // The count stands before the menu and the strings, while the controls themselves come after
    // them.
    std::size_t count = r.u16();
    switch (r.u8()) {
    case 0:
        break;
    case 1:
        d.menu = ResId(r.u16());
        break;
    case 2: {
        std::wstring name = r.str();
        // Kind 0 already says that there is no menu, so a name must have text.
        if (name.empty()) r.fail("empty menu name");
        d.menu = ResId::named(name);
        break;
    }
    default:
        r.fail("bad menu kind");
    }
    d.className = r.str();
    d.caption = r.str();
    d.fontFace = r.str();
    // Each control takes at least 36 bytes: a count beyond that is corrupt.
    if (count > r.remaining() / 36) r.fail("control count out of range");
    d.controls.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        DialogControl c;
        c.id = r.u32();
        c.style = r.u32();
        c.exStyle = r.u32();
        c.helpId = r.u32();
        c.x = r.i16();
        c.y = r.i16();
        c.cx = r.i16();
        c.cy = r.i16();
        c.className = r.str();
        if (c.className.empty()) r.fail("control without a class");
        switch (r.u8()) {
        case 0:
            c.text = r.str();
            break;
        case 1:
            c.textOrdinal = r.u16();
            break;
        default:
            r.fail("bad control text kind");
        }
        d.controls.push_back(std::move(c));
    }
    // The span must hold exactly one template; padding after it is refused.
    if (r.remaining() != 0) r.fail("trailing bytes");
    return d;
}

// ---- menus ----------------------------------------------------------------------

namespace {

void encodeItems(ByteWriter& w, const std::vector<MenuItem>& items, int depth) {
    if (depth > MenuTemplate::kMaxDepth) throw ResourceError("menu nested too deeply");
    if (items.size() > 0xFFFF) throw ResourceError("too many menu items");
    w.u16(static_cast<std::uint16_t>(items.size()));
    for (const auto& it : items) {
        WORD flags = it.flags;
        // The flag is derived from the children, so a caller need not set it. An item flagged
        // without children keeps the flag and writes an empty list, count 0.
        if (!it.children.empty()) flags |= kPopupFlag;
        w.u16(flags);
        w.u32(it.id);
        w.str(it.text);
        // Children follow their parent directly, before its next sibling. The flag just written
        // tells parseItems to expect them.
        if (flags & kPopupFlag) encodeItems(w, it.children, depth + 1);
    }
}

std::vector<MenuItem> parseItems(ByteReader& r, int depth) {
    // Checked before anything is read, so nested popups in the input cannot drive the recursion
    // past kMaxDepth levels; the top level is 1.
    if (depth > MenuTemplate::kMaxDepth) r.fail("menu nested too deeply");
    std::size_t n = r.u16();
    // An item takes at least 10 bytes.
    if (n > r.remaining() / 10) r.fail("item count out of range");
    std::vector<MenuItem> items;
    // The check above limits this by the input size: 25 remaining bytes allow 2 items.
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        MenuItem it;
        it.flags = r.u16();
        it.id = r.u32();
        it.text = r.str();
        if (it.flags & kPopupFlag) it.children = parseItems(r, depth + 1);
        items.push_back(std::move(it));
    }
    return items;
}

}  // namespace

std::vector<std::byte> MenuTemplate::encode() const {
    ByteWriter w;
    w.u32(kMagic);
    w.u16(kTemplateVersion);
    // Unused field; parse reads past it without checking.
    w.u16(0);
    encodeItems(w, items, 1);
    return std::move(w.bytes());
}

MenuTemplate MenuTemplate::parse(std::span<const std::byte> bytes) {
    ByteReader r(bytes, "menu template");
    if (r.u32() != kMagic) r.fail("bad magic");
    if (r.u16() != kTemplateVersion) r.fail("unsupported version");
    (void)r.u16();
    MenuTemplate m;
    m.items = parseItems(r, 1);
    if (r.remaining() != 0) r.fail("trailing bytes");
    return m;
}

}  // namespace kvo::res
