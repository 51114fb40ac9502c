// The editor's icon, drawn at each size it is shown in (title bar, task bar, window switcher), from
// the program's own resources: no image plugin or installed theme is needed to show it.
#pragma once

#include <QIcon>

QIcon EditorIcon();
