// The venue service over the venue's real lines: one CRoomLine per bus, each room's live program
// as last read (its values by path), the changes clients ask for and their frames, recalls, and a
// frame port per room. It owns every line for as long as it lives.
#pragma once

#include <QByteArray>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/venue/VenueFile.h"
#include "venued/EventLog.h"
#include "venued/RoomLine.h"
#include "venued/VenueService.h"

class CFramePort;

class CVenueDaemon : public CVenueService {
    Q_OBJECT
public:
    // The lines start at once; every room reads as offline until its first read.
    CVenueDaemon(Venue venue, LineTiming timing, QObject* parent = nullptr);
    ~CVenueDaemon() override;

    // Listens on each room's frame port (loopback; the venue file's port, or a free one). False
    // with `error` naming the room when one cannot be had.
    bool ListenFramePorts(std::string* error);
    // "tcp://127.0.0.1:7301", empty before ListenFramePorts.
    std::string FramePortOf(const std::string& room) const;

    CEventLog& EventLog() { return m_log; }
    const Venue& GetVenue() const { return m_venue; }

    std::string VenueName() const override { return m_venue.name; }
    std::vector<RoomView> Rooms() const override;
    bool Room(const std::string& name, RoomView* view) const override;
    bool Get(const std::string& room, const std::string& path, std::string* json, Said* error) const override;
    std::vector<std::pair<std::string, std::string>> Values(const std::string& room) const override;
    void Set(const ServiceClient& client, const std::string& room, const std::string& path, ValueChange change,
             const std::string& value, Reply reply) override;
    void Recall(const ServiceClient& client, const std::string& room, int program, Reply reply) override;
    void LogRequest(const ServiceClient& client, const std::string& request, const std::string& outcome) override;

private:
    struct Pending {
        quint64 job = 0;
        std::vector<std::pair<std::string, std::string>> values; // path, JSON text
        std::string path;                                        // what the client asked for
        ServiceClient client;
        std::string request;
        Reply reply;
        bool recall = false;
        int program = 0;
    };
    struct RoomState {
        VenueRoom config;
        CRoomLine* line = nullptr;
        bool online = false;
        ProgramRecord known{};  // as last read or acknowledged
        ProgramRecord target{}; // known with the changes in flight
        SystemItems system{};
        bool haveSystem = false;
        std::string deviceInfo;
        int recalled = 0;
        Said reason{"尚未读取", "not read yet"};
        std::vector<Pending> pending;
    };

    int IndexOf(const std::string& name) const;
    RoomView ViewOf(const RoomState& room) const;
    void OnRoomRead(int room, const QByteArray& record, const QByteArray& system, const QString& info);
    void OnRoomLost(int room, const QString& zh, const QString& en);
    void OnJobDone(quint64 job, bool ok, const QString& zh, const QString& en);
    void Retarget(RoomState& room);
    void EmitChanges(RoomState& room, const ProgramRecord& before, const std::string& by);
    // A volume above the room's ceiling: the reason, or empty.
    bool AboveCeiling(const RoomState& room, const ProgramRecord& next, Said* why) const;

    Venue m_venue;
    CEventLog m_log;
    std::vector<RoomState> m_rooms;
    std::vector<std::unique_ptr<CRoomLine>> m_lines;
    std::vector<std::unique_ptr<CFramePort>> m_framePorts;
    std::map<quint64, int> m_jobs; // job -> room
    quint64 m_nextJob = 1;
};
