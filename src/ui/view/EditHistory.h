// Undo and redo of the main view: every change of the parameters between two moments the user is
// not in the middle of an action (a press, a drag, a typed entry, a wheel burst, a dialog) becomes
// one step, recorded as the parameters before and after it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUndoStack>

#include <functional>

#include "core/device/EditSnapshot.h"

class CKTV_Data;

class CEditHistory : public QObject {
    Q_OBJECT
public:
    // A step closes this long after the last release or wheel notch: a fader's or the graph's last
    // change notification arrives within it, and a wheel burst stays one step.
    static constexpr int kCheckpointDelayMs = 250;

    // shown: the view shows the models again after a step has loaded them.
    CEditHistory(CKTV_Data& data, std::function<void()> shown, QObject* parent = nullptr);

    // Records the changes made since the last step as a step of their own; nothing when none.
    void Checkpoint();
    // The same, named by the caller: a change the user did not make field by field (a read from
    // the processor that replaced what the editor held).
    void CheckpointAs(const ChangeText& text);
    // Checkpoint() once the delay has passed (the end of a drag, a key step or a wheel notch).
    void CheckpointSoon() { m_timer.start(); }
    // Forgets every step: the models as they are now are the start (a program from the processor).
    void Reset();
    void Undo();
    void Redo();
    // "撤销 <what>" / "Undo <what>", empty when there is nothing to undo; the same for redo.
    QString UndoText() const;
    QString RedoText() const;
    QUndoStack& Stack() { return m_undo; }

private:
    class CEditStep;
    void Close(const ChangeText* text);
    // Models, panels, graph and link marks from a step's record.
    void Apply(const ParameterSnapshot& snapshot);
    QString StepText(int index, const char* zh, const char* en) const;

    CKTV_Data& m_data;
    std::function<void()> m_shown;
    QUndoStack m_undo;
    ParameterSnapshot m_committed; // the parameters as the last step left them
    QTimer m_timer;                // closes a step shortly after a release or a wheel burst
    bool m_bRestoring = false;
};
