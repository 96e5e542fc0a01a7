/*
 * Picks both delays out of the server's text listing of its streams with regular expressions.
 */
#include "stream_latency.h"

#include <regex>
#include <string>

namespace {

// Only the first match counts: 25000 usec gives 25, no match gives -1.
double milliseconds(const std::string& listing, const std::regex& field) {
    std::smatch match;
    return std::regex_search(listing, match, field) ? std::stod(match[1]) / 1000 : -1;
}

}  // namespace

StreamLatency streamLatency(const PulseServer& server) {
    static const std::regex buffer("Buffer Latency: ([0-9]+) usec");
    static const std::regex sink("Sink Latency: ([0-9]+) usec");
    std::string listing = server.pactl("list sink-inputs");
    return {milliseconds(listing, buffer), milliseconds(listing, sink)};
}
