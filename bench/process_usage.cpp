/*
 * Adds up CPU time over the processes in /proc whose group id equals the leader's pid, then reads
 * memory and thread figures from the leader's own status file. The sum therefore covers the
 * program's children only if the leader leads its own group. What cannot be read leaves its figure
 * at zero.
 */
#include "process_usage.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// CPU seconds of one process and its reaped children when it belongs to `group`, else 0.
double groupCpuSeconds(const std::filesystem::path& process, pid_t group) {
    std::ifstream in(process / "stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may hold spaces and parentheses; the fields after it do not.
    std::size_t end = stat.rfind(')');
    // Also the way out when the process ended after /proc was listed: the line is then empty.
    if (end == std::string::npos) {
        return 0;
    }
    // Skips the parenthesis and the space: "42 (a b) S 1 42" leaves "S 1 42".
    std::istringstream fields(stat.substr(end + 2));
    std::string state;
    long parent = 0, processGroup = 0, skipped = 0;
    fields >> state >> parent >> processGroup;
    if (processGroup != group) {
        return 0;
    }
    // State, parent and group were fields 3 to 5; skipping 6 to 13 leads to user time, field 14.
    for (int field = 6; field < 14; ++field) {
        fields >> skipped;
    }
    double user = 0, system = 0, childrenUser = 0, childrenSystem = 0;
    fields >> user >> system >> childrenUser >> childrenSystem;
    return (user + system + childrenUser + childrenSystem) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

ProcessUsage processUsage(pid_t leader) {
    ProcessUsage usage;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") == std::string::npos) {
            usage.cpuSeconds += groupCpuSeconds(entry.path(), leader);
        }
    }
    std::ifstream status("/proc/" + std::to_string(leader) + "/status");
    for (std::string key; status >> key;) {
        double value = 0;
        if (key == "VmHWM:" && status >> value) {
            usage.peakRssMiB = value / 1024;
        } else if (key == "RssAnon:" && status >> value) {
            usage.anonymousMiB = value / 1024;
        } else if (key == "Threads:" && status >> value) {
            usage.threads = static_cast<int>(value);
        }
        // Drops the rest of the line, so that the next word read is a key again.
        status.ignore(1 << 12, '\n');
    }
    return usage;
}
