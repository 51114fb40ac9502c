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
    std::vector<std::string> messages;

private:
    CNotifier* m_pPrevious;
};
