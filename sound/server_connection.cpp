/*
 * Keeps a PulseAudio context alive on a threaded main loop and tells its user when streams can be
 * made and when they are dead. A failure goes through failed(), which lets go of the user's
 * streams and sets a timer; the timer runs connect(), which replaces the old context. The main
 * loop's lock guards the shared state: callbacks run with it held, and other threads take it
 * through Lock.
 */
#include "sound/server_connection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

constexpr pa_usec_t FIRST_PAUSE_US = 100'000;
constexpr pa_usec_t LONGEST_PAUSE_US = 1'000'000;

pa_usec_t pauseAfter(unsigned failedAttempts) {
    // The pause doubles: 1 gives 200 ms, 3 gives 800 ms, and 4 gives 1600 ms, cut to 1000.
    // Limiting the shift keeps a large count from overflowing.
    pa_usec_t pause = FIRST_PAUSE_US << std::min(failedAttempts, 4u);
    return std::min(pause, LONGEST_PAUSE_US);
}

}  // namespace

ServerConnection::Lock::Lock(const ServerConnection& connection) : connection_(connection) {
    pa_threaded_mainloop_lock(connection_.mainloop_);
}

ServerConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(connection_.mainloop_);
}

// The main loop's wait has no time limit of its own, so a timer signals it at the deadline. Must
// not be called on the connection's own thread, which would wait for itself.
bool ServerConnection::Lock::waitUntil(const std::function<bool()>& done,
                                       std::chrono::milliseconds longest) {
    struct Timeout {
        const ServerConnection& connection;
        bool fired = false;
    } timeout{connection_};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection_.mainloop_);
    struct timeval deadline;
    pa_timeval_add(pa_gettimeofday(&deadline), static_cast<pa_usec_t>(longest.count()) * 1000);
    pa_time_event* timer = api->time_new(
        api, &deadline,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* timeout = static_cast<Timeout*>(userdata);
            timeout->fired = true;
            pa_threaded_mainloop_signal(timeout->connection.mainloop_, 0);
        },
        &timeout);
    // Waiting releases the lock and takes it again before returning. A signal may be meant for
    // something else, so the condition is checked each time.
    while (!done() && !timeout.fired) {
        pa_threaded_mainloop_wait(connection_.mainloop_);
    }
    // The timer points to a local variable and has to go before this returns.
    api->time_free(timer);
    return done();
}

bool ServerConnection::start() {
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ == nullptr) {
        return false;
    }
    pa_threaded_mainloop_lock(mainloop_);
    connect();
    // The thread is not running yet, so the first callbacks come only after the start below.
    pa_threaded_mainloop_unlock(mainloop_);
    return pa_threaded_mainloop_start(mainloop_) >= 0;
}

void ServerConnection::stop() {
    if (mainloop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(mainloop_);
    if (retry_ != nullptr) {
        pa_threaded_mainloop_get_api(mainloop_)->time_free(retry_);
        retry_ = nullptr;
    }
    // Comes before dropContext(): with the callback removed, the disconnect cannot report an ended
    // context and set a new retry.
    leave();
    dropContext();
    // Released before the stop, which waits for the thread to end; that thread may need the lock
    // to get there.
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
}

void ServerConnection::connect() {
    // retryDue() has already freed this event; clearing the pointer lets failed() set a new one.
    retry_ = nullptr;
    dropContext();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "kxtune");
    if (context_ == nullptr) {
        failed("the sound system could not be set up");
        return;
    }
    pa_context_set_state_callback(context_, stateChanged, this);
    // Without autospawn: a server that the user stopped stays stopped until the user starts it.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failed(pa_strerror(pa_context_errno(context_)));
    }
}

// Called from callbacks too, so the context is only let go of later, in connect() or stop().
void ServerConnection::leave() {
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
    }
    if (connected_) {
        // Cleared before the call, so the user already sees the connection as gone and is told
        // once per connection.
        connected_ = false;
        user_.lost();
    }
}

void ServerConnection::dropContext() {
    if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

void ServerConnection::failed(std::string why) {
    // One breakdown can be reported twice, for instance by the state callback and by connect().
    // Only the first report counts, so the pause does not grow twice.
    if (retry_ != nullptr) {
        return;  // already told, and an attempt is due
    }
    failure_ = std::move(why);
    ++failedAttempts_;
    leave();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    struct timeval due;
    pa_timeval_add(pa_gettimeofday(&due), pauseAfter(failedAttempts_));
    retry_ = api->time_new(api, &due, retryDue, this);
    wake();
}

void ServerConnection::reconnect() {
    failed("the sound server ended the stream");
}

void ServerConnection::wake() {
    pa_threaded_mainloop_signal(mainloop_, 0);
}

void ServerConnection::retryDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                                void* self) {
    api->time_free(event);
    static_cast<ServerConnection*>(self)->connect();
}

void ServerConnection::stateChanged(pa_context* context, void* self) {
    auto* connection = static_cast<ServerConnection*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            connection->connected_ = true;
            connection->failure_.clear();
            connection->user_.connected(context);
            connection->wake();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // connected_ is read before failed() clears it, which tells a lost connection from one
            // that never came about.
            connection->failed(connection->connected_
                                   ? "the connection to the sound server was lost"
                                   : pa_strerror(pa_context_errno(context)));
            break;
        default:
            break;
    }
}
