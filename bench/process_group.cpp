/*
 * Spawns a program as the leader of a new process group and later ends that group with signals.
 * The leader's pid doubles as the group's id, so a negative pid in kill() reaches every member.
 * running() and stop() both collect the leader's exit status, and reaped_ keeps it from being
 * waited for twice.
 */
#include "process_group.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"

namespace {

constexpr auto GRACE = std::chrono::seconds(5);
constexpr auto POLL = std::chrono::milliseconds(50);

}  // namespace

ProcessGroup::ProcessGroup(const std::vector<std::string>& arguments, const std::string& logFile) {
    std::vector<char*> argv = execArguments(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: the actions run in order, and this one copies the descriptor the open
    // made, so both streams share one file offset.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&leader_, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
        leader_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

bool ProcessGroup::running() {
    if (leader_ <= 0 || reaped_) {
        return false;
    }
    // WNOHANG makes waitpid return 0 while the leader still runs.
    reaped_ = waitpid(leader_, &status_, WNOHANG) == leader_;
    return !reaped_;
}

std::string ProcessGroup::ended() const {
    if (!reaped_) {
        return "is running";
    }
    if (WIFSIGNALED(status_)) {
        return "was ended by signal " + std::to_string(WTERMSIG(status_));
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status_));
}

void ProcessGroup::stop() {
    if (leader_ <= 0) {
        return;
    }
    if (running()) {
        kill(-leader_, SIGTERM);
        for (auto waited = std::chrono::milliseconds(0); waited < GRACE && running();
             waited += POLL) {
            std::this_thread::sleep_for(POLL);
        }
    }
    // Whatever the program started stays in its group, even once the program itself has gone.
    kill(-leader_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait may block.
    if (!reaped_) {
        waitpid(leader_, &status_, 0);
        reaped_ = true;
    }
    // Turns a second stop(), such as the destructor's, into a no-op; status_ stays for ended().
    leader_ = -1;
}
