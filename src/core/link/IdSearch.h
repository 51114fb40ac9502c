// Searching the line for the device IDs that answer: one probe per ID 1..250, paced by a 30 ms
// timer, each given four ticks to be answered. The IDs found end up in the link's ID table; the
// connect dialog shows them and drives Tick from its timer.
#pragma once

#include <string>
#include <vector>

#include "core/link/KTVCommand.h"
#include "core/link/LinkSink.h"
#include "core/model/LinkState.h"

constexpr int SEARCH_TICK_MS = 30;
constexpr int SEARCH_WAIT_TICKS = 3; // a probe is dropped when its ticks exceed this

enum class ESearchTick {
    Idle,     // not searching, or nothing left to do
    Probed,   // a probe was written; ProgressPosition() is its ID
    Waiting,  // the probe in flight waits for an answer
    Dropped,  // the probe went unanswered and was dropped
    Finished, // the search ended (port closed, queue emptied)
};

class CIdSearch : public CLinkSink {
public:
    explicit CIdSearch(CKTVCommand& link) : m_link(link) {}
    ~CIdSearch() override;

    // Opens the port and queues the probes (clearing each probed ID's table entry). The search
    // state is entered even when the port cannot be opened (the user has been told; only Cancel
    // leaves it then). Returns whether the port opened.
    bool Start(const std::string& portName, CLinkSink* owner);
    ESearchTick Tick();
    // Closing the dialog, also in mid-search: the IDs found so far stay in the table.
    void Cancel();

    bool IsSearching() const { return m_bSearching; }
    int ProgressPosition() const { return m_nPosition; }

    // WM_LINK_ID_FOUND_LAST: the answer from ID 250 emptied the queue; the next Tick finishes.
    void PostLinkMessage(int msg, int wParam, int lParam) override;

private:
    void Finish();

    CKTVCommand& m_link;
    bool m_bSearching = false;
    bool m_bProbesQueued = false;
    bool m_bFinishPosted = false;
    int m_nPosition = 0;
};
