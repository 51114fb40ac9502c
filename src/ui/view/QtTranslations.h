// Qt's own texts (file, print and message-box dialogs, standard buttons) in the editor's language:
// Qt's Chinese catalogue is installed while the editor speaks Chinese and removed for English.
#pragma once

// Installs or removes the catalogue for the application; true when Qt now speaks the language
// asked for (English always; Chinese when the catalogue was found).
bool ApplyQtLanguage(bool chinese);
