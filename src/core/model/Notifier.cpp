#include "core/model/Notifier.h"

#include <cstdio>

void CStderrNotifier::ShowMessage(const std::string& text) {
    if (m_writeLine) m_writeLine(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

namespace {
CStderrNotifier g_stderrNotifier;
// Each thread its own: a venue's lines run controllers on threads of their own, whose messages
// belong to their room's result, not to the window or the terminal of the main thread.
thread_local CNotifier* g_pNotifier = &g_stderrNotifier;
} // namespace

void SetNotifier(CNotifier* notifier) { g_pNotifier = notifier ? notifier : &g_stderrNotifier; }
CNotifier* GetNotifier() { return g_pNotifier; }
void ShowMessage(const BiText& text) { g_pNotifier->ShowMessage(text.Pick()); }
void ShowMessage(const std::string& text) { g_pNotifier->ShowMessage(text); }
bool AskUser(const std::string& question) { return g_pNotifier->Ask(question); }
