#include "model/EditorState.h"

#include "model/DataDefine.h"
#include "model/EditorViewState.h"
#include "model/Language.h"
#include "model/LinkState.h"

void ResetEditorState() {
    g_Image.Init();
    g_Link.Reset();
    g_View.Reset();
    g_bChinese = 1;
}
