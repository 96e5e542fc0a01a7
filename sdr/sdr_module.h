#pragma once

#include "receiver/receiver_module.h"

// SDR sticks and the synthetic band as start-up sees them: found and made. They play their own
// sound.
const ReceiverModule& sdrModule();
