#include "ui/view/EditHistory.h"

#include <utility>

#include "core/channels/KTV_Data.h"
#include "core/model/Language.h"

// One undoable step: the parameters before and after it. The change has happened when the step
// is pushed, so its first redo does nothing.
class CEditHistory::CEditStep : public QUndoCommand {
public:
    CEditStep(CEditHistory* history, const ParameterSnapshot& before, const ParameterSnapshot& after, ChangeText text)
        : m_pHistory(history), m_before(before), m_after(after), m_text(std::move(text)) {
        setText(QString::fromStdString(m_text.en));
    }
    void undo() override { m_pHistory->Apply(m_before); }
    void redo() override {
        if (m_bDone) m_pHistory->Apply(m_after);
        m_bDone = true;
    }
    const ChangeText& Text() const { return m_text; }

private:
    CEditHistory* m_pHistory;
    ParameterSnapshot m_before;
    ParameterSnapshot m_after;
    ChangeText m_text;
    bool m_bDone = false;
};

CEditHistory::CEditHistory(CKTV_Data& data, std::function<void()> shown, QObject* parent)
    : QObject(parent), m_data(data), m_shown(std::move(shown)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kCheckpointDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Checkpoint(); });
}

void CEditHistory::Checkpoint() { Close(nullptr); }

void CEditHistory::CheckpointAs(const ChangeText& text) { Close(&text); }

void CEditHistory::Close(const ChangeText* text) {
    m_timer.stop();
    if (m_bRestoring) return;
    const ParameterSnapshot now = TakeSnapshot(m_data);
    const SnapshotDiff diff = DiffSnapshots(m_committed, now);
    if (diff.Empty()) return;
    m_undo.push(new CEditStep(this, m_committed, now, text ? *text : DescribeChange(m_data, diff)));
    m_committed = now;
}

void CEditHistory::Reset() {
    m_timer.stop();
    m_undo.clear();
    m_committed = TakeSnapshot(m_data);
}

void CEditHistory::Undo() {
    Checkpoint();
    m_undo.undo();
}

void CEditHistory::Redo() {
    Checkpoint();
    m_undo.redo();
}

QString CEditHistory::StepText(int index, const char* zh, const char* en) const {
    if (index < 0 || index >= m_undo.count()) return {};
    const auto* step = static_cast<const CEditStep*>(m_undo.command(index));
    return QString::fromUtf8(Tr(zh, en)) + QLatin1Char(' ') + QString::fromStdString(step->Text().Pick());
}

QString CEditHistory::UndoText() const { return StepText(m_undo.index() - 1, "撤销", "Undo"); }
QString CEditHistory::RedoText() const { return StepText(m_undo.index(), "重做", "Redo"); }

void CEditHistory::Apply(const ParameterSnapshot& snapshot) {
    m_bRestoring = true;
    RestoreSnapshot(m_data, snapshot);
    m_committed = snapshot;
    if (m_shown) m_shown();
    m_bRestoring = false;
}
