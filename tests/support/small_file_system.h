#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "support/forked_child.h"

// Runs work(folder) in a child process that sees a tmpfs of `bytes` on `folder`, mounted in a
// user and mount namespace of its own, so that a test can fill a disk as the world does and
// leave the machine's untouched. Gives back what work returns, or "unavailable: why" where the
// system lets no such namespace be made.
inline std::string onSmallFileSystem(const std::string& folder, std::size_t bytes,
                                     const std::function<std::string(const std::string&)>& work) {
    return inChildProcess([&]() -> std::string {
        uid_t user = ::getuid();
        gid_t group = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("unavailable: no namespace (") + std::strerror(errno) + ")";
        }
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << user << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << group << " 1";
        std::string size = "size=" + std::to_string(bytes);
        if (::mount("kxtune-test", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
            return std::string("unavailable: no tmpfs (") + std::strerror(errno) + ")";
        }
        return work(folder);
    });
}
