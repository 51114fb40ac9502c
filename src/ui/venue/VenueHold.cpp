#include "ui/venue/VenueHold.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <set>

#include "ui/venue/VenueWindowText.h"
#include "venue_qt/VenueLock.h"

namespace {

std::mutex g_heldMutex;
std::set<std::string> g_heldHere; // venue folders this process's windows run on

std::string FolderKey(const Venue& venue) {
    const QFileInfo folder(QString::fromStdString(venue.folder));
    const QString canonical = folder.canonicalFilePath();
    return (canonical.isEmpty() ? folder.absoluteFilePath() : canonical).toStdString();
}

struct CHeld : VenueHold {
    CHeld(std::string folderKey, const std::string& folder) : key(std::move(folderKey)), lock(folder) {}
    ~CHeld() override {
        lock.Release();
        std::lock_guard<std::mutex> hold(g_heldMutex);
        g_heldHere.erase(key);
    }
    std::string key;
    CVenueLock lock;
};

} // namespace

std::unique_ptr<VenueHold> TakeVenueHold(const Venue& venue, std::string* message) {
    const std::string key = FolderKey(venue);
    {
        std::lock_guard<std::mutex> hold(g_heldMutex);
        if (!g_heldHere.insert(key).second) {
            *message = VenueUi::kHeldHere.Pick();
            return nullptr;
        }
    }
    auto held = std::make_unique<CHeld>(key, venue.folder);
    // Another process's run is not waited for: the window would stand still meanwhile.
    long holder = 0;
    std::string holderCommand, reason;
    switch (held->lock.Take(0, "ktv-editor venue", &holder, &holderCommand, &reason)) {
    case LockTake::Taken: return held;
    case LockTake::Held:
        *message = QString::fromUtf8(VenueUi::kLocked.Pick())
                       .arg(QString::number(holder) +
                            (holderCommand.empty()
                                 ? QString()
                                 : QStringLiteral(", ") + QString::fromStdString(ShownVenueText(holderCommand))))
                       .toStdString();
        break;
    case LockTake::Refused:
    case LockTake::Unwritable:
    case LockTake::Stopped: *message = VenueUi::kLockFailed.Pick() + reason; break;
    }
    return nullptr;
}
