// The device IDs that answer on one line, for `ktvctl venue init`, `ktvctl search` and the
// editor's new venue from a search; and the rooms a new venue gets for them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/venue/VenueFile.h"

class CQtLinkDriver;

struct LineSearch {
    enum class End {
        Finished,  // every ID was asked
        NotOpened, // the port could not be opened (the user has been told)
        Lost,      // the port closed under the search
        Cancelled, // the caller's tick said stop
    };
    End end = End::Finished;
    std::vector<int> ids; // ascending; when the search did not finish, those that answered before
    int lostAt = 0;       // the ID being asked when the port closed
};

// The ID search of the driver's controller on `port`, run with the event loop running. Every
// 100 ms `tick` gets the ID being asked; it returns false to cancel.
LineSearch SearchLineIds(CQtLinkDriver& driver, const std::string& port, const std::function<bool(int)>& tick);
// The same on a controller of its own, with a fresh image.
LineSearch SearchLineIds(const std::string& port, const std::function<bool(int)>& tick);

// A room for each ID found on `port`, named "Room <id>" ("Room <id> (2)" and on when the venue has
// a room of that name already).
void AddFoundRooms(Venue& venue, const std::string& port, const std::vector<int>& ids);
