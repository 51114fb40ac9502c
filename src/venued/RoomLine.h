// One line (bus) of the venue service: it owns the port for as long as the service runs, reads
// each room's live program in turn at the poll rate, sends the group frames of a change, makes a
// processor recall a stored program, and forwards the frames of a frame port's client between its
// own. Exactly one frame is ever in flight on the line. The work happens on a thread of the
// line's own; the calls below may come from any thread, and the signals arrive queued.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct LineRoomSpec {
    int room = 0; // the service's index of the room
    int id = 1;   // its device ID on the line
};

struct LineTiming {
    int pollMs = 1000;         // an online room's live program is read again after this long
    int offlineRetryMs = 5000; // a room that stopped answering is tried again after this long
    int reopenMs = 5000;       // a port that failed or could not be opened is tried again after this long
    double timeScale = 1.0;    // multiplies the link's time limits (a slow network)
};

class CLineWorker;

class CRoomLine : public QObject {
    Q_OBJECT
public:
    CRoomLine(std::string port, std::vector<LineRoomSpec> rooms, LineTiming timing, QObject* parent = nullptr);
    ~CRoomLine() override; // the frame in flight finishes (or times out), then the port closes

    const std::string& Port() const { return m_port; }

    // Sends the groups in which `next` differs from `base` (both a live program's record bytes);
    // JobDone(job) follows once the processor acknowledged them all, or the room stopped answering.
    void Write(quint64 job, int room, const QByteArray& base, const QByteArray& next);
    // The processor recalls stored program 1..10; then its live program is read (RoomRead), then
    // JobDone.
    void Recall(quint64 job, int room, int program);
    // Reads the room's live program at the next chance.
    void PollSoon(int room);
    // A whole frame from a frame port's client. Only frames addressed to the room's ID are sent;
    // the answer comes back as Answer(room, client, bytes).
    void Forward(int room, quint64 client, const QByteArray& frame);

signals:
    // The room's live program (ProgramRecord bytes) as just read, with its system items
    // (SystemItems bytes) and device information text. A read overtaken by a change of the same
    // room is not reported (its first blocks predate the change); another read follows.
    void RoomRead(int room, const QByteArray& record, const QByteArray& system, const QString& deviceInfo);
    // The room stopped answering, or its line failed.
    void RoomLost(int room, const QString& zh, const QString& en);
    void JobDone(quint64 job, bool ok, const QString& zh, const QString& en);
    void Answer(int room, quint64 client, const QByteArray& answer);

private:
    std::string m_port;
    QThread m_thread;
    CLineWorker* m_worker = nullptr; // lives on m_thread
};
