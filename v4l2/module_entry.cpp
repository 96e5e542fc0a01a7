/*
 * Exports the V4L2 receiver module under an unmangled, visible C name.
 */
#include "v4l2/v4l2_module.h"

extern "C" __attribute__((visibility("default"))) const ReceiverModule* kxtuneReceiverModule() {
    return &v4l2Module();
}
