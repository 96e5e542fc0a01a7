#include "ui/qt/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool x11Reachable() {
    if (environment("DISPLAY").empty()) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

bool waylandReachable() {
    std::string socketPath(environment("WAYLAND_DISPLAY"));
    if (socketPath.empty()) {
        return false;
    }
    if (socketPath.front() != '/') {
        std::string_view runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return false;
        }
        socketPath = std::string(runtime) + "/" + socketPath;
    }
    sockaddr_un address{};
    if (socketPath.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    bool reachable = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reachable;
}

}  // namespace

bool displayReachable() {
    std::string_view platform = environment("QT_QPA_PLATFORM");
    bool wantsX11 = platform.starts_with("xcb");
    bool wantsWayland = platform.starts_with("wayland");
    // Platforms such as offscreen or vnc need no display server.
    if (!platform.empty() && !wantsX11 && !wantsWayland) {
        return true;
    }
    return (!wantsX11 && waylandReachable()) || (!wantsWayland && x11Reachable());
}
