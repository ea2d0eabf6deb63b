/*
 * Hands detector samples to a collector through its information interface and reads its result
 * table back as rows of text. Two free functions take the signal names and the dead volume's time
 * from the method beforehand. Inputs are defined first, and samples are then fed under the same
 * input ids. One global memory block is kept and reused for the samples. The table is looked up
 * anew for each read, and a count of the rows already read lets each call return only new ones.
 */
#include "kvo/station/collector_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <oleauto.h>

#include "KeyNode.h"
#include "kvo/station/bstr.h"
#include "kvo/station/event_sinks.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

// The signal inputs' description: the station's inputs are detector
// signals, flagged as such, without the four numbers a station may add.
constexpr VARIANT_BOOL kDetectorSignal = VARIANT_TRUE;

// Asks this node first and then goes down child by child, so a hit here wins over one deeper in
// the tree. Null means that the whole subtree has no such node.
const CKeyNode* findNode(const CKeyNode& node, LPCTSTR name) {
    if (const CKeyNode* found = node.FindChild(name)) return found;
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (const CKeyNode* found = findNode(*node.GetChild(i), name)) return found;
    return nullptr;
}

// The node that holds the value `key`, this one or the first below it.
const CKeyNode* findValueNode(const CKeyNode& node, LPCTSTR key) {
    // Kind::None means that the node lacks the value; only then does the search go down.
    if (node.GetValueKind(key) != CKeyNode::Kind::None) return &node;
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (const CKeyNode* found = findValueNode(*node.GetChild(i), key)) return found;
    return nullptr;
}

}  // namespace

// The position of a name in the result is its index in the method's list, and the fraction rows
// refer to signals by that position. A missing list, or a count that is absent or not positive,
// gives an empty result.
std::vector<std::string> methodSignalNames(const CKeyNode& method) {
    std::vector<std::string> names;
    const CKeyNode* list = findNode(method, L"DB_ExtSignalDataArr");
    long count = 0;
    if (!list || !list->GetValue(L"Count", &count) || count <= 0) return names;
    // A stored count is outside input too: never more names than keys.
    count = std::min<long>(count, list->GetChildCount() + 4096);
    for (long i = 0; i < count; ++i) {
        std::wstring name;
        // Stops at the first gap, because skipping it would shift the later names to wrong
        // positions: with keys 0 and 2 present and 1 missing, only name 0 is returned.
        if (!list->GetValue(std::to_wstring(i).c_str(), &name)) break;
        names.push_back(narrow(name));
    }
    return names;
}

// Both values must be on the same node. A volume of 0.5 at a flow of 2.0 gives 0.25 minutes, which
// the run turns into 15 seconds of waiting.
std::optional<double> methodDeadVolumeMinutes(const CKeyNode& method) {
    const CKeyNode* node = findValueNode(method, L"DB_DeadVolume");
    double volume = 0.0, flow = 0.0;
    if (!node || !node->GetValue(L"DB_DeadVolume", &volume) || !node->GetValue(L"DB_FlowRate", &flow))
        return std::nullopt;
    // The finite test is needed because a NaN would pass both comparisons. A zero volume is valid
    // and gives no delay, but a zero flow cannot divide.
    if (!std::isfinite(volume) || !std::isfinite(flow) || volume < 0.0 || flow <= 0.0) return std::nullopt;
    return volume / flow;
}

// Takes a reference of its own, so the caller may release its pointer right after, as openFeed
// does. The pointer must not be null.
CollectorFeed::CollectorFeed(IInfo* info, long devNo, long channel)
    : m_info(info), m_devNo(devNo), m_channel(channel) {
    m_info->AddRef();
}

CollectorFeed::~CollectorFeed() {
    if (m_samples) GlobalFree(m_samples);
    m_info->Release();
}

// An empty return means success; other text is the reason the run cannot start. Remarks collect
// what is worth telling but does not stop it. A refusal returns at once and leaves the inputs
// described before it in place.
std::string CollectorFeed::defineInputs(const SignalTable& table, const std::vector<SignalInput>& inputs,
                                        std::vector<std::string>& remarks) {
    const HRESULT cleared = m_info->TestItem1(m_devNo, m_channel, 0);
    if (FAILED(cleared))
        return "the collector did not clear its signal inputs (TestItem1 " + hresultText(cleared) + ")";
    for (const SignalInput& input : inputs) {
        // at() throws for an input whose column is not in the table.
        const SignalColumn& column = table.columns.at(input.column);
        Bstr name(widen(column.name)), unit(widen(column.unit)), description(L"detector signal");
        const HRESULT described = m_info->DescribeItem1(m_devNo, m_channel, input.id, name.get(), unit.get(),
                                                        description.get(), kDetectorSignal, 0.0, 0.0, 0.0, 0.0);
        // False says only that no fraction row names the signal: the
        // collector keeps the input and filters its samples all the same.
        if (described == E_FAIL)
            remarks.push_back("no fraction row of the method names the signal " + column.name + " (input " +
                              std::to_string(input.id) + ")");
        else if (FAILED(described))
            return "the collector refused the signal input " + column.name + " (DescribeItem1 " +
                   hresultText(described) + ")";
    }
    return {};
}

// Returns the number of samples that did not get through, so one failure costs only its own
// stretch of values and the feed goes on with the next.
std::size_t CollectorFeed::feed(const SignalReplay& replay, SignalReplay::Range range,
                                const std::vector<SignalInput>& inputs) {
    std::size_t refused = 0;
    for (const SignalInput& input : inputs)
        replay.forEachRun(input.column, range, [&](const double* values, std::size_t count) {
            // The block only grows, and starts with room for at least 1024 values: a first stretch
            // of 20 allocates 1024, a later one of 1500 reallocates to 1500.
            if (count > m_capacity) {
                const std::size_t capacity = std::max<std::size_t>(count, 1024);
                HGLOBAL grown = m_samples ? GlobalReAlloc(m_samples, capacity * sizeof(double), GMEM_MOVEABLE)
                                          : GlobalAlloc(GMEM_MOVEABLE, capacity * sizeof(double));
                // A failed GlobalReAlloc leaves the old block valid, so m_samples is overwritten
                // only after this test. The return leaves just the lambda.
                if (!grown) {
                    refused += count;
                    return;
                }
                m_samples = grown;
                m_capacity = capacity;
            }
            // Movable memory is known by a handle, so it has to be locked to get an address to
            // write to.
            void* block = GlobalLock(m_samples);
            if (!block) {
                refused += count;
                return;
            }
            std::memcpy(block, values, count * sizeof(double));
            GlobalUnlock(m_samples);
            const auto token = static_cast<LONG>(reinterpret_cast<std::uintptr_t>(m_samples));
            // The count goes along because the block is often larger than the stretch. The next
            // stretch overwrites the same block.
            if (FAILED(m_info->ApplyItem1(m_devNo, m_channel, input.id, token, static_cast<LONG>(count))))
                refused += count;
        });
    return refused;
}

std::vector<std::string> CollectorFeed::describeEvents() {
    std::vector<std::string> names;
    LONG count = 0;
    if (FAILED(m_info->GetEventCount(m_devNo, m_channel, &count))) return names;
    // A count is the module's word: the enumeration stays bounded.
    for (LONG i = 0; i < std::min<LONG>(count, 256); ++i) {
        LONG id = 0;
        Bstr name;
        // An event that cannot be read is skipped, so a position in the result need not be the
        // event's index.
        if (SUCCEEDED(m_info->GetEventInfo(m_devNo, m_channel, i, &id, name.out())))
            names.push_back(bstrText(name.get()));
    }
    return names;
}

// Also refreshes m_columns, on which describeTable and newRows base their loops. On false, the two
// output arguments are left as they were.
bool CollectorFeed::findTable(long& tableId, long& rows) {
    // Counting starts the table enumeration anew; the collector's result
    // table is its first.
    LONG count = 0;
    if (FAILED(m_info->GetTableCount(m_devNo, m_channel, &count)) || count < 1) return false;
    LONG id = -1, r = 0, cols = 0;
    Bstr name, description;
    if (FAILED(m_info->GetTableInfo(m_devNo, m_channel, 0, &id, name.out(), description.out(), &r, &cols)))
        return false;
    tableId = id;
    // Negative sizes become zero, so the loops over them do nothing and newRows can convert the
    // count to an unsigned type.
    rows = std::max<LONG>(r, 0);
    m_columns = std::max<LONG>(cols, 0);
    return true;
}

bool CollectorFeed::describeTable(std::vector<FractionColumn>& columns) {
    long tableId = 0, rows = 0;
    if (!findTable(tableId, rows)) return false;
    columns.clear();
    for (long c = 0; c < m_columns; ++c) {
        LONG type = 0, width = 0, decimals = 0, hidden = 0, disabled = 0;
        Bstr name, tooltip;
        FractionColumn column;
        if (SUCCEEDED(m_info->GetColumnInfo(m_devNo, m_channel, tableId, c, &type, &width, &decimals, &hidden,
                                            &disabled, name.out(), tooltip.out()))) {
            column.name = bstrText(name.get());
            column.valueType = type;
        }
        if (column.name.empty()) column.name = "column " + std::to_string(c + 1);
        columns.push_back(std::move(column));
    }
    return !columns.empty();
}

std::vector<std::vector<std::string>> CollectorFeed::newRows() {
    std::vector<std::vector<std::string>> rows;
    long tableId = 0, count = 0;
    if (!findTable(tableId, count)) return rows;
    // With 3 rows read and 5 in the table, this reads rows 3 and 4. A row is read once, so later
    // changes to it are not picked up.
    for (long r = static_cast<long>(m_rowsRead); r < count; ++r) {
        std::vector<std::string> cells;
        for (long c = 0; c < m_columns; ++c) {
            Bstr value;
            LONG style = 0;
            // A cell that fails becomes an empty string, which keeps the row at full width.
            cells.push_back(SUCCEEDED(m_info->GetCellValue(m_devNo, m_channel, tableId, r, c, value.out(), &style))
                                ? bstrText(value.get())
                                : std::string());
        }
        rows.push_back(std::move(cells));
    }
    // The maximum keeps the mark from falling when the table reports fewer rows than before, which
    // would return old rows a second time.
    m_rowsRead = std::max<std::size_t>(m_rowsRead, static_cast<std::size_t>(count));
    return rows;
}

}  // namespace kvo::station
