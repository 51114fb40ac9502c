// Records the messages the core shows the user, in order, instead of showing them. It is the
// notifier while it lives; the one before it comes back when it goes, so scopes may nest.
#pragma once

#include <string>
#include <vector>

#include "core/model/Notifier.h"

class CRecordingNotifier : public CNotifier {
public:
    CRecordingNotifier() : m_pPrevious(GetNotifier()) { SetNotifier(this); }
    ~CRecordingNotifier() override { SetNotifier(m_pPrevious); }
    CRecordingNotifier(const CRecordingNotifier&) = delete;
    CRecordingNotifier& operator=(const CRecordingNotifier&) = delete;

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // Records the question and gives the next scripted answer; no once the script is used up.
    bool Ask(const std::string& question) override {
        questions.push_back(question);
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.erase(answers.begin());
        return yes;
    }
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<bool> answers;

private:
    CNotifier* m_pPrevious;
};
