/*
 * Adds frames at the tail, and hands ownership of the head to the caller while removing it from
 * the queue.
 */
#include "core/link/SendDataQueue.h"

void CSendDataQueue::Enqueue(SendDataPtr frame) {
    if (frame) m_frames.push_back(std::move(frame));
}

SendDataPtr CSendDataQueue::TakeHead() {
    if (m_frames.empty()) return nullptr;
    SendDataPtr head = std::move(m_frames.front());
    m_frames.pop_front();
    return head;
}
