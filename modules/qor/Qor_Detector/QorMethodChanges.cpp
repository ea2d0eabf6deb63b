/*
 * Compares two detector methods setting by setting and sends one finished message to the sink for
 * each difference, in a fixed order. QorChangeWriter does the wording: Named compares two list
 * indexes and looks up their texts, and Write fills in the module text of the given id and calls
 * the sink. Other values are compared in RecordQorMethodChanges before it calls Write. The sink
 * runs inside the call, on the caller's thread.
 */
#include "QorMethodChanges.h"

#include "ModuleText.h"
#include "QorCommonDetectorMethod.h"
#include "QorMethodValues.h"
#include "QorPrint.h"
#include "qor_print_ids.h"
#include "qor_property_ids.h"

namespace {

constexpr int kQorChangeSoundBits = 5;

class QorChangeWriter {
public:
    explicit QorChangeWriter(const QorMethodChangeSink& sink) : m_sink(sink) {}

    // The arguments go into a printf-style format, so their number, order and types must match the
    // placeholders of the module text. Strings are therefore passed as GetString() pointers and
    // integers are cast to a plain type first.
    template <class... A>
    void Write(UINT id, const A&... args) {
        CString text;
        text.Format(LoadModuleText(id, L"").GetString(), args...);
        m_sink(id, text);
    }
    // A setting named by a list of texts or of string ids, with an optional
    // leading argument naming which of several settings it is.
    template <class List, class... Which>
    void Named(UINT id, const List& list, long from, long to, const Which&... which) {
        if (from != to) Write(id, which..., QorListText(list, from).GetString(), QorListText(list, to).GetString());
    }

private:
    // Held by reference: the writer must not outlive the sink it was given.
    const QorMethodChangeSink& m_sink;
};

}  // namespace

void RecordQorMethodChanges(const CQorCommonDetectorMethod& from, const CQorCommonDetectorMethod& to, bool series18,
                            const QorMethodChangeSink& sink) {
    QorChangeWriter w(sink);
    // Compared exactly, without a tolerance: even the smallest difference in the stored rate is
    // reported.
    if (from.m_dRate != to.m_dRate) w.Write(IDS_QOR_CHG_SAMPLE_RATE, from.m_dRate, to.m_dRate, L"Hz");
    w.Named(IDS_QOR_CHG_TIME_CONSTANT, g_szQorTimeConstTexts, from.m_nTimeConstIdx, to.m_nTimeConstIdx);
    if (from.m_nBandWidth != to.m_nBandWidth)
        w.Write(IDS_QOR_CHG_BANDWIDTH, static_cast<unsigned>(from.m_nBandWidth), static_cast<unsigned>(to.m_nBandWidth),
                L"nm");
    w.Named(IDS_QOR_CHG_LAMP_STATE, g_nQorLampStateIds, from.m_nLampState, to.m_nLampState);
    // The list is indexed by number, so the flag becomes 0 or 1, and g_nQorLampModeIds must name
    // the mode without automatic first.
    w.Named(IDS_QOR_CHG_LAMP_MODE, g_nQorLampModeIds, from.m_bAutoLampMode ? 1 : 0, to.m_bAutoLampMode ? 1 : 0);
    if (from.m_bStartAutozero != to.m_bStartAutozero) {
        auto yesNo = [](bool value) { return LoadModuleText(value ? IDS_QOR_PRN_YES : IDS_QOR_PRN_NO, L""); };
        // yesNo returns its text by value; each temporary lives to the end of the statement, so
        // its pointer is valid while Write formats.
        w.Write(IDS_QOR_CHG_START_AUTOZERO, yesNo(from.m_bStartAutozero).GetString(),
                yesNo(to.m_bStartAutozero).GetString());
    }
    w.Named(IDS_QOR_CHG_D_FUNCTION, g_szQorDFunctionTexts, from.m_nDFunc, to.m_nDFunc);
    if (from.m_dDThreshold != to.m_dDThreshold)
        w.Write(IDS_QOR_CHG_D_THRESHOLD, from.m_dDThreshold, to.m_dDThreshold, L"mAU");
    for (int i = 0; i < CQorCommonDetectorMethod::CHANNELS; ++i) {
        if (from.m_nWavelength[i] == to.m_nWavelength[i]) continue;
        w.Write(IDS_QOR_CHG_WAVELENGTH, static_cast<wchar_t>(L'A' + i), static_cast<unsigned>(from.m_nWavelength[i]),
                static_cast<unsigned>(to.m_nWavelength[i]), L"nm");
    }
    // The other models have none of the settings below on their pages.
    if (!series18) return;

    // Inputs and outputs are numbered from 1 by a single character, which works for up to nine of
    // them.
    for (int i = 0; i < CQorCommonDetectorMethod::DIGITAL_INPUTS; ++i)
        w.Named(IDS_QOR_CHG_INPUT_MODE, g_nQorInputModeIds, from.m_nDInCfg[i], to.m_nDInCfg[i],
                static_cast<wchar_t>(L'1' + i));
    for (int i = 0; i < CQorCommonDetectorMethod::DIGITAL_OUTPUTS; ++i)
        w.Named(IDS_QOR_CHG_OUTPUT_MODE, g_nQorOutputModeIds, from.m_nDOutCfg[i], to.m_nDOutCfg[i],
                static_cast<wchar_t>(L'1' + i));
    for (int i = 0; i < CQorCommonDetectorMethod::DIGITAL_OUTPUTS; ++i) {
        if (from.m_nDOThresh[i] == to.m_nDOThresh[i]) continue;
        CString name;
        name.Format(L"S%d", i + 1);
        w.Write(IDS_QOR_CHG_THRESHOLD, name.GetString(), static_cast<int>(from.m_nDOThresh[i]),
                static_cast<int>(to.m_nDOThresh[i]), L"mAU");
    }
    for (int i = 0; i < CQorCommonDetectorMethod::ANALOG_OUTPUTS; ++i) {
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        w.Named(IDS_QOR_CHG_AO_RATIO, g_szQorRatioTexts, from.m_nARatio[i], to.m_nARatio[i], letter);
        // The offset is passed as a double although the method stores an integer, so the
        // placeholder in the module text has to be a floating-point one.
        if (from.m_nAOffset[i] != to.m_nAOffset[i])
            w.Write(IDS_QOR_CHG_AO_OFFSET, letter, static_cast<double>(from.m_nAOffset[i]),
                    static_cast<double>(to.m_nAOffset[i]), L"mV");
    }
    // One message per changed bit: from 00101 to 00110 binary, bit 0 gives a cleared and bit 1 a
    // set message. The name's id is the first sound's plus the bit, so those ids must follow the
    // bit order.
    for (int bit = 0; bit < kQorChangeSoundBits; ++bit) {
        const bool was = (from.m_nBeepMask >> bit) & 1;
        const bool is = (to.m_nBeepMask >> bit) & 1;
        if (was == is) continue;
        w.Write(is ? IDS_QOR_CHG_SOUND_SET : IDS_QOR_CHG_SOUND_CLEARED,
                LoadModuleText(IDS_QOR_PRN_SOUND_KEYBOARD + bit, L"").GetString());
    }
    w.Named(IDS_QOR_CHG_NEGATIVE_RANGE, g_nQorNegativeRangeIds, from.m_nNegativeRange, to.m_nNegativeRange);
    w.Named(IDS_QOR_CHG_LEAK_MODE, g_nQorLeakModeIds, from.m_nLeakMode, to.m_nLeakMode);
    w.Named(IDS_QOR_CHG_DISPLAY_CHANNEL, g_szQorDisplayChannelTexts, from.m_nChanSel, to.m_nChanSel);
    w.Named(IDS_QOR_CHG_BRIGHTNESS, g_szQorBrightnessTexts, from.m_nBrightness, to.m_nBrightness);
    w.Named(IDS_QOR_CHG_KEY_LOCK, g_nQorKeyLockIds, from.m_nRemoteKeyLock, to.m_nRemoteKeyLock);
}
