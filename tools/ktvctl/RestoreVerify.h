// The read-back check of a restore, for restore --verify on one processor and on a venue alike.
#pragma once

#include "DeviceCommands.h"

#if KTV_WITH_QT
// Reads back what SendRestoreSet sent (with the history it was sent with) and compares it value by
// value; every value that differs is named on stderr and gives Exit::Mismatch.
Exit VerifyRestore(RunHistory& history, const DeviceTarget& target, const RestoreSet& files);
#endif
