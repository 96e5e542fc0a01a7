/*
 * Changes only the calling thread, so each thread asks for itself.
 */
#include "sound/real_time.h"

#include <pthread.h>
#include <sched.h>

bool preferRealTime() {
    sched_param parameters{};
    parameters.sched_priority = 5;
    return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
}
