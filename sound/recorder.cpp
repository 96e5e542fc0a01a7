/*
 * Records tapped sound on a writer thread. The file is created before the tap is opened, so a file
 * that cannot be made leaves the tap untouched. The thread then empties the tap's ring about every
 * 100 ms until stop() is called or drain() gives a reason to end; either way it closes the tap and
 * the file itself. Other threads watch through progress(), which reads atomics and a text guarded
 * by the mutex.
 */
#include "sound/recorder.h"

#include <chrono>
namespace {

constexpr int CHANNELS = 2;
constexpr auto WRITE_PERIOD = std::chrono::milliseconds(100);
constexpr std::size_t PIECE_FRAMES = 4096;

}  // namespace

std::unique_ptr<Recorder> Recorder::start(SoundTap& tap, unsigned rate,
                                          const RecordingRequest& request, std::string& problem) {
    std::unique_ptr<RecordingFile> file = RecordingFile::create(request, rate, problem);
    if (!file) {
        return nullptr;
    }
    // Counted in samples, not frames: 48000 Hz gives 48000 * 4 * 2 = 384000 floats.
    SampleRing& ring = tap.open(std::size_t{rate} * TAP_SECONDS * CHANNELS);
    return std::unique_ptr<Recorder>(
        new Recorder(tap, ring, rate, std::move(file), request.format));
}

Recorder::Recorder(SoundTap& tap, SampleRing& ring, unsigned rate,
                   std::unique_ptr<RecordingFile> file, RecordingFormat format)
    : tap_(tap),
      ring_(ring),
      rate_(rate),
      file_(std::move(file)),
      path_(file_->path()),
      piece_(PIECE_FRAMES * CHANNELS) {
    if (format == RecordingFormat::opus && !RecordingFile::opusTakes(rate)) {
        converter_.emplace(rate, 48000);
    }
    // Started last, since run() uses the members set above at once.
    writer_ = std::thread([this] { run(); });
}

Recorder::~Recorder() {
    stop();
}

RecordingProgress Recorder::stop() {
    {
        // Without the lock the flag could change between the writer's check and its sleep; the
        // wake-up would be lost and stop() held up for as long as WRITE_PERIOD.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // False on a second call, such as the destructor's after an explicit stop().
    if (writer_.joinable()) {
        writer_.join();
    }
    return progress();
}

RecordingProgress Recorder::progress() const {
    RecordingProgress progress;
    progress.active = active_.load(std::memory_order_acquire);
    progress.file = path_.string();
    progress.seconds = static_cast<double>(frames_.load(std::memory_order_relaxed)) / rate_;
    progress.bytes = bytes_.load(std::memory_order_relaxed);
    progress.droppedFrames = tap_.droppedFrames();
    std::lock_guard lock(mutex_);
    progress.problem = problem_;
    return progress;
}

void Recorder::run() {
    std::string problem;
    std::unique_lock lock(mutex_);
    while (!stopping_ && problem.empty()) {
        wake_.wait_for(lock, WRITE_PERIOD, [this] { return stopping_; });
        // Released while draining, so that progress() need not wait for the encoder or the disk.
        lock.unlock();
        problem = drain();
        lock.lock();
    }
    lock.unlock();
    tap_.close();
    // What came in before the tap closed belongs to the recording.
    if (problem.empty()) {
        problem = drain();
    }
    std::string closing = file_->close();
    bytes_.store(file_->bytes(), std::memory_order_relaxed);
    if (frames_.load(std::memory_order_relaxed) == 0 && closing.empty()) {
        // A file without a frame is no sound file to a player.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        problem = "Nothing was heard to record, so no file was kept.";
    } else if (!problem.empty()) {
        problem += closing.empty() ? " What was recorded is kept in " + path_.string() + "."
                                   : " " + closing;
    } else {
        problem = closing;
    }
    {
        std::lock_guard guard(mutex_);
        problem_ = std::move(problem);
    }
    // Stored last, with release: progress() loads it first, with acquire, so whoever sees false
    // also gets the final byte count and problem.
    active_.store(false, std::memory_order_release);
}

std::string Recorder::drain() {
    std::string problem;
    for (std::size_t got; (got = ring_.read(piece_)) > 0;) {
        std::span<const float> samples = std::span<const float>(piece_).first(got);
        if (converter_) {
            samples = converter_->convert(samples);
        }
        if (!file_->write(samples, problem)) {
            return "The recording ends: it could not be written (" + problem + ").";
        }
        // Counts frames as they left the ring, before any conversion, because progress() divides
        // by rate_: 88200 frames at 44100 Hz are 2 s.
        frames_.fetch_add(got / CHANNELS, std::memory_order_relaxed);
    }
    bytes_.store(file_->bytes(), std::memory_order_relaxed);
    if (file_->deleted()) {
        return "The recording ends: its file was deleted, with its folder or alone.";
    }
    if (file_->nearlyFull()) {
        return "The recording ends: the disk is full.";
    }
    return {};
}
