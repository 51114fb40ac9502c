/*
 * Resets every part of the editor's global state in one call.
 */
#include "core/model/EditorState.h"

#include "core/model/DataDefine.h"
#include "core/model/EditorViewState.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"

void ResetEditorState() {
    g_Image.Init();
    g_Link.Reset();
    g_View.Reset();
    g_bChinese = 1;
}
