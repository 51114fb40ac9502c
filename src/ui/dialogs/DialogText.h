// Texts shared by the editor's windows.
#pragma once

#include "core/model/Language.h"

// Caption of the main window, the popups and the message boxes.
constexpr const char* APP_TITLE = "Korvo Vez3.2";

namespace DialogText {
inline constexpr BiText Ok{"确定", "OK"};
inline constexpr BiText Link{"联机", "Link"};
} // namespace DialogText
