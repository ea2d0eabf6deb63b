#include "kvo/station/models.h"

#include <stdexcept>

namespace kvo::station {

namespace {

GUID clsid(std::string_view text) {
    const auto guid = kvo::win::guidFromString(text);
    if (!guid) throw std::logic_error("bad class identifier in the model table");
    return *guid;
}

std::vector<ModelProfile> makeProfiles() {
    std::vector<ModelProfile> profiles;

    ModelProfile tavra;
    tavra.name = "tavra";
    tavra.moduleFile = "libKvoVakuTavra.so";
    tavra.simModel = "tavra";
    tavra.subdevices = {
        {"Detector", clsid("{DFDA80B1-DAEB-4C39-AC22-7E9030C0C6E3}"), SubdeviceInterface::Detector},
        {"MathDetector", clsid("{E4A5321E-B80E-48BE-B910-E5DB689CDD2F}"), SubdeviceInterface::Detector},
        {"PDADetector", clsid("{525965A2-8003-4FA2-9044-807D529DD6AC}"), SubdeviceInterface::Spectral},
    };
    // The module loads any stored port as 10001: only the address can be chosen.
    tavra.lanPort = 10001;
    tavra.lanPortSettable = false;
    tavra.interfaceKey = L"DB_Interface";
    tavra.lanInterfaceValue = 1;
    tavra.tcpPipeNode = L"CTCPPipeConfig 0";
    tavra.addressKey = L"IPAddress";
    tavra.portKey = L"IPPort";
    tavra.discoveryTag = "DALVE5";
    tavra.discoveryFilter = L"Pelko";
    tavra.discoveryPort = 10001;
    profiles.push_back(std::move(tavra));

    return profiles;
}

}  // namespace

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
