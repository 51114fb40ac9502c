/*
 * Defines the one view state that the editor's code shares.
 */
#include "core/model/EditorViewState.h"

EditorViewState g_View;
