// A simulated processor line: one or more processors, each with its own parameter memory and
// device ID, fed the editor's bytes in any chunking and producing answer chunks. It does no I/O
// itself, so it serves behind the in-memory port and behind a pseudo-terminal alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/DataDefine.h"

// Misbehaviour on demand. Answers are numbered from 1 in the order they are produced, over all
// processors of the line.
struct SimFaults {
    bool silent = false;       // answer nothing at all
    int dropAnswer = 0;        // this answer is never sent
    int corruptAnswer = 0;     // this answer goes out with a wrong checksum
    int burstAnswer = 0;       // this answer is held back and sent in one chunk with the next one
    int chunkSize = 0;         // >0: every answer is cut into chunks of at most this many bytes
    bool noise = false;        // garbage (never a start mark) before every answer
    int stopId = 0;            // the processor with this ID falls silent ...
    int stopAfter = 0;         // ... after it has answered this many frames (a processor dying mid-run)
    int frozenId = 0;          // the processor with this ID acknowledges block writes but keeps its old blocks
    bool ackOnly = false;      // every frame, also a read, is answered with an acknowledgement only
    bool wrongChannel = false; // every output block read is answered as output 1 (channel 0)
};

class CSimProcessor {
public:
    // One processor per ID (IDs 1..250); an empty list gives one processor with ID 1.
    explicit CSimProcessor(const std::vector<int>& ids = {1});

    // The editor's bytes, in any chunking. Every complete frame addressed to a processor of the
    // line is carried out and answered.
    void Feed(const std::uint8_t* data, std::size_t len);
    // The answer chunks produced since the last call, in order; each is one arrival on the line.
    std::vector<std::vector<std::uint8_t>> TakeOutput();

    // Loads the ten stored programs of every processor from an all-programs record set (ten
    // program records, 10720 bytes). Returns false, changing nothing, for any other size.
    bool LoadAllPrograms(const std::uint8_t* data, std::size_t size);

    SimFaults& Faults() { return m_faults; }
    int ProcessorCount() const { return static_cast<int>(m_units.size()); }
    int DeviceId(int index) const { return m_units[static_cast<std::size_t>(index)].id; }
    ParameterImage& Image(int index = 0) { return *m_units[static_cast<std::size_t>(index)].image; }
    int FramesAccepted() const { return m_nFramesAccepted; }
    int AnswersProduced() const { return m_nAnswers; }

private:
    struct Unit {
        int id = 1;
        std::unique_ptr<ParameterImage> image;
        int meterPhase = 0;
        int framesAnswered = 0;
    };

    void CutFrames();
    void HandleFrame(const std::uint8_t* frame, int length);
    bool HandleWrite(Unit& unit, int program, int type, int channel, int group, int n, const std::uint8_t* payload);
    bool HandleSystemWrite(Unit& unit, int program, ESystemItem item, int n, const std::uint8_t* payload);
    std::vector<std::uint8_t> SystemItemPayload(Unit& unit, int program, ESystemItem item);
    void Answer(std::vector<std::uint8_t> frame);
    void Emit(const std::vector<std::uint8_t>& bytes);

    std::vector<Unit> m_units;
    SimFaults m_faults;
    std::vector<std::uint8_t> m_input;
    std::vector<std::vector<std::uint8_t>> m_output;
    std::vector<std::uint8_t> m_held; // an answer waiting for the next one (burst fault)
    int m_nAnswers = 0;
    int m_nFramesAccepted = 0;
};
