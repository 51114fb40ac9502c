#include "ui/view/StartActions.h"

#include "core/model/Language.h"
#include "core/model/Notifier.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/session/EditorSession.h"
#include "ui/view/VexaView.h"

namespace {
const BiText kOnlyOneFile{"一次只能打开一个文件；未打开：", "Only one file can be opened at a time; not opened: "};
} // namespace

CStartActions::CStartActions(CVexaView& view, QObject* parent) : QObject(parent), m_view(view) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CStartActions::Poll);
}

void CStartActions::Begin(bool connect, const QStringList& files) {
    m_file = files.value(0);
    m_step = connect ? Step::Linking : Step::Opening;
    QTimer::singleShot(0, this, [this, connect, files] {
        if (files.size() > 1) ShowMessage(kOnlyOneFile.Pick() + files.mid(1).join(QStringLiteral(", ")).toStdString());
        if (connect) m_view.Controller().ConnectSequence();
        Poll();
        if (!Settled()) m_poll.start();
    });
}

bool CStartActions::TransferOver() const {
    return !m_view.Session().Link().transferBusy && !m_view.TransferDisplay()->isVisible();
}

void CStartActions::Poll() {
    // A message box of the link or the load runs an event loop of its own; the timer does not
    // come back into this meanwhile (Qt delivers no timer to a slot it is still in).
    switch (m_step) {
    case Step::Idle:
    case Step::Settled: return;
    case Step::Linking:
        // Linked with the live program in, or no link to wait for any more.
        if (m_view.IsConnected() && !(m_view.Session().Link().linked != 0 && TransferOver())) return;
        m_step = Step::Opening;
        [[fallthrough]];
    case Step::Opening:
        m_step = Step::Sending;
        if (!m_file.isEmpty()) m_view.OpenPresetFile(m_file);
        [[fallthrough]];
    case Step::Sending:
        if (m_view.IsConnected() && !TransferOver()) return;
        break;
    }
    m_step = Step::Settled;
    m_poll.stop();
}
