// Messages the user must see. The core never shows a window: it hands the text to the installed
// notifier (a message box in the editor, stderr in ktvctl, a list in the tests).
#pragma once

#include <string>

#include "core/model/Language.h"

class CNotifier {
public:
    virtual ~CNotifier() = default;
    // text is already in the current language.
    virtual void ShowMessage(const std::string& text) = 0;
    // A yes/no question, already in the current language; true for yes. Where nobody can answer
    // (this default) the question is shown and the answer is no, the safe refusal.
    virtual bool Ask(const std::string& question) {
        ShowMessage(question);
        return false;
    }
};

// Each message as a line on stderr, written by the program's own line writer (its name first, its
// quoting); without one, the text as it is. The default notifier, and the one of every program
// that runs without a window.
class CStderrNotifier : public CNotifier {
public:
    using LineWriter = void (*)(const std::string& text);
    explicit CStderrNotifier(LineWriter writeLine = nullptr) : m_writeLine(writeLine) {}
    void ShowMessage(const std::string& text) override;

private:
    LineWriter m_writeLine;
};

// Installs the calling thread's notifier; nullptr restores the default, which writes the text to
// stderr. Every thread starts with the default.
void SetNotifier(CNotifier* notifier);
CNotifier* GetNotifier();

// Shows the pair in the current language.
void ShowMessage(const BiText& text);
void ShowMessage(const std::string& text);
// Asks the installed notifier.
bool AskUser(const std::string& question);
