// The identification of the line detectors (Qor, OrvexDAD, UlmarDAD) as
// their protocols read it when a connection is made: each request gets the
// instrument's next reply line, whatever it holds, and the identity read
// then decides the model and what follows from it (the channels, the
// bandwidth and wavelength range, the sample rates, the texts shown).
//
// Input: a first byte choosing the detector (its value modulo 3) and, for
// the Qor detector, the serial link's baud rate index, then the reply
// lines in the order the requests go out, each ending at a line feed (a
// line beginning with byte 1 is no reply at all: the request timed out).
//
// An identification is taken only from a device type the module drives
// and, for the UlmarDAD detector, a model of its table; the channel count a
// model gives is one the module has channels for, the bandwidth range is not
// empty, the fastest rate is one of the PDA's, the wavelength range of a
// model of the table is not empty, the Qor lamp hours are what the reply's
// six-character field of hundredths holds (a sign among them: the module
// reads the field as it stands), and no text read is longer than the
// longest line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Device.h"
#include "OrvexDADProtocol.h"
#include "QorModel.h"
#include "QorProtocol.h"
#include "UlmarDADModels.h"
#include "UlmarDADProtocol.h"
#include "keytree_input.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

// The instrument: the reply lines of the input, one per request.
struct Script {
    std::vector<std::string> lines;
    std::size_t next = 0;
    std::size_t longest = 0;

    Script(const std::uint8_t* data, std::size_t size) {
        std::string line;
        for (std::size_t i = 0; i < size; ++i) {
            line += static_cast<char>(data[i]);
            if (data[i] == '\n') lines.push_back(std::move(line)), line.clear();
        }
        if (!line.empty()) lines.push_back(std::move(line));
        for (const std::string& l : lines) longest = std::max(longest, l.size());
    }
    bool Reply(std::string& reply) {
        reply.clear();
        if (next >= lines.size() || (!lines[next].empty() && lines[next][0] == 1)) {
            ++next;
            return false;
        }
        reply = lines[next++];
        return true;
    }
};

template <class Protocol>
class Scripted : public Protocol {
public:
    Scripted(CDevice* device, Script& script) : Protocol(device), m_Script(script) {}

protected:
    bool Exchange(const std::string&, DWORD timeoutMs) override {
        if (timeoutMs == 0) {
            this->m_Reply.clear();
            return true;
        }
        return m_Script.Reply(this->m_Reply);
    }

private:
    Script& m_Script;
};

void bounded(const Script& script, std::initializer_list<const CString*> texts) {
    for (const CString* text : texts)
        if (static_cast<std::size_t>(text->GetLength()) > script.longest) fail();
}

void checkQor(Script& script, DWORD baud) {
    CIndivisibleDevice device;
    Scripted<CQorProtocol> protocol(&device, script);
    CString devName, model, serial, firmware, oemName, aSpec, vfdName;
    if (!protocol.ReadIdentification(&devName, &model, &serial, &firmware, &oemName, &aSpec, &vfdName)) return;
    if (!IsAcceptedDeviceType(devName)) fail();
    bounded(script, {&devName, &model, &serial, &oemName, &aSpec, &vfdName});
    const int channels = GetModelChannelCount(devName, model);
    if (channels != 1 && channels != 2 && channels != 4) fail();
    if (IsPdaModel(devName, model) && channels != 4) fail();
    int low = 0, high = 0;
    GetBandwidthRange(devName, &low, &high);
    if (low <= 0 || low >= high) fail();
    const int rate = GetMaxPdaRate(baud);
    if (rate != 2 && rate != 5 && rate != 10 && rate != 20) fail();
    (void)IsExtendedModel(devName), (void)IsSeries18Model(devName), (void)IsFixModel(devName);
    (void)IsZetModel(devName), (void)IsDad800Model(devName), (void)IsExModel(devName, model, aSpec);
    double hours = -1.0;
    CString lampId;
    if (protocol.ReadLampHours(&hours, &lampId) && !(hours >= -999.995 && hours <= 9999.995)) fail();
}

void checkOrvexDAD(Script& script) {
    CIndivisibleDevice device;
    Scripted<COrvexDADProtocol> protocol(&device, script);
    CString type, serial, software, lampHours;
    int model = -1;
    if (!protocol.ReadIdentification(&type, &model, &serial, &software, &lampHours)) return;
    if (type != CString(ORVEXDAD_DEVICE_TYPE)) fail();
    if (model < -1 || model > 'Z' - 'H') fail();
    bounded(script, {&serial});
}

void checkUlmarDAD(Script& script) {
    CIndivisibleDevice device;
    Scripted<CUlmarDADProtocol> protocol(&device, script);
    CString type, serial, firmware, lampHours, display;
    int model = -1;
    if (!protocol.ReadIdentification(&type, &model, &serial, &firmware, &lampHours, &display)) return;
    if (model < 0 || model >= ULMARDAD_MODEL_COUNT) fail();
    bounded(script, {&type, &serial, &lampHours});
    const int channels = UlmarDADChannelCount(model);
    if (channels < 1 || channels > ULMARDAD_MAX_CHANNELS) fail();
    if (UlmarDADLetterOfModel(model) != 'A' && UlmarDADModelFromLetter(UlmarDADLetterOfModel(model)) != model) fail();
    if (UlmarDADBaudRate(model) <= 0) fail();
    const int shortest = UlmarDADShortestWavelength(model), longest = UlmarDADLongestWavelength(model, type);
    // A Qor model ends its range where its device type's last three
    // characters say, as a C conversion reads them (none: 0).
    if (shortest <= 0 || longest < 0 || longest > 999 || (!IsUlmarDADQorModel(model) && longest <= shortest)) fail();
    const bool sendo = protocol.IsSendoVariant();
    (void)protocol.HasDChannelFunctions();
    (void)UlmarDADModelText(model, sendo, type), (void)IsUlmarDADQorModel(model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    if (size == 0 || size > 8192) return 0;
    Script script(data + 1, size - 1);
    static constexpr DWORD kBauds[] = {9600, 19200, 38400, 57600, 115200, 0, 300, 4000000};
    switch (data[0] % 3) {
    case 0: checkQor(script, kBauds[(data[0] >> 2) % 8]); break;
    case 1: checkOrvexDAD(script); break;
    default: checkUlmarDAD(script); break;
    }
    return 0;
}
