#include "core/link/IdSearch.h"

#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"

CIdSearch::~CIdSearch() {
    if (m_bSearching) m_link.SetSearchWindow(nullptr);
}

bool CIdSearch::Start(const std::string& portName, CLinkSink* owner) {
    const bool opened = m_link.OpenPort(portName, owner) != 0;
    if (opened) {
        m_link.SetSearchWindow(this);
        for (int id = 1; id <= DEVICE_ID_COUNT; ++id) {
            m_link.State().deviceIdTable[id - 1] = 0;
            SendDataPtr probe = CFrameBuilder(m_link.Image(), m_link.State()).SystemRead(ESystemItem::DeviceId, 0, id);
            probe->probeId = id;
            m_link.Enqueue(std::move(probe));
        }
    }
    m_bSearching = true;
    m_bProbesQueued = opened;
    m_bFinishPosted = false;
    m_nPosition = 0;
    return opened;
}

ESearchTick CIdSearch::Tick() {
    if (!m_bSearching) return ESearchTick::Idle;
    if (m_bFinishPosted) {
        Finish();
        return ESearchTick::Finished;
    }
    if (m_link.QueueCount() == 0) {
        // Every probe is gone, though ID 250 did not say so: nothing is left to wait for.
        if (!m_bProbesQueued) return ESearchTick::Idle;
        Finish();
        return ESearchTick::Finished;
    }
    m_link.PassTime(SEARCH_TICK_MS);
    CSendData& head = m_link.Head();
    if (head.pending) {
        if (!m_link.IsLineFree()) return ESearchTick::Waiting; // the line settles after the open
        m_nPosition = head.probeId;
        m_link.SendHead();
        return ESearchTick::Probed;
    }
    if (++head.ticks > SEARCH_WAIT_TICKS) {
        if (head.probeId == DEVICE_ID_COUNT) {
            Finish();
            return ESearchTick::Finished;
        }
        m_link.AckHead();
        return ESearchTick::Dropped;
    }
    return ESearchTick::Waiting;
}

void CIdSearch::Finish() {
    m_bSearching = false;
    m_bFinishPosted = false;
    m_link.ClosePort();
    m_link.ClearQueue();
    m_link.SetSearchWindow(nullptr);
    const std::vector<int> found = m_link.State().FoundIds();
    if (!found.empty()) m_link.State().deviceId = found.front();
}

void CIdSearch::Cancel() {
    m_link.ClosePort();
    m_link.ClearQueue();
    m_link.SetSearchWindow(nullptr);
    m_bSearching = false;
    m_bFinishPosted = false;
}

void CIdSearch::PostLinkMessage(int msg, int /*wParam*/, int /*lParam*/) {
    if (msg == WM_LINK_ID_FOUND_LAST && m_bSearching) m_bFinishPosted = true;
}
