#include "Ubra_LCMethodLimits.h"

#include <iterator>

#include "DataClass.h"

namespace {

struct UbraModelEntry {
    LPCTSTR name;
    double maxFlow;      // ml/min
    double maxPressure;  // MPa
};

// By model index, as identification numbers the models.
constexpr UbraModelEntry kUbraModels[] = {
    {L"Ubra S 50", 50.0, 30.0},  {L"Ubra S 100", 100.0, 15.0}, {L"Ubra S 300", 300.0, 7.0},
    {L"Ubra S 10", 10.0, 40.0},  {L"Zorva 10PP", 10.0, 40.0},  {L"Ubra 250", 250.0, 6.89},
    {L"Ubra 300", 300.0, 6.89},  {L"Ubra 400", 400.0, 5.0},    {L"Ubra S 200", 200.0, 10.0},
};
constexpr double kUnknownMaxFlow = 10.0;
constexpr double kUnknownMaxPressure = 40.0;
constexpr LPCTSTR kUnknownName = L"Ubra Unknown";

}  // namespace

UbraMethodLimits UbraModelLimits(long index) {
    UbraMethodLimits limits;
    if (index >= 0 && index < static_cast<long>(std::size(kUbraModels))) {
        const UbraModelEntry& model = kUbraModels[index];
        limits.maxFlow = model.maxFlow;
        limits.maxPressure = model.maxPressure;
        limits.modelName = model.name;
        return limits;
    }
    limits.maxFlow = kUnknownMaxFlow;
    limits.maxPressure = kUnknownMaxPressure;
    if (index < 0) limits.modelName = kUnknownName;
    return limits;
}

bool GetUbraMethodLimits(const CROConfig* config, UbraMethodLimits& limits) {
    auto* model = dynamic_cast<const IUbraROMethodSource*>(config);
    if (!model) return false;
    limits = UbraModelLimits(model->GetUbraModelIndex());
    return true;
}
