// COrvexDADProtocol's identification and connection, the digital inputs on
// the handshake serial line, and the user-configuration pair.
#include "CtrlApp.h"
#include "Device.h"
#include "OrvexDADProtocol.h"
#include "SerialPipeCTS_DSR.h"
#include "kvobase.h"

namespace {

// The reply's text without its line feed.
int TextLength(const CAsciiLine& reply) {
    int n = reply.Length();
    while (n > 0 && (reply.At(n - 1) == '\n' || reply.At(n - 1) == '\r')) --n;
    return n;
}

}  // namespace

bool COrvexDADProtocol::ReadIdentification(CString* deviceType, int* model, CString* serial, CString* software,
                                           CString* lampHours) {
    if (IsDemoMode()) return true;
    // The stream off first, so that no stream line is in the way of the answers.
    SetStreaming(false);

    CString type;
    if (!ReadText("#DTr\n", &type) || type != CString(ORVEXDAD_DEVICE_TYPE)) return false;
    if (deviceType) *deviceType = type;

    if (!Command("#MDr\n", kReplyTimeout)) return false;
    const char letter = LastReply().At(3);
    if (model && letter >= 'H' && letter <= 'Z') *model = letter - 'H';

    if (serial && !ReadText("#SNr\n", serial)) return false;
    if (software) {
        software->Empty();
        if (Command("#SWr\n", kReplyTimeout)) {
            const CAsciiLine reply = LastReply();
            const unsigned v = reply.Hex(3, reply.Length() - 3);
            software->Format(_T("%X.%02X"), v / 256, v % 256);
        }
    }
    if (lampHours) {
        lampHours->Empty();
        if (Command("#LLr\n", kReplyTimeout)) {
            const CAsciiLine reply = LastReply();
            const int n = TextLength(reply);
            if (n > 10 && reply.At(3) == 'L' && reply.At(6) == 'H')
                lampHours->Format(_T("%.2lf"), reply.Dec(7, n - 7) * 0.01);
        }
    }
    return true;
}

bool COrvexDADProtocol::Connect(CROConfig* config) {
    IOrvexDADDeviceSite* site = Site("pD");
    if (!site) return false;
    if (IsDemoMode()) return site->StoreDemoIdentity(config);
    OrvexDADIdentity identity;
    identity.model = 0;
    if (!ReadIdentification(nullptr, &identity.model, &identity.serialNumber, &identity.software,
                            &identity.lampHours))
        return false;
    // Another model measures another wavelength range than the configured
    // channels and methods assume.
    if (identity.model != site->GetConfiguredModel()) return false;
    return site->StoreIdentity(config, identity);
}

bool COrvexDADProtocol::ReadDigitalInputs(BYTE* inputs) {
    if (IsDemoMode()) return true;
    return ReadDeviceModemInputs(GetDevice(), inputs);
}

bool COrvexDADProtocol::ReadUserConfig(CRWConfig*) {
    if (IsDemoMode()) return true;
    Exchange(std::string(), kReplyTimeout);
    return false;
}

bool COrvexDADProtocol::WriteUserConfig(CRWConfig* config) { return ReadUserConfig(config); }
