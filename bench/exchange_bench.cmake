# The send-and-wait benchmark: the runtime against a bare loopback ping-pong.
kvo_add_bench(exchange_bench exchange_bench.cpp exchange_bench_wsa.cpp loopback_peer.cpp)
target_link_libraries(exchange_bench PRIVATE kvosdk)
