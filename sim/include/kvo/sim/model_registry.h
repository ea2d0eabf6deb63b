// Models registered by name, for `instrument-sim list` and `run <model>`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvo/sim/model.h"

namespace kvo::sim {

struct ModelInfo {
  std::string name;
  std::string description;
  std::function<std::unique_ptr<Model>()> create;
};

class ModelRegistry {
 public:
  static ModelRegistry& instance();
  // Throws std::invalid_argument on an empty or already registered name.
  void add(ModelInfo info);
  bool remove(const std::string& name);
  // Null when the name is unknown.
  std::unique_ptr<Model> create(const std::string& name) const;
  // Sorted by name.
  std::vector<ModelInfo> list() const;

 private:
  ModelRegistry();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Registers a model from a static object in the library that defines it:
//   static kvo::sim::ModelRegistration reg{"echo", "line echo", [] { return std::make_unique<EchoModel>(); }};
struct ModelRegistration {
  ModelRegistration(std::string name, std::string description,
                    std::function<std::unique_ptr<Model>()> create);
};

}  // namespace kvo::sim
