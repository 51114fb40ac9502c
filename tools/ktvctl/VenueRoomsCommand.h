// ktvctl venue init | status | drift | backup | push | undo.
#pragma once

#include "CommandTable.h"

#if KTV_WITH_QT
Exit RunVenue(const CommandArgs& args);
#endif
