/*
 * Keeps the bytes it has not yet used between calls to Feed. Each call looks for the four-byte
 * sync, waits until the length byte and then the whole frame have arrived, and checks the end mark
 * and the checksum. A good frame is copied out and skipped. A bad one is given up one byte at a
 * time, so the search starts again just after its first mark. Used and dropped bytes are erased
 * from the front once, at the end of each call.
 */
#include "venued/FrameSplitter.h"

#include <algorithm>

#include "core/wire/FrameFormat.h"

namespace {

constexpr std::uint8_t SYNC[] = {FRAME_MARK, FRAME_MARK, FRAME_MARK, FRAME_START};

bool Whole(const std::uint8_t* f, int length) {
    // The frame's last byte must be the end mark, and the byte before it the checksum of the
    // frame.
    return f[length - 1] == FRAME_END && FrameChecksum(f, length) == f[length - 2];
}

} // namespace

std::vector<std::vector<std::uint8_t>> CFrameSplitter::Feed(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::vector<std::uint8_t>> frames;
    m_held.insert(m_held.end(), bytes, bytes + count);
    std::size_t at = 0;
    for (;;) {
        const auto start = std::search(m_held.begin() + static_cast<std::ptrdiff_t>(at), m_held.end(), std::begin(SYNC),
                                       std::end(SYNC));
        const std::size_t s = static_cast<std::size_t>(start - m_held.begin());
        if (start == m_held.end()) {
            // Keep a possible beginning of the marks.
            const std::size_t keep = std::min<std::size_t>(m_held.size() - at, 3);
            m_dropped += m_held.size() - at - keep;
            at = m_held.size() - keep;
            break;
        }
        m_dropped += s - at;
        at = s;
        // The length byte has not arrived yet. Any garbage before the sync is already counted, and
        // the wait starts from the sync.
        if (m_held.size() - s < static_cast<std::size_t>(FrameOff::PAYLOAD)) break;
        // End gives the offset of the end mark, and the +1 turns that offset into a byte count.
        const int length = FrameOff::End(m_held[s + FrameOff::LENGTH]) + 1;
        if (m_held.size() - s < static_cast<std::size_t>(length)) break;
        if (Whole(m_held.data() + s, length)) {
            frames.emplace_back(m_held.begin() + static_cast<std::ptrdiff_t>(s),
                                m_held.begin() + static_cast<std::ptrdiff_t>(s) + length);
            at = s + static_cast<std::size_t>(length);
        } else {
            // Only the first mark is counted here; the bytes after it are counted when the next
            // search skips them.
            ++m_dropped; // resynchronise after the first mark
            at = s + 1;
        }
    }
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(at));
    return frames;
}
