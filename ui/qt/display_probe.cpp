#include "ui/qt/display_probe.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ui/qt/qt_messages.h"

namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Why a platform cannot start, for a user who asked for diagnostics.
void explain(const char* platform, const std::string& why) {
    if (diagnosticsWanted()) {
        std::fprintf(stderr, "kxtune: %s: %s\n", platform, why.c_str());
    }
}

const char* xcbErrorText(int error) {
    switch (error) {
        case XCB_CONN_ERROR:
            return "the connection failed or was refused";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name could not be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        default:
            return "the connection failed";
    }
}

// libxcb writes the server's refusal ("Authorization required, ...") straight to file
// descriptor 2; it stays there only when the user asked for diagnostics.
class QuietStandardError {
public:
    QuietStandardError() {
        if (diagnosticsWanted()) {
            return;
        }
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (null >= 0 && saved_ >= 0) {
            ::dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            ::close(null);
        }
    }
    ~QuietStandardError() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

bool x11Reachable() {
    std::string_view name = environment("DISPLAY");
    if (name.empty()) {
        explain("xcb", "DISPLAY is not set");
        return false;
    }
    int error = 0;
    {
        QuietStandardError quiet;
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        error = xcb_connection_has_error(connection);
        xcb_disconnect(connection);
    }
    if (error != 0) {
        explain("xcb",
                "cannot connect to display " + std::string(name) + ": " + xcbErrorText(error));
    }
    return error == 0;
}

bool waylandReachable() {
    std::string socketPath(environment("WAYLAND_DISPLAY"));
    if (socketPath.empty()) {
        socketPath = "wayland-0";
    }
    if (socketPath.front() != '/') {
        std::string_view runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            explain("wayland", "XDG_RUNTIME_DIR is not set");
            return false;
        }
        socketPath = std::string(runtime) + "/" + socketPath;
    }
    sockaddr_un address{};
    if (socketPath.size() >= sizeof address.sun_path) {
        explain("wayland", "the socket path is too long");
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    bool reachable = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!reachable) {
        explain("wayland", "cannot connect to " + socketPath + ": " + std::strerror(errno));
    }
    ::close(fd);
    return reachable;
}

// Whether a platform plugin for `name` lies where Qt looks for one. Only the plugins' metadata
// is read; nothing is loaded.
bool platformPluginInstalled(const QString& name) {
    QStringList folders;
    if (const char* own = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH")) {
        folders << QString::fromLocal8Bit(own);
    }
    for (const QString& path : QString::fromLocal8Bit(environment("QT_PLUGIN_PATH").data())
                                   .split(u':', Qt::SkipEmptyParts)) {
        folders << path + "/platforms";
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    for (const QString& folder : folders) {
        for (const QString& file : QDir(folder).entryList({"*.so"}, QDir::Files)) {
            QJsonObject metaData = QPluginLoader(folder + "/" + file).metaData();
            QJsonArray keys = metaData.value("MetaData").toObject().value("Keys").toArray();
            for (const auto& key : keys) {
                if (key.toString().compare(name, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The platforms Qt tries, in order: QT_QPA_PLATFORM's list, else Wayland in a Wayland session
// (except on GNOME, where Qt stays with X11), then X11.
QString platformList() {
    if (std::string_view chosen = environment("QT_QPA_PLATFORM"); !chosen.empty()) {
        return QString::fromLocal8Bit(chosen.data());
    }
    std::string_view session = environment("XDG_SESSION_TYPE");
    QString desktops = QString::fromLocal8Bit(environment("XDG_CURRENT_DESKTOP").data()) + ":" +
                       QString::fromLocal8Bit(environment("XDG_SESSION_DESKTOP").data());
    if (session == "wayland" && !desktops.contains("gnome", Qt::CaseInsensitive)) {
        return "wayland;xcb";
    }
    return "xcb";
}

// Qt is then handed the list from the platform found on, so that it does not try the ones out of
// reach first: their libraries would write their complaints to standard error.
bool startsFrom(const QStringList& entries, qsizetype reachable) {
    if (reachable > 0) {
        qputenv("QT_QPA_PLATFORM", entries.sliced(reachable).join(u';').toLocal8Bit());
    }
    return true;
}

}  // namespace

bool displayReachable() {
    bool named = !environment("QT_QPA_PLATFORM").empty();
    QStringList entries = platformList().split(u';', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QString name = entries[i].section(u':', 0, 0).toLower();
        if (name == "xcb") {
            if (x11Reachable()) {
                return startsFrom(entries, i);
            }
        } else if (name.startsWith("wayland")) {
            if (!platformPluginInstalled(name)) {
                // A plugin the user named but that is not installed is Qt's failure to start
                // the platform it was told to, not a display out of reach.
                if (named) {
                    return true;
                }
                explain(qPrintable(name), "Qt's plugin for it is not installed");
            } else if (waylandReachable()) {
                return startsFrom(entries, i);
            }
        } else if (!name.isEmpty()) {
            // Platforms such as offscreen or vnc need no display server; whether Qt can start
            // one is for Qt to find out.
            return startsFrom(entries, i);
        }
    }
    return false;
}
