#include "ui/venue/VenueHold.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <set>

#include "ui/venue/VenueWindowText.h"

namespace {

std::mutex g_heldMutex;
std::set<std::string> g_heldHere; // venue folders this process's windows run on

std::string FolderKey(const Venue& venue) {
    const QFileInfo folder(QString::fromStdString(venue.folder));
    const QString canonical = folder.canonicalFilePath();
    return (canonical.isEmpty() ? folder.absoluteFilePath() : canonical).toStdString();
}

class CHeldHere : public VenueHold {
public:
    explicit CHeldHere(std::string key) : m_key(std::move(key)) {}
    ~CHeldHere() override {
        std::lock_guard<std::mutex> hold(g_heldMutex);
        g_heldHere.erase(m_key);
    }

private:
    std::string m_key;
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
    return std::make_unique<CHeldHere>(key);
}
