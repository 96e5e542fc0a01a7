#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program started in a process group of its own, its output to a file, so that it and whatever
// it starts end together, however it behaves: at stop() or, at the latest, with this object.
class ProcessGroup {
public:
    ProcessGroup(const std::vector<std::string>& arguments, const std::string& logFile);
    ~ProcessGroup() { stop(); }
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    bool started() const { return leader_ > 0; }
    pid_t leader() const { return leader_; }
    // True until the program has ended; then ended() says how.
    bool running();
    std::string ended() const;
    // Asks the group to end, and kills what is left of it after a grace time.
    void stop();

private:
    pid_t leader_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};
