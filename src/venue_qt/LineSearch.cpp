/*
 * Runs the device ID search on one line and turns the IDs found into venue rooms. The driver
 * overload lets RunIdSearch run the event loop while a 100 ms timer checks the search, ending it
 * early when the port closes or the caller's tick returns false. The port overload wraps that in a
 * throwaway controller with a fresh image and disconnects afterwards.
 */
#include "venue_qt/LineSearch.h"

#include <QTimer>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/link/IdSearch.h"
#include "serial/QtLinkDriver.h"

LineSearch SearchLineIds(CQtLinkDriver& driver, const std::string& port, const std::function<bool(int)>& tick) {
    CLinkController& controller = driver.Controller();
    CIdSearch& search = controller.IdSearch();
    // A port that closed under the search (a network server gone, an adapter unplugged) ends it:
    // the probes left would all go unanswered and the IDs found would pass for the whole bus.
    LineSearch result;
    QTimer bar;
    QObject::connect(&bar, &QTimer::timeout, [&] {
        // Acting only while searching and before any end is recorded means Cancel is called at
        // most once.
        if (!search.IsSearching() || result.end != LineSearch::End::Finished) return;
        if (!controller.Link().IsOpen()) {
            result.end = LineSearch::End::Lost;
            result.lostAt = search.ProgressPosition();
            search.Cancel();
        } else if (tick && !tick(search.ProgressPosition())) {
            result.end = LineSearch::End::Cancelled;
            search.Cancel();
        }
    });
    bar.start(100);
    const bool opened = driver.RunIdSearch(port);
    bar.stop();
    if (!opened) result.end = LineSearch::End::NotOpened;
    else result.ids = controller.State().FoundIds();
    return result;
}

LineSearch SearchLineIds(const std::string& port, const std::function<bool(int)>& tick) {
    ParameterImage image{};
    image.Init();
    LinkState link;
    EditorViewState view;
    CKTV_Data data(image, link);
    CLinkController controller(data, view);
    CQtLinkDriver driver(controller);
    controller.State().portName = port;
    LineSearch result = SearchLineIds(driver, port, tick);
    controller.DisconnectDevice();
    return result;
}

void AddFoundRooms(Venue& venue, const std::string& port, const std::vector<int>& ids) {
    for (int id : ids) {
        VenueRoom room;
        room.name = "Room " + std::to_string(id);
        // With "Room 5" and "Room 5 (2)" taken, n tries 2, then 3, giving "Room 5 (3)".
        for (int n = 2; venue.Find(room.name); ++n)
            room.name = "Room " + std::to_string(id) + " (" + std::to_string(n) + ")";
        room.port = port;
        room.id = id;
        venue.rooms.push_back(std::move(room));
    }
}
