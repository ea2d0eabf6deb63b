/*
 * Keeps one process-wide table of instrument models by name. Static ModelRegistration objects fill
 * it through add(), and create() looks a name up to build an instance. A single mutex guards the
 * table in each operation, and list() hands out copies in name order.
 */
#include "kvo/sim/model_registry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kvo::sim {

struct ModelRegistry::Impl {
  mutable std::mutex mutex;
  std::map<std::string, ModelInfo> models;
};

ModelRegistry::ModelRegistry() : impl_(std::make_unique<Impl>()) {}

ModelRegistry& ModelRegistry::instance() {
  // Never destroyed: registrations run from static objects of several
  // libraries whose destruction order is unknown.
  static ModelRegistry* registry = new ModelRegistry;
  return *registry;
}

void ModelRegistry::add(ModelInfo info) {
  if (info.name.empty() || !info.create) throw std::invalid_argument("model registration needs a name and a factory");
  std::lock_guard lock(impl_->mutex);
  if (impl_->models.count(info.name)) throw std::invalid_argument("model '" + info.name + "' is already registered");
  // The key needs its own copy, because info is moved from in the same emplace call.
  std::string name = info.name;
  impl_->models.emplace(std::move(name), std::move(info));
}

bool ModelRegistry::remove(const std::string& name) {
  std::lock_guard lock(impl_->mutex);
  return impl_->models.erase(name) > 0;
}

// Copies the factory under the lock and runs it after release, so a slow factory blocks nobody and
// one that calls the registry cannot deadlock. An unknown name gives nullptr.
std::unique_ptr<Model> ModelRegistry::create(const std::string& name) const {
  std::function<std::unique_ptr<Model>()> factory;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->models.find(name);
    if (it == impl_->models.end()) return nullptr;
    factory = it->second.create;
  }
  return factory();
}

std::vector<ModelInfo> ModelRegistry::list() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<ModelInfo> out;
  for (const auto& [name, info] : impl_->models) out.push_back(info);
  return out;
}

ModelRegistration::ModelRegistration(std::string name, std::string description,
                                     std::function<std::unique_ptr<Model>()> create) {
  ModelRegistry::instance().add({std::move(name), std::move(description), std::move(create)});
}

}  // namespace kvo::sim
