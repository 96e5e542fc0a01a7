#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

#include "receiver/receiver_switch.h"
#include "ui/qt/tuner_window_fixture.h"

namespace {

const char STICK[] = "RTL-SDR on 192.168.1.20";

// The card, and a stick on the network that a search finds, or misses, while the menu is open:
// the search tells from a thread of its own, as the SDR module's does.
class CardAndSearchedStick final : public ReceiverSwitch {
public:
    explicit CardAndSearchedStick(Receiver& card) : card_(card) {}

    Receiver& current() override { return card_; }
    const std::string& currentChoice() const override { return choice_; }
    std::vector<ReceiverOffer> offers() const override {
        std::vector<ReceiverOffer> offers{{"virtual", "Virtual card"}};
        if (found_) {
            offers.push_back({"sdr:driver=remote,remote=tcp://192.168.1.20:55132", STICK});
        }
        return offers;
    }
    void watchOffers(std::function<void()> changed) override {
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }
    // The menu is only looked at here, never chosen from.
    std::string switchTo(const std::string&) override { return {}; }
    bool soundPlayed() const override { return false; }
    std::string setSoundPlayed(bool) override { return {}; }
    PlayedSound* playedSound() override { return nullptr; }

    void searchEnds(bool found) {
        std::thread([this, found] {
            found_ = found;
            std::lock_guard lock(mutex_);
            if (changed_) {
                changed_();
            }
        }).join();
    }
    bool watched() {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(changed_);
    }

private:
    Receiver& card_;
    const std::string choice_ = "virtual";
    std::atomic<bool> found_{false};
    std::mutex mutex_;
    std::function<void()> changed_;
};

QStringList entriesOf(const QMenu& menu) {
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        entries.append(action->text());
    }
    return entries;
}

using ReceiverMenuTest = TunerWindowTest;

// The menu shows what is known when it opens and follows the search while it stays open: the
// stick comes in after the receivers listed, once, and goes when the search misses it.
TEST_F(ReceiverMenuTest, FollowsSticksFoundOnTheNetworkWhileItIsOpen) {
    CardAndSearchedStick receivers(*card);
    logic->offerReceivers(receivers);
    QStringList opened, found, missed;
    bool watchedWhileOpen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        watchedWhileOpen = receivers.watched();
        opened = entriesOf(*menu);
        receivers.searchEnds(true);
        QCoreApplication::processEvents();
        found = entriesOf(*menu);
        receivers.searchEnds(false);
        QCoreApplication::processEvents();
        missed = entriesOf(*menu);
        menu->close();
    });
    emit window->customContextMenuRequested(QPoint(10, 10));

    EXPECT_TRUE(watchedWhileOpen);
    EXPECT_FALSE(opened.contains(STICK)) << opened.join('|').toStdString();
    ASSERT_EQ(found.count("Virtual card"), 1) << found.join('|').toStdString();
    EXPECT_EQ(found.value(found.indexOf("Virtual card") + 1), STICK);
    EXPECT_EQ(found.size(), opened.size() + 1);
    EXPECT_EQ(missed, opened);
    EXPECT_FALSE(receivers.watched()) << "told after the menu closed";
}

}  // namespace
