#pragma once

#include <string>

#include "card/port_driver.h"

// Stands in when no backend could be chosen: every request is refused, and the open reports why.
class UnavailablePort final : public PortDriver {
public:
    explicit UnavailablePort(std::string problem) : problem_(std::move(problem)) {}

    std::string openPortDriver(std::uint16_t) override { return problem_; }
    void closePortDriver() override {}
    int readPort(std::uint16_t, int, std::uint32_t& value) override;
    int writePort(std::uint16_t, int, std::uint32_t) override;

private:
    std::string problem_;
};
