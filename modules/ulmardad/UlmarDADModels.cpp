/*
 * Maps a model letter to a row of a constant table and answers questions about the model from that
 * row. Callers keep the index from UlmarDADModelFromLetter and pass it to the other functions.
 * Lookups go through At, which keeps the index inside the table.
 */
#include "UlmarDADModels.h"

#include <cwchar>

namespace {

struct Model {
    const char* letters;  // the letters that select it
    const wchar_t* text;
    int channels;
    long baud;
    int longest;  // nm; 0: from the device type text
};

// The position of a row is its model index, so reordering rows changes the meaning of an index
// kept elsewhere.
constexpr Model kModels[ULMARDAD_MODEL_COUNT] = {
    {"A", L"UlmarDAD400 4ch (Model A)", 4, 38400, 400}, {"B", L"UlmarDAD400 1ch (Model B)", 1, 38400, 400},
    {"C", L"UlmarDAD600 4ch (Model C)", 4, 38400, 620}, {"D", L"UlmarDAD400 2ch (Model D)", 2, 19200, 400},
    {"E", L"UlmarDAD800 4ch (Model E)", 4, 38400, 840}, {"F", L"UlmarDAD800 2ch (Model F)", 2, 19200, 840},
    {"H", L"OrvexDAD800 4ch (Model H)", 4, 57600, 840}, {"I", L"OrvexDAD400 4ch (Model I)", 4, 57600, 400},
    {"1", L"QOR 1ch", 1, 57600, 0},                     {"2", L"QOR 2ch", 2, 57600, 0},
    {"4S", L"QOR 4ch", 4, 57600, 0},
};

constexpr int kShortest = 200;

const Model& At(int model) { return kModels[model >= 0 && model < ULMARDAD_MODEL_COUNT ? model : 0]; }

}  // namespace

// Each character of a row's letters selects it: both '4' and 'S' give index 10, while
// UlmarDADLetterOfModel(10) gives back only '4'.
int UlmarDADModelFromLetter(char letter) {
    if (letter == '\0') return 0;
    for (int i = 0; i < ULMARDAD_MODEL_COUNT; ++i)
        for (const char* l = kModels[i].letters; *l; ++l)
            if (*l == letter) return i;
    return 0;
}

char UlmarDADLetterOfModel(int model) { return model >= 1 && model < ULMARDAD_MODEL_COUNT ? kModels[model].letters[0] : 'A'; }

int UlmarDADChannelCount(int model) { return At(model).channels; }
long UlmarDADBaudRate(int model) { return At(model).baud; }
int UlmarDADShortestWavelength(int) { return kShortest; }
// A longest of 0 is the mark of a QOR row, so a new fixed-range row needs a nonzero value.
bool IsUlmarDADQorModel(int model) { return At(model).longest == 0; }

int UlmarDADLongestWavelength(int model, const CString& deviceType) {
    if (!IsUlmarDADQorModel(model)) return At(model).longest;
    // The last three characters, read as a C integer conversion would.
    const CString tail = deviceType.GetLength() >= 3 ? deviceType.Right(3) : deviceType;
    int value = 0;
    // Stops at the first non-digit: "QOR620" gives 620, "QOR62A" gives 62, and plain "QOR" gives
    // 0.
    for (int i = 0; i < tail.GetLength() && tail[i] >= L'0' && tail[i] <= L'9'; ++i) value = value * 10 + (tail[i] - L'0');
    return value;
}

CString UlmarDADModelText(int model, bool sendo, const CString& deviceType) {
    CString text = At(model).text;
    if (sendo)
        text.Replace(L"UlmarDAD", L"SendoDAD");
    else
        text.Replace(L"QOR", deviceType);
    return text;
}
