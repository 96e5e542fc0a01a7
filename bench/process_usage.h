#pragma once

#include <sys/types.h>

// What a running program costs, from /proc.
struct ProcessUsage {
    double cpuSeconds = 0;  // user and system, every process of its group and their reaped children
    double peakRssMiB = 0;  // the leader's highest resident set (VmHWM)
    double anonymousMiB = 0;  // the leader's resident anonymous memory now (RssAnon)
    int threads = 0;          // the leader's threads now
};

ProcessUsage processUsage(pid_t leader);
