// The frames waiting to go to the processor, first in, first out. Only the head is ever written
// or acknowledged; the queue owns its frames until they are removed.
#pragma once

#include <deque>

#include "core/link/SendData.h"

class CSendDataQueue {
public:
    void Enqueue(SendDataPtr frame); // a null frame is ignored
    int Count() const { return static_cast<int>(m_frames.size()); }
    bool Empty() const { return m_frames.empty(); }
    CSendData& Head() { return *m_frames.front(); } // only with a non-empty queue
    const CSendData& At(int i) const { return *m_frames[static_cast<std::size_t>(i)]; }
    SendDataPtr TakeHead(); // nullptr when empty
    void Clear() { m_frames.clear(); }

private:
    std::deque<SendDataPtr> m_frames;
};
