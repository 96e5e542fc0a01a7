#pragma once

// When to try again a radio node that would not open (EACCES before udev gives it its group,
// EBUSY while another program holds it, ENODEV from a node about to go), counted in status
// reads: at once, then after ever longer pauses up to a few seconds, as long as it lasts.
class ReopenBackoff {
public:
    void start();
    void stop() { active_ = false; }
    bool active() const { return active_; }
    // One status read: whether to try now.
    bool due();
    // Tries that failed since the start.
    int failures() const { return failures_; }
    void failed();

private:
    bool active_ = false;
    int wait_ = 0;
    int pause_ = 0;
    int failures_ = 0;
};
