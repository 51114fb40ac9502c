// The editor's state, owned once: the parameter image, the link state, the view state and the
// model of the program being edited on them. The main window owns one session and hands it, or
// the part each needs, by reference to the view, the controller, the panels and the dialogs; a
// second session in the same process (a test, a second window) shares nothing with the first.
#pragma once

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/model/EditorViewState.h"
#include "core/model/LinkState.h"
#include "core/presets/PresetFolders.h"

class EditorSession {
public:
    // The start-up state: the image's start-up contents, processor 1, no port, not linked, every
    // ID offered, the effect panel, every curve on, outputs unlinked.
    EditorSession() { m_image.Init(); }
    // The model points into the image and link state, so a session never moves.
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    ParameterImage& Image() { return m_image; }
    LinkState& Link() { return m_link; }
    EditorViewState& View() { return m_view; }
    CKTV_Data& Data() { return m_data; }
    // Where the preset file dialogs open.
    CPresetFolders& Folders() { return m_folders; }

    // The editor's state by the names it is known by.
    SystemItems& System() { return m_image.system; }
    std::array<int, OUTPUT_COUNT>& OutputLinkGroup() { return m_data.OutputLinkGroup(); }

private:
    ParameterImage m_image{};
    LinkState m_link;
    EditorViewState m_view;
    CKTV_Data m_data{m_image, m_link};
    CPresetFolders m_folders;
};
