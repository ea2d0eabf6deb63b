#include "kvo/station/models.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "KeyNode.h"

namespace kvo::station {

namespace {

GUID clsid(std::string_view text) {
    const auto guid = kvo::win::guidFromString(text);
    if (!guid) throw std::logic_error("bad class identifier in the model table");
    return *guid;
}

// The connection as the maker's modules keep it in their user
// configuration: interface 1 the LAN through the instrument's fixed port
// 10001 (a stored port is loaded as 10001: only the address can be chosen),
// 0 a serial line, each pipe's settings in its own child node.
void useVakuConnection(ModelProfile& profile) {
    profile.lanPort = 10001;
    profile.lanPortSettable = false;
    profile.interfaceKey = L"DB_Interface";
    profile.lanInterfaceValue = 1;
    profile.tcpPipeNode = L"CTCPPipeConfig 0";
    profile.addressKey = L"IPAddress";
    profile.portKey = L"IPPort";
    profile.serialInterfaceValue = 0;
    profile.serialPipeNode = L"CSerialPipeConfig 0";
    profile.serialPortKey = L"Port";
    profile.baudKey = L"BaudRate";
}

// An instrument on its serial line only: no LAN, no discovery, no interface
// choice; the bundled simulator sits on an in-process serial pair.
void useSerialLineOnly(ModelProfile& profile) {
    profile.serialPipeNode = L"CSerialPipeConfig 0";
    profile.serialPortKey = L"Port";
    profile.baudKey = L"BaudRate";
    profile.simOnSerialLine = true;
}

// A little-endian 16-bit field of a parameter record the method keeps as bytes.
std::optional<unsigned> recordWord(const CKeyNode& method, const wchar_t* key, std::size_t offset) {
    std::vector<BYTE> bytes;
    if (!method.GetValue(key, &bytes) || bytes.size() < offset + 2) return std::nullopt;
    return static_cast<unsigned>(bytes[offset] | (bytes[offset + 1] << 8));
}

// What a Tavra method asks of the serial line, as its module's check reckons
// it: per channel sample 80 bits with 21 samples' overhead, per spectrum the
// span (8 nm more) at four bytes a nanometre, ten bits a byte; the rate must
// be above it. A method whose records cannot be read is not judged here.
bool tavraLineCarries(long rate, const CKeyNode& method) {
    const auto spectrumRate = recordWord(method, L"DB_ConfigPars", 16);
    const auto channelRate = recordWord(method, L"DB_ConfigPars", 18);
    const auto start = recordWord(method, L"DB_SpetrumPars", 0);
    const auto stop = recordWord(method, L"DB_SpetrumPars", 2);
    if (!spectrumRate || !channelRate || !start || !stop) return true;
    if (*stop < *start) return false;
    const std::uint64_t base = (std::uint64_t{*channelRate} + 21) * 80;
    const std::uint64_t needed = (base + (std::uint64_t{*stop} - *start + 8) * *spectrumRate * 4) * 10;
    return rate > 0 && static_cast<std::uint64_t>(rate) > needed;
}

// A Qor of the series that sends spectra beside its channels: the highest
// sample rate the line's rate allows with spectra on.
bool qorLineCarries(long rate, const CKeyNode& method) {
    long sampleRate = 0;
    if (!method.GetValue(L"DB_SampleRate", &sampleRate)) return true;
    const long allowed = rate < 115200 ? 2 : rate < 230400 ? 5 : rate < 460800 ? 10 : 20;
    return sampleRate <= allowed;
}

std::vector<ModelProfile> makeProfiles() {
    std::vector<ModelProfile> profiles;

    ModelProfile tavra;
    tavra.name = "tavra";
    tavra.moduleFile = "libKvoVakuTavra.so";
    tavra.simModel = "tavra";
    tavra.subdevices = {
        {"Detector", clsid("{DFDA80B1-DAEB-4C39-AC22-7E9030C0C6E3}"), SubdeviceInterface::Detector, "detector",
         clsid("{6C48DD9B-2EAD-4046-8800-E6750BAFC9F5}"), clsid("{3E1B1AFD-0597-4E64-B1C5-AA919F8992E5}")},
        {"MathDetector", clsid("{E4A5321E-B80E-48BE-B910-E5DB689CDD2F}"), SubdeviceInterface::Detector, "math",
         clsid("{5D0B95AD-6EA5-4697-B160-20BBE30A3D27}"), clsid("{876DB49D-613B-46E0-82E7-1CD125C4D964}")},
        {"PDADetector", clsid("{525965A2-8003-4FA2-9044-807D529DD6AC}"), SubdeviceInterface::Spectral, "pda",
         clsid("{43F4F521-12D2-4C15-AD4C-F3AEBDA846D9}"), clsid("{333F8587-1160-4D14-BA4F-E28297C85847}")},
    };
    useVakuConnection(tavra);
    tavra.serialLineRates = {115200, 230400, 460800, 921600};
    tavra.lineCarries = tavraLineCarries;
    tavra.lessDataOnTheLine = "a narrower spectrum or a lower spectrum rate in the method, or EnablePDA 0 in the "
                              "configuration (no spectra)";
    tavra.instrumentNameKey = L"DBDevName";
    tavra.serialNumberKey = L"DBSerialNumber";
    tavra.monitorDialogs = {{"info", 2209, "device information dialog"}, {"log", 2210, "device log dialog"}};
    tavra.discoveryTag = "DALVE5";
    tavra.discoveryFilter = L"Pelko";
    tavra.discoveryPort = 10001;
    profiles.push_back(std::move(tavra));

    ModelProfile qor;
    qor.name = "qor";
    qor.moduleFile = "libKvoVakuQor.so";
    qor.simModel = "qor";
    qor.subdevices = {
        {"Detector", clsid("{C4C255FD-59C8-4BB0-926F-6AFEC8F04457}"), SubdeviceInterface::Detector, "detector",
         clsid("{85308A8E-4EC4-4344-BC38-2BCE92DB2B29}"), clsid("{B9CE117D-6D60-4C0F-BFC5-B0F52413BD1C}")},
        {"PDADetector", clsid("{22AAD801-85AC-4B7C-8DA0-6E41309FDF02}"), SubdeviceInterface::Spectral, "pda",
         clsid("{C14E12D6-77A5-49E7-984F-6FF415AE7F32}"), clsid("{9DC2B9A6-FBD8-4F0D-88D6-FFC453182828}")},
    };
    useVakuConnection(qor);
    qor.serialLineRates = {57600, 115200, 230400, 460800};
    qor.lineCarries = qorLineCarries;
    qor.lessDataOnTheLine = "a lower sample rate in the method, or EnablePDA 0 in the configuration (no spectra)";
    qor.instrumentNameKey = L"DevName";
    qor.serialNumberKey = L"SerialNumber";
    qor.monitorDialogs = {{"info", 2213, "device information dialog"}, {"scan", 2216, "scan dialog"}};
    qor.numberingRestartCodes = {4412};
    qor.discoveryTag = "DALVE7";
    qor.discoveryFilter = L"Qor|Pimo";
    qor.discoveryFilterAlternatives = true;
    qor.discoveryPort = 10001;
    profiles.push_back(std::move(qor));

    ModelProfile ulvo;
    ulvo.name = "ulvo";
    ulvo.moduleFile = "libKvoVakuUlvo.so";
    ulvo.simModel = "ulvo";
    ulvo.subdevices = {
        {"Detector", clsid("{6C1F0E52-3B7A-4D0E-9C8B-2F5A41D7E913}"), SubdeviceInterface::Detector, "detector",
         clsid("{3C1D7AF8-3C51-4565-BEA3-DABA11BA0DE5}"), clsid("{F82E3DF7-4AED-42B3-801E-3E3AF9E4D64C}")},
    };
    // The instrument sits behind an XPort, whose data port is the fixed one.
    useVakuConnection(ulvo);
    // Its demo simulates the lamps and the wavelength signal, not the detector's data.
    ulvo.demoSendsData = false;
    ulvo.instrumentNameKey = L"DBDevName";
    ulvo.serialNumberKey = L"DBSerialNumber";
    ulvo.monitorDialogs = {
        {"info", 2279, "device information dialog"}, {"log", 2280, "device log dialog"}, {"scan", 2284, "scan dialog"}};
    ulvo.numberingRestartCodes = {3962};
    ulvo.droppedPointCodes = {3966};
    ulvo.discoveryKind = DiscoveryKind::XPort;
    ulvo.discoveryFilter = L"Ulvo";
    ulvo.discoveryPort = 10001;
    profiles.push_back(std::move(ulvo));

    // A diode-array detector on the handshake serial line only: no LAN, no
    // discovery, no interface choice in its user configuration; the module
    // runs the line at 57600 Bd whatever is stored.
    ModelProfile orvexdad;
    orvexdad.name = "orvexdad";
    orvexdad.moduleFile = "libKvoVakuOrvexDAD.so";
    orvexdad.simModel = "orvexdad";
    orvexdad.subdevices = {
        {"Detector", clsid("{6E1A3C52-0B7D-4F1E-9A53-2D8C41F07A11}"), SubdeviceInterface::Detector, "channel",
         clsid("{60FFAD0D-2399-43D2-B6FA-394A9F83FAA4}"), clsid("{A138B6A9-5D3B-41D1-B8A9-002CD138B4FA}")},
        {"PDADetector", clsid("{B04F9E27-61C3-4A8D-8E12-7F5A93C2D4E6}"), SubdeviceInterface::Spectral, "pda",
         clsid("{2772A90B-A830-4A76-AD0E-60A437048764}"), clsid("{EC2910FA-35DC-451B-87E2-337E723B5672}")},
    };
    useSerialLineOnly(orvexdad);
    orvexdad.demoSendsData = false;
    orvexdad.instrumentNameKey = L"DBTreeMachineName";
    orvexdad.serialNumberKey = L"DBTreeSerialNumber";
    // A scan window setting the detector refused: the spectra lack it.
    orvexdad.settingRefusedCodes = {3966};
    // The channel monitor's "Get Intensity" opens the scan dialog.
    orvexdad.monitorDialogs = {{"scan", 2081, "intensity scan dialog"}};
    profiles.push_back(std::move(orvexdad));

    // An X/Y fraction collector behind an XPort on the LAN or on a serial
    // line; the station feeds it a detector signal and reads its fractions.
    ModelProfile pemra;
    pemra.name = "pemra";
    pemra.moduleFile = "libKvoVakuPemra.so";
    pemra.simModel = "pemra";
    pemra.subdevices = {
        {"FRC", clsid("{6C1F2B84-3E5D-4A97-9B0E-2D8C71F4A5B3}"), SubdeviceInterface::Collector, "frc",
         clsid("{E014957F-CF55-4832-BB4D-340D9F6F47D3}"), clsid("{F8E2DB0C-C461-409F-B968-C32ED7255454}")},
    };
    useVakuConnection(pemra);
    pemra.instrumentNameKey = L"DBDevName";
    pemra.serialNumberKey = L"DBSerialNumber";
    pemra.monitorDialogs = {{"info", 2215, "device information dialog"}, {"log", 2216, "device log dialog"}};
    pemra.discoveryKind = DiscoveryKind::XPort;
    pemra.discoveryFilter = L"Pemr";
    pemra.discoveryPort = 10001;
    profiles.push_back(std::move(pemra));

    // An LC pump with up to four solvent channels behind one pump head, on
    // the LAN (behind an XPort or the family's DALVE module) or a serial
    // line. Each solvent channel is a channel of the one pump object.
    ModelProfile gantu;
    gantu.name = "gantu";
    gantu.moduleFile = "libKvoVakuGantu.so";
    gantu.simModel = "gantu";
    gantu.subdevices = {
        {"LC", clsid("{62E23A12-2924-4207-A8AD-6B9307109F8E}"), SubdeviceInterface::Pump, "lc",
         clsid("{BE2B1906-4D98-400F-84BE-5145866DFA15}"), clsid("{6D55472D-EC8B-4D85-8469-E30F174A6CC0}")},
    };
    useVakuConnection(gantu);
    gantu.instrumentNameKey = L"DBDevName";
    gantu.serialNumberKey = L"DBSerialNumber";
    // Monitor panel 1101: "Info" and "Log".
    gantu.monitorDialogs = {{"info", 2026, "device information dialog"}, {"log", 2024, "device log dialog"}};
    gantu.discoveryKind = DiscoveryKind::XPortAndDalve;
    gantu.discoveryFilter = L"GANT";
    gantu.discoveryPort = 10001;
    profiles.push_back(std::move(gantu));

    // A column thermostat behind an XPort on the LAN or on a serial line;
    // the search finds it by the XPort's device text.
    ModelProfile heliq;
    heliq.name = "heliq";
    heliq.moduleFile = "libKvoVakuHeliq.so";
    heliq.simModel = "heliq";
    heliq.subdevices = {
        {"Thermostat", clsid("{0965C1D7-C9C0-4B13-9BCC-5D2032E5AB8F}"), SubdeviceInterface::Thermostat, "thermostat",
         clsid("{CB7B437F-D15A-4E4C-A717-C912B4CFBCD8}"), clsid("{FF746D63-34FB-48FD-A650-289DB3758A03}")},
    };
    useVakuConnection(heliq);
    heliq.instrumentNameKey = L"DBDevName";
    heliq.serialNumberKey = L"DBSerialNumber";
    // Monitor panel 1101: "Info" and "Log".
    heliq.monitorDialogs = {{"info", 2291, "device information dialog"}, {"log", 2292, "device log dialog"}};
    heliq.discoveryKind = DiscoveryKind::XPort;
    heliq.discoveryFilter = L"HELI";
    heliq.discoveryPort = 10001;
    profiles.push_back(std::move(heliq));

    // A diode-array detector of one, two or four channels on the handshake
    // serial line only (no LAN, no discovery, no interface choice); the line
    // runs at the configuration's rate, which the model sets by default.
    // The channels are one class, a device channel each.
    ModelProfile ulmardad;
    ulmardad.name = "ulmardad";
    ulmardad.moduleFile = "libKvoVakuUlmarDAD.so";
    ulmardad.simModel = "ulmardad";
    ulmardad.subdevices = {
        {"Detector", clsid("{8F4B4C23-5AA1-458E-9BFB-2F62075A488C}"), SubdeviceInterface::Detector, "detector",
         clsid("{3F957F22-D8BC-4962-8E13-29261231CFAD}"), clsid("{B31F0BA5-67F2-43A6-B994-1BA55EB1FB6B}")},
    };
    useSerialLineOnly(ulmardad);
    ulmardad.demoSendsData = false;
    ulmardad.instrumentNameKey = L"DBTreeMachineName";
    ulmardad.serialNumberKey = L"DBTreeSerialNumber";
    // Monitor panel 1101: "Get Abs. Scan" reads a scan and offers its save
    // dialog at once; the module writes the scan there as text.
    ulmardad.monitorDialogs = {{"scan", 2080, "scan save dialog", ".txt"}};
    profiles.push_back(std::move(ulmardad));

    // A single-channel LC pump on its serial line only (no LAN, no
    // discovery, no interface choice): the channel delivers the gradient's
    // solvent A. The line runs at the configuration's rate, 19200 Bd by
    // default.
    ModelProfile ubra;
    ubra.name = "ubra";
    ubra.moduleFile = "libKvoVakuUbra.so";
    ubra.simModel = "ubra";
    ubra.subdevices = {
        {"LC", clsid("{6A3318EC-0DE1-4C91-9BA7-DA017DA5D3E7}"), SubdeviceInterface::Pump, "lc",
         clsid("{76E2A86E-AF0D-4679-A816-EE677519D51F}"), clsid("{9E7402AA-C052-4E1E-B3F7-72E11842D331}")},
    };
    useSerialLineOnly(ubra);
    ubra.instrumentNameKey = L"RO_DevName";
    ubra.serialNumberKey = L"RO_SerialNumber";
    // Monitor panel 1200: "Purge" asks before it purges at the model's largest flow.
    ubra.monitorDialogs = {{"purge", 216, "purge dialog"}};
    profiles.push_back(std::move(ubra));

    // A fraction collector the module does not command: a USB HID input box
    // wired to it reports its start, recycle and collect inputs. No LAN, no
    // serial line, no discovery.
    ModelProfile nerio;
    nerio.name = "nerio";
    nerio.moduleFile = "libKvoYuvNerio.so";
    nerio.simModel = "nerio";
    nerio.subdevices = {
        {"FRC", clsid("{238A0ABD-34E5-496D-B8A4-72A7474F799F}"), SubdeviceInterface::Collector, "frc",
         clsid("{118B9D91-81F1-4885-8F25-017650E05B92}"), clsid("{003420AC-8669-4E7A-9914-F3EF4654A8FF}")},
    };
    nerio.serialNumberKey = L"DBTreeSerialNumber";
    // It follows the collector's own run; the bundled simulator is the input
    // box on a virtual HID device, found by its serial number.
    nerio.collectorFollowsInputs = true;
    nerio.simOnHid = true;
    nerio.hidPipeNode = L"USBHIDPipeConfig 0";
    nerio.hidSerialKey = L"serialno";
    profiles.push_back(std::move(nerio));

    // A USB HID signal box: four signal channels of which the first records
    // the analog input, and three digital inputs whose edges it reports. It
    // has no LAN and no serial line; the bundled simulator is a virtual HID
    // device.
    ModelProfile rilohid;
    rilohid.name = "rilohid";
    rilohid.moduleFile = "libKvoVakuRiloHID.so";
    rilohid.simModel = "rilohid";
    rilohid.subdevices = {
        {"Signal", clsid("{38BFA071-F9E0-4BA2-89B3-19EE4A6056F1}"), SubdeviceInterface::Auxiliary, "signal",
         clsid("{44B66271-1C39-4066-A4F7-0F3969A87723}"), clsid("{7117E277-64DA-4442-8F5F-8430B62A66AD}")},
    };
    rilohid.simOnHid = true;
    // In demo mode the box sends no reports: the signal records nothing.
    rilohid.demoSendsData = false;
    rilohid.serialNumberKey = L"DBTreeSerialNumber";
    profiles.push_back(std::move(rilohid));

    return profiles;
}

}  // namespace

bool isCollector(const ModelProfile& profile) {
    return !profile.subdevices.empty() && profile.subdevices.front().itf == SubdeviceInterface::Collector;
}

bool followsInputs(const ModelProfile& profile) { return isCollector(profile) && profile.collectorFollowsInputs; }

bool takesSignal(const ModelProfile& profile) { return isCollector(profile) && !profile.collectorFollowsInputs; }

bool isPump(const ModelProfile& profile) {
    return !profile.subdevices.empty() && profile.subdevices.front().itf == SubdeviceInterface::Pump;
}

bool isThermostat(const ModelProfile& profile) {
    return !profile.subdevices.empty() && profile.subdevices.front().itf == SubdeviceInterface::Thermostat;
}

bool isSignalBox(const ModelProfile& profile) {
    return !profile.subdevices.empty() && profile.subdevices.front().itf == SubdeviceInterface::Auxiliary;
}

const std::vector<ModelProfile>& modelProfiles() {
    static const std::vector<ModelProfile> profiles = makeProfiles();
    return profiles;
}

const ModelProfile* findModelProfile(std::string_view name) {
    for (const ModelProfile& profile : modelProfiles())
        if (profile.name == name) return &profile;
    return nullptr;
}

std::string modelNames() {
    std::string names;
    for (const ModelProfile& profile : modelProfiles()) {
        if (!names.empty()) names += ", ";
        names += profile.name;
    }
    return names;
}

}  // namespace kvo::station
