// What the command line asks of the editor at start: a link, then a preset file (a double click
// or "Open with" in a file manager gives only the file). The link comes first, so the processor
// receives the file as it would from the Program dialog, and the file comes after the live
// program the link reads, which would otherwise replace it in the editor.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class CVexaView;

class CStartActions : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 50;

    explicit CStartActions(CVexaView& view, QObject* parent = nullptr);

    // Runs once the event loop runs: links when connect (as --connect does, without the connect
    // dialog), then opens files' first entry through the recent files' checked load; any further
    // entry is refused with a message.
    void Begin(bool connect, const QStringList& files);
    // Everything asked for is over: the link is up with its reads in, or it failed; the file is
    // opened or refused, and what it sends is answered.
    bool Settled() const { return m_step == Step::Settled; }

private:
    enum class Step { Idle, Linking, Opening, Sending, Settled };
    void Poll();
    bool TransferOver() const;

    CVexaView& m_view;
    QTimer m_poll;
    Step m_step = Step::Idle;
    QString m_file;
};
