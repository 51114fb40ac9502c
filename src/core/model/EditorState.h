// The editor's global state as a whole: its parameter image, link state, view state and language.
#pragma once

// Puts all of it back to the start-up state (image contents, processor 1, no port, not linked,
// effect panel, every curve on, outputs unlinked, Chinese texts). Tests start from here.
void ResetEditorState();
