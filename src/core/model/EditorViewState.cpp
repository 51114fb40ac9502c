#include "model/EditorViewState.h"

EditorViewState g_View;
