#pragma once

#include "receiver/receiver_module.h"

// V4L2 radio devices as start-up sees them: found, made, and their USB sound card played.
const ReceiverModule& v4l2Module();
