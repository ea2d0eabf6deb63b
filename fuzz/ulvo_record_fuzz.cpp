// What the Ulvo module reads from outside that is not a frame: the status
// record the instrument sends, and the methods and user configurations the
// station hands over as key trees (files on disk, SetMethod).
//
// Input: a first byte choosing the reader (even: the status reply, odd: a
// JSON key-tree document), then the reply's bytes or the document.
//
// The status decoder reads nothing past the reply (the copy has exactly its
// length), accepts exactly the replies long enough for the record, and
// marks an energy valid only in a full reply and when it is a number. A key
// tree must load or be refused without a crash; whatever it loaded keeps
// the wavelength program within its 100 rows, and what loads must write out
// and load again to an equal object, as the station's next read would.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "KeyNode.h"
#include "UlvoRWConfig.h"
#include "UlvoStatus.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "keytree_input.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

void checkStatus(const std::uint8_t* data, std::size_t size) {
    const std::vector<BYTE> reply(data, data + size);
    const int length = static_cast<int>(size);
    CUlvoStatus status;
    const bool decoded = DecodeUlvoStatus(reply.data(), length, status);
    if (decoded != (length >= ULVO_STATUS_MIN_BYTES)) fail();
    if (!decoded) return;
    if (status.m_nState != reply[0] || status.m_nPrevState != reply[1]) fail();
    for (const auto& [valid, value] : {std::pair{status.m_bReferenceValid, status.m_dReference},
                                       std::pair{status.m_bSampleValid, status.m_dSample}}) {
        if (valid && (length < ULVO_STATUS_BYTES || std::isnan(value))) fail();
        if (!valid && value != 0.0) fail();
    }
}

template <class Data>
void roundTrip(CKeyNode* tree) {
    Data loaded;
    loaded.SetDefault();
    if (!loaded.Load(tree)) return;
    CKeyNode saved(L"saved");
    loaded.Save(&saved);
    Data again;
    again.SetDefault();
    if (!again.Load(&saved) || !(again == static_cast<const CDataClass&>(loaded))) fail();
}

void checkMethodTable(CKeyNode* tree) {
    CUlvo_DetectorPoolMethod method;
    method.SetDefault();
    method.Load(tree);
    auto* common = dynamic_cast<CUlvoCommonDetectorMethod*>(method.GetCommon());
    if (!common) fail();
    const long count = common->m_WLTable.m_nCount;
    if (count < 0 || count > CWLTable::kRows) fail();
    double nm = 0.0;
    common->GetWavelengthAt(1.0, nm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        checkStatus(data + 1, size - 1);
        return 0;
    }
    const std::unique_ptr<CKeyNode> tree = ParseFuzzKeyTree(data + 1, size - 1);
    if (!tree) return 0;
    checkMethodTable(tree.get());
    roundTrip<CUlvo_DetectorPoolMethod>(tree.get());
    roundTrip<CUlvoRWConfig>(tree.get());
    return 0;
}
