// A test's hold on the simulator it runs: its model read or driven while the
// endpoint's thread is held, so that nothing the model does runs beside it.
#pragma once

#include <utility>

#include "kvo/sim/endpoint.h"

namespace kvo::e2e {

// fn(M&) on the endpoint's model, which is an M; answers what fn answers.
template <class M, class Fn>
auto withSimModel(kvo::sim::Endpoint& endpoint, Fn fn) {
    decltype(fn(std::declval<M&>())) result{};
    endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { result = fn(static_cast<M&>(m)); });
    return result;
}

}  // namespace kvo::e2e
