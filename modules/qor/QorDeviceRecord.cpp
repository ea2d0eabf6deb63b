#include "QorDeviceRecord.h"

// The old digital byte is read before the header is replaced, under the same lock, so no other
// update can slip in between.
BYTE CQorDeviceRecord::ApplyStatus(const QorStatusRecord& record) {
    std::lock_guard g(m_Lock);
    const BYTE previous = m_Header[QOR_STATUS_DIGITAL_IO];
    m_Header = record.header;
    if (record.hasPage) m_Pages[static_cast<size_t>(record.PageType())] = record.page;
    return previous;
}

std::array<BYTE, QOR_STATUS_HEADER_BYTES> CQorDeviceRecord::GetHeader() const {
    std::lock_guard g(m_Lock);
    return m_Header;
}

// A type out of range, like a page not yet received, reads as all zeros.
std::array<BYTE, QOR_STATUS_PAGE_BYTES> CQorDeviceRecord::GetPage(int type) const {
    std::lock_guard g(m_Lock);
    if (type < 0 || type >= QOR_STATUS_PAGE_TYPES) return {};
    return m_Pages[static_cast<size_t>(type)];
}

BYTE CQorDeviceRecord::GetStatusIO() const {
    std::lock_guard g(m_Lock);
    return m_Header[QOR_STATUS_DIGITAL_IO];
}
