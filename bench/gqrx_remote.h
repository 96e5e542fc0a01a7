#pragma once

#include <string>

// gqrx's remote control: a TCP connection to its port on this machine, one command a line, each
// answered with a line ("RPRT 0" for done, "RPRT 1" for refused) or a value.
class GqrxRemote {
public:
    explicit GqrxRemote(int port);
    ~GqrxRemote();
    GqrxRemote(const GqrxRemote&) = delete;
    GqrxRemote& operator=(const GqrxRemote&) = delete;

    bool connected() const { return socket_ >= 0; }
    // The first line of the answer, or "" when none came within a few seconds.
    std::string ask(const std::string& command);

private:
    int socket_ = -1;
    std::string pending_;
};

// A TCP port on this machine that nothing listens on just now.
int freePort();
