/*
 * Plays FM from an I/Q source, with two threads tied together by counters. A tune raises
 * requestedTune_; capture() sets the device's centre and publishes the count as appliedTune_, with
 * the sample position where it takes hold; demodulate() skips to that position and, once it has a
 * measure, publishes the count as measuredTune_, which readStatus() compares with the request.
 * Samples pass through the ring iq_, and wakeups_ rouses the DSP thread for samples, readiness and
 * stopping. Names, texts, problems, the survey and what was learnt are exchanged under shared_.
 */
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
// A station's carrier is measured for this long before it tells the stick's error, so that
// the measure has settled; after that it tells it every LEARN_EVERY_BLOCKS.
constexpr double LEARN_AFTER_SECONDS = 0.5;
constexpr std::uint64_t LEARN_EVERY_BLOCKS = 20;
// A block in which more than this share of samples touch full scale is clipped.
constexpr double CLIPPED_SHARE = 0.001;
constexpr float FULL_SCALE = 0.98f;

float gainFor(std::uint8_t level, bool muted) {
    // Levels above 3 count as 3. Level 1 is -16 dB, a factor of about 0.16; level 0 is still
    // audible at -24 dB, so only muting gives silence.
    return muted ? 0.0f : std::pow(10.0f, SdrReceiver::VOLUME_DB[std::min<int>(level, 3)] / 20);
}

}  // namespace

SdrReceiver::SdrReceiver(std::unique_ptr<IqSource> source, double deemphasisSeconds,
                         StickCorrections corrections)
    : upkeep_(std::move(source), [this](std::string problem) { report(std::move(problem)); }),
      corrections_(std::move(corrections)),
      deemphasisSeconds_(deemphasisSeconds) {}

SdrReceiver::~SdrReceiver() {
    close();
}

std::string SdrReceiver::open() {
    if (upkeep_.hung()) {
        return displayName() + " stopped answering; unplug it and plug it in again.";
    }
    if (std::string problem = upkeep_.open(); !problem.empty()) {
        return problem;
    }
    // Made before takeStick() can run, which asks it for the output rate.
    audio_ = std::make_unique<AudioOutput>();
    // Without a sound server the window says so while it lasts, and the sound comes by itself.
    audio_->start("kxtune: " + upkeep_.source().name());
    // Volume and mute set while closed were only stored; they reach the new output here.
    applyGain();
    ready_ = false;
    // Otherwise capture() takes the stick in once it has opened, and the DSP thread sleeps until
    // then.
    if (upkeep_.openedAtOnce()) {
        takeStick();
    }
    open_ = true;
    upkeep_.start([this](StickUpkeep::Hold& hold) { capture(hold); });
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
            // The caller's SdrBandSurvey was built on this same work, so it is cancelled and not
            // merely dropped.
            survey_->cancel();
            survey_.reset();
        }
    }
    surveying_ = false;
    // The order matters: stopping must be set before the counter is raised, or the DSP thread
    // could wake, see nothing new and sleep on. Only after the join may the audio and the
    // demodulator go, since that thread uses both.
    upkeep_.stop();
    wakeups_.fetch_add(1);
    wakeups_.notify_all();
    dspThread_.join();
    audio_.reset();  // the sound stops here
    demodulator_.reset();
    open_ = false;
    status_ = STATUS_MONO | STATUS_NO_SIGNAL;
}

void SdrReceiver::tuneTo(Frequency frequency) {
    // Frequencies count in 10 kHz: 8750 becomes 87.5 MHz. The value is stored before the count is
    // raised with release, so capture() never sees the new count with the old frequency. During a
    // survey the frequency is only remembered, and used once the survey ends.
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
    // There is no output while closed; open() applies the gain later.
    if (audio_) {
        audio_->setGain(gainFor(volume_, muted_));
    }
}

std::uint8_t SdrReceiver::readStatus() {
    // Read once, so that the measure and the texts below are held against the same tune even if
    // they are published meanwhile.
    std::uint64_t tune = requestedTune_.load(std::memory_order_acquire);
    bool measured = measuredTune_.load(std::memory_order_acquire) == tune;
    // Without a device there is nothing to wait for: nothing is heard.
    statusCurrent_ = measured || !open_ || upkeep_.gone();
    if (!open_ || upkeep_.gone() || !measured) {
        return STATUS_MONO | STATUS_NO_SIGNAL;
    }
    {
        std::lock_guard lock(shared_);
        // Texts of an earlier tune are left alone; tuneTo() has already emptied the window's
        // copies.
        if (rdsTune_ == tune) {
            stationName_ = rdsName_;
            radioText_ = rdsText_;
            programmeType_ = rdsProgrammeType_;
        }
    }
    return status_.load();
}

bool SdrReceiver::measuresTuned() const {
    return open_ && !upkeep_.gone() &&
           measuredTune_.load(std::memory_order_acquire) ==
               requestedTune_.load(std::memory_order_acquire);
}

// Until the frequency tuned now is measured, the measure is the station's before.
std::optional<int> SdrReceiver::signalStrength() const {
    if (!measuresTuned()) {
        return std::nullopt;
    }
    // 25 dB reads as 50, and anything from 50 dB up as 100.
    double share = cnrDb_.load() / CNR_FOR_FULL_STRENGTH_DB;
    return static_cast<int>(std::lround(100 * std::clamp(share, 0.0, 1.0)));
}

// Below 0 dB nothing stands out of the noise.
std::optional<SignalMeasure> SdrReceiver::signalMeasure() const {
    if (!measuresTuned()) {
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
        // The window reads the name, the key and the learning through other methods, while this
        // may run on the capture thread.
        std::lock_guard lock(shared_);
        IqSource& source = upkeep_.source();
        name_ = source.name();
        stickKey_ = source.stickKey();
        auto known = corrections_.find(stickKey_);
        // A stick without a key, or one not heard of before, starts uncorrected. Learning starts
        // from the same figure the source is given.
        double ppm = stickKey_.empty() || known == corrections_.end() ? 0 : known->second;
        source.correctFrequency(ppm);
        learning_.emplace(ppm);
    }
    double rate = upkeep_.source().sampleRate();
    block_ = static_cast<std::size_t>(rate * BLOCK_SECONDS);
    iq_ = std::make_unique<SampleRing>(static_cast<std::size_t>(2 * rate * IQ_BUFFER_SECONDS));
    // The output may not know its rate yet; 48000 stands in for it.
    double outputRate = audio_->sampleRate() > 0 ? audio_->sampleRate() : 48000;
    demodulator_ = std::make_unique<FmDemodulator>(
        FmDemodulatorSettings{rate, deemphasisSeconds_.load(), outputRate, block_});
    // Set last, with release: the DSP thread reads block_, iq_ and demodulator_ without a lock
    // once it sees this.
    ready_.store(true, std::memory_order_release);
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeups_.notify_all();
}

std::string SdrReceiver::takeProblem() {
    std::string problem;
    std::lock_guard lock(shared_);
    // One problem a call, oldest first; an empty string means there are none.
    if (!problems_.empty()) {
        problem = std::move(problems_.front());
        problems_.erase(problems_.begin());
    }
    return problem;
}

std::optional<StickCorrection> SdrReceiver::learntCorrection() const {
    std::lock_guard lock(shared_);
    std::optional<double> ppm = learning_ ? learning_->ppm() : std::nullopt;
    // Without a key the correction could not be matched to the stick again. close() leaves the key
    // and the learning in place, so this still answers afterwards.
    if (stickKey_.empty() || !ppm) {
        return std::nullopt;
    }
    return StickCorrection{stickKey_, *ppm};
}

void SdrReceiver::report(std::string problem) {
    // Callers must not hold shared_, which cannot be locked twice by one thread.
    std::lock_guard lock(shared_);
    problems_.push_back(std::move(problem));
}

void SdrReceiver::capture(StickUpkeep::Hold& hold) {
    if (!ready_) {
        if (!hold.opened()) {
            return;
        }
        takeStick();
    }
    preferRealTime();
    IqSource& source = upkeep_.source();
    std::vector<std::complex<float>> block(block_);
    double offset = source.sampleRate() / 4;
    std::uint64_t applied = 0, written = 0;
    bool toldClipping = false;
    while (true) {
        // Looked at once per read, so several quick tunes end in one retune, to the latest.
        std::uint64_t tune = requestedTune_.load(std::memory_order_acquire);
        if (tune != applied) {
            // At 2.4 million samples per second a station on 100 MHz puts the device on 99.4 MHz.
            // A survey's centre is used as it is.
            double center = surveying_ ? surveyCenterHz_.load() : requestedHz_.load() - offset;
            source.setCenterFrequency(center);
            applied = tune;
            // Position and centre are stored before the count, so that the DSP thread finds both
            // in place when it sees the new tune.
            appliedAtSample_.store(written);
            appliedCenterHz_.store(center);
            appliedTune_.store(tune, std::memory_order_release);
        }
        long count = hold.read(block);
        if (count == StickUpkeep::Hold::STOPPED) {
            return;
        }
        if (count == StickUpkeep::Hold::BACK) {
            // One less than the current count always differs from it, which forces the next pass
            // to set the centre again though nobody has tuned.
            applied = requestedTune_.load() - 1;  // the stick is tuned afresh
            continue;
        }
        if (count == 0) {
            continue;
        }
        std::span<const std::complex<float>> samples(block.data(), static_cast<std::size_t>(count));
        std::size_t clipped = 0;
        for (std::complex<float> x : samples) {
            clipped += std::fabs(x.real()) >= FULL_SCALE || std::fabs(x.imag()) >= FULL_SCALE;
        }
        // In a block of 12000 samples, 13 clipped ones are enough. The gain may go down with each
        // such block, but the window is told only once per run.
        if (clipped > CLIPPED_SHARE * static_cast<double>(count)) {
            bool lowered = source.lowerGain();
            if (!toldClipping) {
                toldClipping = true;
                report(source.name() +
                       " is overloaded: its samples clip, and the sound distorts. " +
                       (lowered ? "kxtune lowers its gain."
                                : "A shorter antenna or an attenuator helps."));
            }
        }
        // The standard lays a complex out as its real part followed by its imaginary part, so the
        // block can be read as interleaved floats.
        std::span<const float> floats(reinterpret_cast<const float*>(samples.data()),
                                      2 * samples.size());
        // Only samples the ring accepted are counted. Counting dropped ones would put
        // appliedAtSample_ ahead of the DSP thread's own count, and it would discard samples of
        // the new station.
        written += iq_->write(floats) / 2;  // a full buffer drops the rest: the DSP fell behind
        wakeups_.fetch_add(1, std::memory_order_release);
        wakeups_.notify_one();
    }
}

void SdrReceiver::demodulate() {
    while (!ready_.load(std::memory_order_acquire)) {
        // Taken before the checks: if the counter is raised between them and the wait, the wait
        // returns at once and no wake-up is lost.
        std::uint32_t wakeups = wakeups_.load(std::memory_order_acquire);
        if (upkeep_.stopping()) {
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
    while (!upkeep_.stopping()) {
        std::uint32_t wakeups = wakeups_.load(std::memory_order_acquire);
        std::uint64_t applied = appliedTune_.load(std::memory_order_acquire);
        if (applied != tune) {
            // Samples from before the retune belong to the old station.
            std::uint64_t start = appliedAtSample_.load();
            if (read < start) {
                // The ring counts floats, two to a sample: with 24000 samples read and a start at
                // 36000, 24000 floats are dropped.
                read += iq_->discard(2 * (start - read)) / 2;
                if (read < start) {
                    wakeups_.wait(wakeups);
                    continue;
                }
            }
            tune = applied;
            centerHz = appliedCenterHz_.load();
            // Filters, queued sound and texts all belong to the old station. Restarting the block
            // count also makes learning wait for the new carrier to settle.
            demodulator.reset();
            blocks = 0;
            audio_->flush();
            sentName.clear();
            sentText.clear();
        }
        // A read from the device may be short; the demodulator is given whole blocks only.
        if (iq_->size() < floats.size()) {
            wakeups_.wait(wakeups);
            continue;
        }
        read += iq_->read(floats) / 2;
        // Survey blocks bypass the demodulator, so nothing is played and measuredTune_ stays
        // behind, which makes readStatus() report no signal.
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
            // Published after the status and the ratio, so that a reader who sees this tune as
            // measured also gets values from it.
            measuredTune_.store(tune, std::memory_order_release);
            carrierOffsetHz_.store(demodulator.carrierOffsetHz());
        }
        learnFrom(demodulator, ++blocks, centerHz);
        std::string_view name = demodulator.rds().stationName();
        std::string_view text = demodulator.rds().radioText();
        int programmeType = demodulator.rds().programmeType();
        // A new tune is passed on even when the texts are unchanged, since readStatus() ignores
        // them until rdsTune_ matches. Otherwise the lock is taken only when something changed.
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
    // 0.5 s in blocks of 5 ms is 100 blocks, so a steady station is heard at blocks 100, 120, 140
    // and so on, every 100 ms.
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
    // Until the stick is taken in, its rate and block size are not known.
    if (!open_ || upkeep_.gone() || !ready_) {
        return nullptr;
    }
    auto work = std::make_shared<SurveyWork>(band, upkeep_.source().sampleRate(), block_);
    {
        std::lock_guard lock(shared_);
        if (survey_) {
            survey_->cancel();
        }
        survey_ = work;
        // Centre first, then the flag, then the count: capture() acts on the count and must find
        // the other two set.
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
        // Only the pointer is copied under the lock. The work itself runs without it, so the
        // window's calls are not held up for a whole block.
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
        // No next centre means the survey stays on this span and takes further blocks. After a
        // step, blocks of the old span may still arrive; centerHz tells which span each belongs
        // to.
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
    // Cleared before the count is raised, so that capture() goes back to requestedHz_, including a
    // station tuned during the survey.
    surveying_.store(false);
    requestedTune_.fetch_add(1, std::memory_order_release);
}
