// The venue engine's line over a real port: a CLinkController with its own image and link state,
// driven by CQtLinkDriver on a QThread of the line's own (Qt ports need an event loop on the thread
// that owns them). The engine's calls block until that thread has done the work.
#pragma once

#include <memory>
#include <string>

#include "core/venue/VenueLine.h"

// A line for `port` (any name CQtLinkPort opens, or sim); `timeScale` multiplies every time limit
// of its link. A QCoreApplication must exist.
std::unique_ptr<CVenueLine> MakeQtVenueLine(const std::string& port, double timeScale = 1.0);
