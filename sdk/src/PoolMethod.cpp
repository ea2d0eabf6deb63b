#include "PoolMethod.h"

// One per module (the framework is compiled into each with hidden symbols),
// as a device's shared parts belong to the module that made the device.
std::mutex& PoolSharedSlotLock() {
    static std::mutex lock;
    return lock;
}
