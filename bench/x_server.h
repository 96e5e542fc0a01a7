#pragma once

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

// Xvfb on a display number of its own choosing, which it writes to a pipe once it listens.
struct XServer {
    std::unique_ptr<ChildProcess> process;
    std::string display;

    XServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp", "-noreset"});
        close(fds[1]);
        char number[16] = {};
        ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (got > 0) {
            display = ":" + std::string(number, std::strcspn(number, "\n"));
        }
    }
};
