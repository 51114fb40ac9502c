// ktvctl backup and restore as the user calls them: one processor, the read-back (restore
// --verify) or the whole venue (--all).
#pragma once

#include "CommandTable.h"

#if KTV_WITH_QT
Exit RunBackupCommand(const CommandArgs& args);
Exit RunRestoreCommand(const CommandArgs& args);
#endif
