// An endpoint drives one Model on its own thread over one kind of link.
// Stopping (stop() or destruction) wakes the thread, joins it and closes
// every descriptor the endpoint opened.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kvo/sim/engine.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // The machine-readable line the program prints, e.g.
  // "listening 127.0.0.5:10001" or "pty /dev/pts/7".
  virtual std::string describe() const = 0;
  // Idempotent; joins the thread.
  virtual void stop() = 0;

  Faults& faults() { return engine_.faults(); }
  // Runs fn under the engine's lock (the model is not running meanwhile),
  // then wakes the endpoint so that frames fn sent go out. fn must not call
  // withModel again.
  void withModel(const std::function<void(Model&, Session&)>& fn) {
    engine_.withModel(fn);
    wake();
  }

 protected:
  Endpoint(std::unique_ptr<Model> model, LinkKind link) : engine_(std::move(model), link) {}
  virtual void wake() = 0;

  Engine engine_;
};

}  // namespace kvo::sim
