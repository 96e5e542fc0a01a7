#include "sdr/sdr_receiver.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <span>

#include "sdr/sdr_band_survey.h"
#include "sound/real_time.h"

namespace {

constexpr double BLOCK_SECONDS = 0.005;
constexpr double IQ_BUFFER_SECONDS = 0.25;
constexpr auto READ_TIMEOUT = std::chrono::milliseconds(100);
constexpr auto CLOSE_WAIT = std::chrono::seconds(1);
constexpr auto SILENCE_BEFORE_TELLING = std::chrono::seconds(2);
constexpr auto LOOK_FOR_STICK_EVERY = std::chrono::seconds(1);
// A stick back this long is taken to be in for good: going again is news again.
constexpr auto BACK_FOR_GOOD = std::chrono::seconds(10);
// A station's carrier is measured for this long before it tells the stick's error, so that
// the measure has settled; after that it tells it every LEARN_EVERY_BLOCKS.
constexpr double LEARN_AFTER_SECONDS = 0.5;
constexpr std::uint64_t LEARN_EVERY_BLOCKS = 20;
// A block in which more than this share of samples touch full scale is clipped.
constexpr double CLIPPED_SHARE = 0.001;
constexpr float FULL_SCALE = 0.98f;

float gainFor(std::uint8_t level, bool muted) {
    return muted ? 0.0f : std::pow(10.0f, SdrReceiver::VOLUME_DB[std::min<int>(level, 3)] / 20);
}

}  // namespace

SdrReceiver::SdrReceiver(std::unique_ptr<IqSource> source, double deemphasisSeconds,
                         StickCorrections corrections)
    : source_(std::move(source)),
      corrections_(std::move(corrections)),
      deemphasisSeconds_(deemphasisSeconds) {}

SdrReceiver::~SdrReceiver() {
    close();
    if (sourceAbandoned_) {
        (void)source_.release();  // still in the hung thread's hands
    }
}

std::string SdrReceiver::open() {
    if (sourceAbandoned_) {
        return displayName() + " stopped answering; unplug it and plug it in again.";
    }
    // A stick on another machine is opened by the capture thread, which tells what went wrong.
    bool slow = source_->answersSlowly();
    if (!slow) {
        std::string problem = source_->open();
        if (!problem.empty()) {
            return problem;
        }
    }
    audio_ = std::make_unique<AudioOutput>();
    // Without a sound server the window says so while it lasts, and the sound comes by itself.
    audio_->start("kxtune: " + source_->name());
    applyGain();
    ready_ = false;
    if (!slow) {
        takeStick();
    }
    stop_ = false;
    open_ = true;
    captureLink_ = std::make_shared<CaptureLink>();
    captureThread_ = std::thread(&SdrReceiver::capture, this, captureLink_);
    dspThread_ = std::thread(&SdrReceiver::demodulate, this);
    return {};
}

void SdrReceiver::close() {
    if (!open_) {
        return;
    }
    {
        std::lock_guard lock(shared_);
        if (survey_) {
            survey_->cancel();
            survey_.reset();
        }
    }
    surveying_ = false;
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopSignal_.notify_all();
    wakeups_.fetch_add(1);
    wakeups_.notify_all();
    if (captureEndsWithin(CLOSE_WAIT)) {
        captureThread_.join();
    } else {
        std::lock_guard lock(captureLink_->mutex);
        captureLink_->abandoned = true;
        captureThread_.detach();
        sourceAbandoned_ = true;
    }
    dspThread_.join();
    audio_.reset();  // the sound stops here
    demodulator_.reset();
    if (!sourceAbandoned_) {
        source_->close();
    }
    open_ = false;
    gone_ = false;
    status_ = STATUS_MONO | STATUS_NO_SIGNAL;
}

void SdrReceiver::tuneTo(Frequency frequency) {
    requestedHz_.store(frequency * 10e3);
    requestedTune_.fetch_add(1, std::memory_order_release);
    stationName_.clear();
    radioText_.clear();
    programmeType_ = -1;
}

void SdrReceiver::setVolume(std::uint8_t level) {
    volume_ = level;
    applyGain();
}

void SdrReceiver::setMuted(bool muted) {
    muted_ = muted;
    applyGain();
}

void SdrReceiver::applyGain() {
    if (audio_) {
        audio_->setGain(gainFor(volume_, muted_));
    }
}

std::uint8_t SdrReceiver::readStatus() {
    std::uint64_t tune = requestedTune_.load(std::memory_order_acquire);
    bool measured = measuredTune_.load(std::memory_order_acquire) == tune;
    // Without a device there is nothing to wait for: nothing is heard.
    statusCurrent_ = measured || !open_ || gone_;
    if (!open_ || gone_ || !measured) {
        return STATUS_MONO | STATUS_NO_SIGNAL;
    }
    {
        std::lock_guard lock(shared_);
        if (rdsTune_ == tune) {
            stationName_ = rdsName_;
            radioText_ = rdsText_;
            programmeType_ = rdsProgrammeType_;
        }
    }
    return status_.load();
}

std::optional<int> SdrReceiver::signalStrength() const {
    if (!open_ || gone_) {
        return std::nullopt;
    }
    double share = cnrDb_.load() / CNR_FOR_FULL_STRENGTH_DB;
    return static_cast<int>(std::lround(100 * std::clamp(share, 0.0, 1.0)));
}

// Below 0 dB nothing stands out of the noise.
std::optional<SignalMeasure> SdrReceiver::signalMeasure() const {
    if (!open_ || gone_) {
        return std::nullopt;
    }
    return SignalMeasure{std::max(0.0, static_cast<double>(cnrDb_.load())),
                         CNR_FOR_FULL_STRENGTH_DB, "dB"};
}

std::string SdrReceiver::displayName() const {
    std::lock_guard lock(shared_);
    return name_;
}

// Sized for the stick's rate; the DSP thread waits for this before its first block.
void SdrReceiver::takeStick() {
    {
        std::lock_guard lock(shared_);
        name_ = source_->name();
        stickKey_ = source_->stickKey();
        auto known = corrections_.find(stickKey_);
        double ppm = stickKey_.empty() || known == corrections_.end() ? 0 : known->second;
        source_->correctFrequency(ppm);
        learning_.emplace(ppm);
    }
    double rate = source_->sampleRate();
    block_ = static_cast<std::size_t>(rate * BLOCK_SECONDS);
    iq_ = std::make_unique<SampleRing>(static_cast<std::size_t>(2 * rate * IQ_BUFFER_SECONDS));
    double outputRate = audio_->sampleRate() > 0 ? audio_->sampleRate() : 48000;
    demodulator_ = std::make_unique<FmDemodulator>(
        FmDemodulatorSettings{rate, deemphasisSeconds_.load(), outputRate, block_});
    ready_.store(true, std::memory_order_release);
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeups_.notify_all();
}

std::string SdrReceiver::takeProblem() {
    std::string problem;
    std::lock_guard lock(shared_);
    if (!problems_.empty()) {
        problem = std::move(problems_.front());
        problems_.erase(problems_.begin());
    }
    return problem;
}

std::optional<StickCorrection> SdrReceiver::learntCorrection() const {
    std::lock_guard lock(shared_);
    std::optional<double> ppm = learning_ ? learning_->ppm() : std::nullopt;
    if (stickKey_.empty() || !ppm) {
        return std::nullopt;
    }
    return StickCorrection{stickKey_, *ppm};
}

void SdrReceiver::report(std::string problem) {
    std::lock_guard lock(shared_);
    problems_.push_back(std::move(problem));
}

bool SdrReceiver::captureEndsWithin(std::chrono::milliseconds limit) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!captureLink_->done) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void SdrReceiver::capture(std::shared_ptr<CaptureLink> link) {
    std::unique_lock lock(link->mutex);
    if (!ready_) {
        lock.unlock();
        std::string problem = source_->open();
        lock.lock();
        if (link->abandoned) {
            return;
        }
        if (!problem.empty()) {
            gone_ = true;
            report(problem + " kxtune keeps trying.");
            if (!awaitReturn(lock, *link, 0)) {
                link->done = true;
                return;
            }
            gone_ = false;
        }
        takeStick();
    }
    preferRealTime();
    std::vector<std::complex<float>> block(block_);
    double offset = source_->sampleRate() / 4;
    std::uint64_t applied = 0, written = 0;
    auto lastSample = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point backSince;  // of a stick that went and came back
    bool toldSilent = false, toldClipping = false, toldGone = false;
    while (!stop_) {
        std::uint64_t tune = requestedTune_.load(std::memory_order_acquire);
        if (tune != applied) {
            double center = surveying_ ? surveyCenterHz_.load() : requestedHz_.load() - offset;
            source_->setCenterFrequency(center);
            applied = tune;
            appliedAtSample_.store(written);
            appliedCenterHz_.store(center);
            appliedTune_.store(tune, std::memory_order_release);
        }
        IqSource& source = *source_;
        lock.unlock();
        long count = source.read(block, READ_TIMEOUT);
        lock.lock();
        if (link->abandoned) {
            return;
        }
        if (count == IqSource::GONE) {
            gone_ = true;
            if (!toldGone) {
                toldGone = true;
                report(displayName() +
                       " stopped sending samples; it may have been unplugged. kxtune takes it up "
                       "again when it is plugged back in, or pick another receiver.");
            }
            if (!awaitReturn(lock, *link, source_->sampleRate())) {
                break;
            }
            gone_ = false;
            applied = requestedTune_.load() - 1;  // the stick is tuned afresh
            lastSample = std::chrono::steady_clock::now();
            backSince = lastSample;
            continue;
        }
        if (toldGone && std::chrono::steady_clock::now() - backSince > BACK_FOR_GOOD) {
            toldGone = false;
        }
        if (count == 0) {
            if (std::chrono::steady_clock::now() - lastSample > SILENCE_BEFORE_TELLING &&
                !toldSilent) {
                toldSilent = true;
                report(source_->name() + " has sent no samples for two seconds.");
            }
            continue;
        }
        lastSample = std::chrono::steady_clock::now();
        std::span<const std::complex<float>> samples(block.data(), static_cast<std::size_t>(count));
        std::size_t clipped = 0;
        for (std::complex<float> x : samples) {
            clipped += std::fabs(x.real()) >= FULL_SCALE || std::fabs(x.imag()) >= FULL_SCALE;
        }
        if (clipped > CLIPPED_SHARE * static_cast<double>(count)) {
            bool lowered = source_->lowerGain();
            if (!toldClipping) {
                toldClipping = true;
                report(source_->name() +
                       " is overloaded: its samples clip, and the sound distorts. " +
                       (lowered ? "kxtune lowers its gain."
                                : "A shorter antenna or an attenuator helps."));
            }
        }
        std::span<const float> floats(reinterpret_cast<const float*>(samples.data()),
                                      2 * samples.size());
        written += iq_->write(floats) / 2;  // a full buffer drops the rest: the DSP fell behind
        wakeups_.fetch_add(1, std::memory_order_release);
        wakeups_.notify_one();
    }
    link->done = true;
}

bool SdrReceiver::awaitReturn(std::unique_lock<std::mutex>& lock, CaptureLink& link,
                              double rate) {
    source_->close();
    while (true) {
        {
            std::unique_lock stopLock(stopMutex_);
            if (stopSignal_.wait_for(stopLock, LOOK_FOR_STICK_EVERY, [this] { return stop_.load(); })) {
                return false;
            }
        }
        // Opening can hang as reading can: close() must not wait on it either.
        lock.unlock();
        bool back = source_->open().empty();
        lock.lock();
        if (link.abandoned) {
            return false;
        }
        // The DSP was built for the rate it had; at another it waits to be chosen again.
        if (back && (rate == 0 || source_->sampleRate() == rate)) {
            return true;
        }
        source_->close();
    }
}

void SdrReceiver::demodulate() {
    while (!ready_.load(std::memory_order_acquire)) {
        std::uint32_t wakeups = wakeups_.load(std::memory_order_acquire);
        if (stop_) {
            return;
        }
        if (!ready_.load(std::memory_order_acquire)) {
            wakeups_.wait(wakeups);
        }
    }
    preferRealTime();
    FmDemodulator& demodulator = *demodulator_;
    std::vector<std::complex<float>> block(block_);
    std::span<float> floats(reinterpret_cast<float*>(block.data()), 2 * block.size());
    std::uint64_t tune = 0, read = 0, sentTune = ~std::uint64_t{0}, blocks = 0;
    double centerHz = 0;
    double rateFactor = 1;
    double deemphasis = deemphasisSeconds_.load();
    bool mono = false;
    // Room for the longest texts, so that passing them on never allocates.
    std::string sentName, sentText;
    int sentProgrammeType = -1;
    sentName.reserve(RdsDecoder::NAME_LENGTH);
    sentText.reserve(RdsDecoder::TEXT_LENGTH);
    {
        std::lock_guard lock(shared_);
        rdsName_.reserve(RdsDecoder::NAME_LENGTH);
        rdsText_.reserve(RdsDecoder::TEXT_LENGTH);
    }
    while (!stop_) {
        std::uint32_t wakeups = wakeups_.load(std::memory_order_acquire);
        std::uint64_t applied = appliedTune_.load(std::memory_order_acquire);
        if (applied != tune) {
            // Samples from before the retune belong to the old station.
            std::uint64_t start = appliedAtSample_.load();
            if (read < start) {
                read += iq_->discard(2 * (start - read)) / 2;
                if (read < start) {
                    wakeups_.wait(wakeups);
                    continue;
                }
            }
            tune = applied;
            centerHz = appliedCenterHz_.load();
            demodulator.reset();
            blocks = 0;
            audio_->flush();
            sentName.clear();
            sentText.clear();
        }
        if (iq_->size() < floats.size()) {
            wakeups_.wait(wakeups);
            continue;
        }
        read += iq_->read(floats) / 2;
        if (surveying_.load(std::memory_order_acquire)) {
            survey(block, centerHz);
            continue;
        }
        double factor = audio_->producerRateFactor();
        if (factor != rateFactor) {
            rateFactor = factor;
            demodulator.setOutputRateFactor(factor);
        }
        if (double wanted = deemphasisSeconds_.load(); wanted != deemphasis) {
            deemphasis = wanted;
            demodulator.setDeemphasis(wanted);
        }
        if (bool wanted = forcedMono_.load(); wanted != mono) {
            mono = wanted;
            demodulator.setForcedMono(wanted);
        }
        audio_->write(demodulator.execute(block));

        std::uint8_t status = (demodulator.station() ? 0 : STATUS_NO_SIGNAL) |
                              (demodulator.stereo() ? 0 : STATUS_MONO);
        status_.store(status);
        cnrDb_.store(static_cast<float>(demodulator.cnrDb()));
        if (demodulator.measured()) {
            measuredTune_.store(tune, std::memory_order_release);
            carrierOffsetHz_.store(demodulator.carrierOffsetHz());
        }
        learnFrom(demodulator, ++blocks, centerHz);
        std::string_view name = demodulator.rds().stationName();
        std::string_view text = demodulator.rds().radioText();
        int programmeType = demodulator.rds().programmeType();
        if (name != sentName || text != sentText || programmeType != sentProgrammeType ||
            tune != sentTune) {
            sentTune = tune;
            sentName.assign(name);
            sentText.assign(text);
            sentProgrammeType = programmeType;
            std::lock_guard lock(shared_);
            rdsTune_ = tune;
            rdsName_ = sentName;
            rdsText_ = sentText;
            rdsProgrammeType_ = programmeType;
        }
    }
}

void SdrReceiver::learnFrom(const FmDemodulator& demodulator, std::uint64_t blocks,
                            double centerHz) {
    auto settled = static_cast<std::uint64_t>(LEARN_AFTER_SECONDS / BLOCK_SECONDS);
    if (blocks < settled || blocks % LEARN_EVERY_BLOCKS != 0 || !demodulator.station() ||
        demodulator.cnrDb() < LEARN_FROM_CNR_DB) {
        return;
    }
    std::lock_guard lock(shared_);
    learning_->heard(centerHz, demodulator.carrierOffsetHz());
}

// Without a device there is nothing to survey with: stepping shows that nothing is heard.
std::unique_ptr<BandSurvey> SdrReceiver::surveyBand(const Band& band) {
    if (!open_ || gone_ || !ready_) {
        return nullptr;
    }
    auto work = std::make_shared<SurveyWork>(band, source_->sampleRate(), block_);
    {
        std::lock_guard lock(shared_);
        if (survey_) {
            survey_->cancel();
        }
        survey_ = work;
        surveyCenterHz_.store(work->firstCenterHz());
        surveying_.store(true);
        requestedTune_.fetch_add(1, std::memory_order_release);
    }
    stationName_.clear();
    radioText_.clear();
    programmeType_ = -1;
    return std::make_unique<SdrBandSurvey>(work);
}

void SdrReceiver::survey(std::span<const std::complex<float>> block, double centerHz) {
    std::shared_ptr<SurveyWork> work;
    {
        std::lock_guard lock(shared_);
        work = survey_;
    }
    std::optional<double> next;
    if (work && !work->over()) {
        next = work->execute(block, centerHz);
    }
    if (!work || work->over()) {
        endSurvey(work);
    } else if (next) {
        surveyCenterHz_.store(*next);
        requestedTune_.fetch_add(1, std::memory_order_release);
    }
}

// Back to the station: the capture thread retunes, and the DSP thread starts afresh there.
void SdrReceiver::endSurvey(const std::shared_ptr<SurveyWork>& work) {
    std::lock_guard lock(shared_);
    if (survey_ != work) {
        return;  // another survey has begun meanwhile
    }
    survey_.reset();
    surveying_.store(false);
    requestedTune_.fetch_add(1, std::memory_order_release);
}
