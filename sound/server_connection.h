#pragma once

#include <chrono>
#include <functional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;

// A connection to the sound server (PulseAudio, or PipeWire's pulse server) on a thread of its
// own that comes back by itself: whenever it fails, or the server goes away, it is tried again
// after a pause that grows from 100 ms to at most a second, so a server that returns is found
// within about a second and one that stays away costs nothing but the attempts.
class ServerConnection {
public:
    // Told on the connection's thread, with its lock held.
    class User {
    public:
        // The connection is ready for streams.
        virtual void connected(pa_context* context) = 0;
        // The connection that was ready has ended; its streams are dead and must be let go.
        virtual void lost() = 0;

    protected:
        ~User() = default;
    };

    explicit ServerConnection(User& user) : user_(user) {}
    ~ServerConnection() { stop(); }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Starts the thread and the first attempt; false when the thread cannot run.
    bool start();
    // Ends the connection and its thread; the user is told lost() if it was connected, and
    // nothing after that.
    void stop();

    // While held, the connection's thread is not in a callback.
    class Lock {
    public:
        explicit Lock(const ServerConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        // Sleeps, letting the callbacks run, until `done` holds or `longest` has passed;
        // whether it holds.
        bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds longest);

    private:
        const ServerConnection& connection_;
    };

    // The rest is called under the lock.

    // Drops the connection and connects again after the pause, as after a failed stream.
    void reconnect();
    // Wakes whoever waits under the lock.
    void wake();
    // The user's streams run: the pause before the next attempt is the shortest again. Until
    // then it grows, so a stream that fails at once is not made again and again.
    void streamsWork() { failedAttempts_ = 0; }
    // Attempts and connections that ended since the user's streams last ran.
    unsigned failedAttempts() const { return failedAttempts_; }
    // Why the last attempt failed or the connection ended; empty while connected.
    const std::string& failure() const { return failure_; }
    bool isConnected() const { return connected_; }
    pa_threaded_mainloop* mainloop() const { return mainloop_; }

private:
    static void stateChanged(pa_context* context, void* self);
    static void retryDue(struct pa_mainloop_api*, pa_time_event*, const struct timeval*,
                         void* self);
    void connect();
    void leave();
    void dropContext();
    void failed(std::string why);

    User& user_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* retry_ = nullptr;
    bool connected_ = false;
    unsigned failedAttempts_ = 0;
    std::string failure_;
};
