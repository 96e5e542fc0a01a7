/*
 * Exports sdrModule() under an unmangled name that can be looked up at run time.
 */
#include "sdr/sdr_module.h"

extern "C" __attribute__((visibility("default"))) const ReceiverModule* kxtuneReceiverModule() {
    return &sdrModule();
}
