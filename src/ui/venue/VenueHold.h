// The hold a venue window's run takes, so that one run at a time works on a venue folder: the
// folder's lock file, shared with ktvctl and other editors, and inside this editor a note of the
// folders its windows are running on (the lock file cannot tell two windows of one process apart).
#pragma once

#include <memory>
#include <string>

#include "ui/venue/VenueWindow.h"

// The hold, or null with `message` saying who holds the venue.
std::unique_ptr<VenueHold> TakeVenueHold(const Venue& venue, std::string* message);
