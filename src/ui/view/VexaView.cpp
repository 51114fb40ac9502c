#include "ui/view/VexaView.h"

#include "ui/session/EditorSession.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "core/channels/KTV_Data.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/presets/PresetMessages.h"
#include "serial/QtLinkPort.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/EnTabCtrl.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/GradientProgressCtrl.h"
#include "ui/controls/LevelMeter.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/ConnectDlg.h"
#include "ui/dialogs/CurDeviceDlg.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/dialogs/DataViewDlg.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/DisplayDlg.h"
#include "ui/dialogs/ProgramDlg.h"
#include "ui/dialogs/RecentFileList.h"
#include "ui/graph/FStatic.h"
#include "ui/panels/EffectDlg.h"
#include "ui/panels/MICDlg.h"
#include "ui/panels/MusicDlg.h"
#include "ui/panels/OutputDlg.h"
#include "ui/venue/VenueActions.h"
#include "ui/view/EffectQuickList.h"
#include "ui/view/LanguageChoice.h"
#include "ui/view/LineHealthLabel.h"
#include "ui/view/QtTranslations.h"
#include "ui/view/TuningActions.h"
#include "ui/view/ViewLayout.h"

namespace {

// Posted to the view, so link messages and serial notifications are handled in the order they
// were posted, after whatever is running now, like posted window messages.
const QEvent::Type kReceiveEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kLinkMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CLinkMessageEvent : public QEvent {
public:
    CLinkMessageEvent(int msg, int wParam, int lParam)
        : QEvent(kLinkMessageEvent), m_nMsg(msg), m_nWParam(wParam), m_nLParam(lParam) {}
    int m_nMsg, m_nWParam, m_nLParam;
};

QString U(const char* s) { return QString::fromUtf8(s); }

// The question before a connect that would replace changes the processor has not received.
const BiText kUnsentQuestion{"编辑器中有尚未发送到设备的修改。联机时如何处理？",
                             "The editor holds changes the processor has not received. What should connecting do?"};
const BiText kUnsentHint{"读取设备的设置后，可用“撤销”（Ctrl+Z）找回编辑器的设置。",
                         "After reading the processor's settings, Undo (Ctrl+Z) brings the editor's settings back."};
const BiText kSendEditor{"把编辑器的设置发送到设备", "Send the editor's settings to the processor"};
const BiText kReadProcessor{"读取设备的设置", "Read the processor's settings"};
const BiText kCancel{"取消", "Cancel"};
const ChangeText kReadStep{"从设备读取", "read from processor"};
// The question before the window closes over edits that would be lost.
const BiText kCloseQuestion{"编辑器中有既未发送到设备、也未保存到文件的修改。关闭前如何处理？",
                            "The editor holds changes that were neither sent to a processor nor saved to a file. "
                            "What should happen to them before closing?"};
const BiText kCloseSend{"发送到设备后关闭", "Send them to the processor, then close"};
const BiText kCloseSave{"保存到文件…", "Save to a file…"};
const BiText kCloseDiscard{"放弃修改", "Discard them"};
const BiText kRecentFiles{"最近的文件", "Recent files"};
const BiText kLoaded{"已读入：", "Loaded "};
const BiText kSaved{"已保存：", "Saved "};

} // namespace

CVexaView::CVexaView(EditorSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_data(session.Data()), m_viewState(session.View()),
      m_controller(session.Data(), session.View(), this), m_history(session.Data(), [this] {
          RefreshAll();
          ShowLinkedOutputs();
      }) {
    // Every recorded, undone or redone step changes the program: whoever shows it follows.
    connect(&m_history.Stack(), &QUndoStack::indexChanged, this, &CVexaView::programEdited);
    setFocusPolicy(Qt::ClickFocus);
    setFixedSize(sizeHint());
    setAutoFillBackground(false);

    m_controller.SetRealPortFactory(MakeLinkPort);
    // Never handled inside the port's own call: the built-in simulator answers within a write.
    m_controller.SetReadyReadHandler([this] { PostToSelf(new QEvent(kReceiveEvent)); });
    m_controller.SetMessagePoster(
        [this](int msg, int wParam, int lParam) { PostToSelf(new CLinkMessageEvent(msg, wParam, lParam)); });

    m_sendTimer.setTimerType(Qt::PreciseTimer);
    m_sendTimer.setInterval(kSendTickMs);
    connect(&m_sendTimer, &QTimer::timeout, this, [this] { m_controller.SendTimerTick(); });

    BuildControls();

    // The state every start shows: music selected, all curves on, the texts of the language flag.
    SelectChannel(0);
    m_controller.RefreshAll();
    m_pEffectList->RefreshEffectList();
    m_pChannel[0]->setFocus(Qt::OtherFocusReason);
    SelectChannel(1);
    ApplyLanguage();
    // Nothing is measured before a processor answers: the meters start dark.
    UpdateMeters();

    ResetHistory();
    m_synced = TakeSnapshot(m_data);
    m_pTuning = new CTuningActions(*this);
    m_pVenues = new CVenueActions(*this);
    AddGraphMenuExtension([this](QMenu& menu) { AddRecentFiles(menu); });
    connect(this, &CVexaView::programEdited, this, &CVexaView::UpdateTitle);
    UpdateTitle();

    qApp->installEventFilter(this);
}

CVexaView::~CVexaView() {
    // The undo stack reports its clearing while it is destroyed, after the members the title
    // reads are gone: nothing of this view hears it.
    disconnect(&m_history.Stack(), nullptr, this, nullptr);
    CNumEdit::DropTypedText(this);
    qApp->removeEventFilter(this);
    m_sendTimer.stop();
    m_controller.SetReadyReadHandler({});
    m_controller.SetMessagePoster({});
    m_controller.SetView(nullptr);
}

static_assert(ViewLayout::kMasterCount == CVexaView::MASTER_COUNT);

void CVexaView::BuildControls() {
    const ViewLayout::TopButtons top = ViewLayout::BuildTopButtons(this);
    m_pLanguage = top.language;
    m_pDevice = top.device;
    m_pReport = top.report;
    m_pProgram = top.program;
    m_pLink = top.link;
    connect(m_pReport, &QAbstractButton::clicked, this, [this] {
        CDataViewDlg dialog(m_data, this);
        dialog.DoModal();
    });
    connect(m_pDevice, &QAbstractButton::clicked, this, &CVexaView::OpenDeviceSettings);
    connect(m_pProgram, &QAbstractButton::clicked, this, &CVexaView::OpenProgramDialog);
    connect(m_pLanguage, &QAbstractButton::clicked, this, &CVexaView::ToggleLanguage);
    connect(m_pLink, &QAbstractButton::clicked, this, &CVexaView::OnLinkButton);

    m_pSimulated = ViewLayout::BuildSimulatedMark(this);
    // The file confirmations take the same place for their few seconds.
    m_pLineHealth = new CLineHealthLabel(
        m_controller.Link(), [this] { return m_controller.IsConnected() && StatusText().isEmpty(); }, this);
    m_pLineHealth->setGeometry(ViewLayout::LineHealthRect());
    // Up to the simulator's mark while it shows, else up to the progress bar.
    m_pLineHealth->SetRightLimit([this] {
        if (!m_pProgress) return QWIDGETSIZE_MAX;
        const QWidget* next = m_pSimulated->isVisibleTo(this) ? static_cast<QWidget*>(m_pSimulated) : m_pProgress;
        return next->x() - 4;
    });

    m_pStatus = ViewLayout::BuildStatus(this);
    m_statusTimer.setSingleShot(true);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] {
        m_statusZh.clear();
        m_statusEn.clear();
        RepaintStatus();
    });

    m_pProgress = ViewLayout::BuildProgress(this);

    m_pGraph = ViewLayout::BuildGraph(this);
    m_pGraph->SetViewState(&m_viewState);
    m_pGraph->Attach(&m_data);
    connect(m_pGraph, &CFStatic::bandChanged, this, &CVexaView::OnGraphChanged);
    // The window's layout is fixed: what goes beyond it is reached from the graph's menu.
    m_pGraph->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pGraph, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { BuildGraphMenu(this)->popup(m_pGraph->mapToGlobal(at)); });

    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        m_pChannel[c] = ViewLayout::BuildChannelButton(this, c);
        connect(m_pChannel[c], &QAbstractButton::clicked, this, [this, c] {
            if (c != SelectedChannel()) SelectChannel(c);
        });
    }

    for (int i = 0; i < OUTPUT_COUNT; ++i) {
        const ViewLayout::OutputColumn column = ViewLayout::BuildOutputColumn(this, i);
        m_pMeter[i] = column.meter;
        m_pMute[i] = column.mute;
        connect(m_pMute[i], &QAbstractButton::clicked, this, [this, i] { ToggleOutputMute(i); });
        m_pCurveSwitch[3 + i] = column.curveSwitch;
        m_pMeterLabel[i] = column.label;
    }

    for (int s = 0; s < MASTER_COUNT; ++s) {
        const ViewLayout::MasterSection section = ViewLayout::BuildMasterSection(this, s);
        m_pMasterFader[s] = section.fader;
        connect(section.fader, &CBitmapSlider::faderMoving, this, [this, s] { OnMasterFader(s); });
        connect(section.fader, &CBitmapSlider::faderMoved, this, [this, s] { OnMasterFader(s); });
        m_pMasterField[s] = section.field;
        connect(section.field, &CNumEdit::clicked, this, [this, s] { OnMasterField(s); });
        m_pCurveSwitch[section.curveChannel] = section.curveSwitch;
        m_pSectionLabel[s] = section.label;
    }
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        m_pCurveSwitch[c]->SetOnAccent(SkinColour::kLampGreen);
        connect(m_pCurveSwitch[c], &QAbstractButton::clicked, this, [this, c] { ToggleCurve(c); });
    }

    m_pPanelHost = ViewLayout::BuildPanelHost(this);
    for (int p = 0; p < PANEL_COUNT; ++p) {
        m_emptyPages[p] = new QWidget(m_pPanelHost);
        m_emptyPages[p]->setGeometry(m_pPanelHost->rect().adjusted(1, 1, -1, -1));
        m_emptyPages[p]->hide();
        m_panels[p].widget = m_emptyPages[p];
    }
    auto* mic = new CMICDlg(m_pPanelHost);
    mic->SetData(&m_data);
    mic->SetGraphRedraw([this](int row) { m_pGraph->Redraw(row); });
    SetPanelPage(PANEL_MIC, {mic, [mic] { mic->LoadFromModel(); }, [mic] { mic->ApplyLanguage(); },
                             [mic](int band) { mic->SelectRow(band); }});
    auto* music = new CMusicDlg(m_pPanelHost);
    music->SetData(&m_data);
    music->SetGraphRedraw([this](int row) { m_pGraph->Redraw(row); });
    SetPanelPage(PANEL_MUSIC, {music, [music] { music->LoadFromModel(); }, [music] { music->ApplyLanguage(); },
                               [music](int band) { music->SelectRow(band); }});
    auto* effect = new CEffectDlg(m_pPanelHost);
    effect->SetData(&m_data);
    effect->SetGraphRedraw([this](int row) { m_pGraph->Redraw(row); });
    SetPanelPage(PANEL_EFFECT, {effect, [effect] { effect->LoadFromModel(); }, [effect] { effect->ApplyLanguage(); },
                                [effect](int band) { effect->SelectRow(band); }});
    auto* output = new COutputDlg(m_viewState, m_pPanelHost);
    output->SetData(&m_data);
    output->SetGraphRedraw([this](int row) { m_pGraph->Redraw(row); });
    SetPanelPage(PANEL_OUTPUT, {output, [output] { output->LoadFromModel(); }, [output] { output->ApplyLanguage(); },
                                [output](int band) { output->SelectRow(band); }});

    m_pEffectList = new CEffectQuickList(this, m_data.Effect(), m_viewState);

    m_pNameField = ViewLayout::BuildNameField(this);

    m_pTransferDisplay = new CDataTranDlg(this, m_session.Link(), &m_controller);
    m_pResultPopup = new CDisplayDlg(this, m_session.Link());
}

QRect CVexaView::QuickControlFrame(int i) const { return ViewLayout::QuickFrameRect(i); }

QSize CVexaView::sizeHint() const { return ViewLayout::ViewSize(); }

void CVexaView::OpenDeviceSettings() {
    SystemHooks hooks;
    hooks.sendSystemItem = [this](ESystemItem item, int n) { m_controller.SendSystemItem(item, n); };
    hooks.clampVolumeToMaximum = [this](ESystemItem item) { ClampVolumeToMaximum(item); };
    hooks.setOutputLink = [this](int group, int output) { SetOutputLink(group, output); };
    hooks.applyDeviceChoice = [this](int mode, int id) { ApplyDeviceChoice(mode, id); };
    CCurDeviceDlg dialog(m_data, std::move(hooks), window());
    dialog.exec();
    Checkpoint();
}

void CVexaView::PrepareFileDialog(CProgramDlg& dialog) {
    connect(&dialog, &CProgramDlg::presetFileUsed, this, [](const QString& path) { CRecentFileList().Add(path); });
    connect(&dialog, &CProgramDlg::presetFileDone, this, [this](const QString& path, bool saved, int kind) {
        const QString name = QFileInfo(path).fileName();
        if (saved) ShowStatus(U(kSaved.zh) + name, U(kSaved.en) + name);
        else if (kind == static_cast<int>(PresetKind::Program)) // the effect stays the editor's
            ShowStatus(U(PresetMsg::ProgramLoaded.zh).arg(name), U(PresetMsg::ProgramLoaded.en).arg(name));
        else ShowStatus(U(kLoaded.zh) + name, U(kLoaded.en) + name);
        NoteProgramFile(path);
    });
}

void CVexaView::NoteProgramFile(const QString& path) {
    // Only a program file holds the program being edited; an effect or a library does not.
    PresetKind kind = PresetKind::Effect;
    if (!PresetKindFromName(path.toStdString(), &kind) || kind != PresetKind::Program) return;
    m_fileName = QFileInfo(path).fileName();
    m_fileSnapshot = TakeSnapshot(m_data);
    UpdateTitle();
}

void CVexaView::OpenProgramDialog() {
    CProgramDlg dialog(m_controller, this, m_session.Folders(), this);
    PrepareFileDialog(dialog);
    dialog.exec();
    // A backup of every program or effect is written once its reads are in (FileWritten).
    const std::string& programs = m_controller.PendingAllProgramsPath();
    const std::string& effects = m_controller.PendingAllEffectsPath();
    if (!programs.empty() || !effects.empty()) m_backupPath = effects.empty() ? programs : effects;
    Checkpoint();
}

void CVexaView::FileWritten(PresetKind /*kind*/, bool ok) {
    // A failed write has been reported by a message already.
    if (ok && !m_backupPath.empty()) {
        const QString name = QFileInfo(QString::fromStdString(m_backupPath)).fileName();
        ShowStatus(QStringLiteral("已保存：") + name, QStringLiteral("Saved ") + name);
    }
    m_backupPath.clear();
}

// ---------------------------------------------------------------------------------------------
// Status

void CVexaView::ShowStatus(const QString& zh, const QString& en) {
    m_statusZh = zh;
    m_statusEn = en;
    RepaintStatus();
    m_statusTimer.start(kStatusMs);
}

QString CVexaView::StatusText() const { return g_bChinese ? m_statusZh : m_statusEn; }

void CVexaView::RepaintStatus() {
    const QString text = StatusText();
    // A long file name is shortened in its middle; the whole text is the label's tool tip.
    const QFontMetrics metrics(m_pStatus->LabelFont());
    m_pStatus->SetText(metrics.elidedText(text, Qt::ElideMiddle, m_pStatus->width() - 4));
    m_pStatus->setToolTip(text);
    m_pStatus->setVisible(!text.isEmpty());
    if (m_pLineHealth) m_pLineHealth->Refresh();
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

QMenu* CVexaView::BuildGraphMenu(QWidget* parent) {
    Checkpoint();
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* undo = menu->addAction(UndoStack().canUndo() ? UndoText() : U(Tr("撤销", "Undo")), this, &CVexaView::Undo);
    undo->setShortcut(QKeySequence::Undo);
    undo->setEnabled(UndoStack().canUndo());
    QAction* redo = menu->addAction(UndoStack().canRedo() ? RedoText() : U(Tr("重做", "Redo")), this, &CVexaView::Redo);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redo->setEnabled(UndoStack().canRedo());
    for (const auto& extend : m_graphMenuExtensions) extend(*menu);
    return menu;
}

// ---------------------------------------------------------------------------------------------
// Panels

QWidget* CVexaView::PanelHost() const { return m_pPanelHost; }

void CVexaView::SetPanelPage(int panel, const PanelPage& page) {
    if (panel < 0 || panel >= PANEL_COUNT) return;
    m_panels[panel] = page;
    if (!m_panels[panel].widget) m_panels[panel].widget = m_emptyPages[panel];
    QWidget* widget = m_panels[panel].widget;
    if (widget->parentWidget() != m_pPanelHost) widget->setParent(m_pPanelHost);
    // Inside the host's border: a panel keeps its own fixed size otherwise (its layout is taller
    // than the host shows) and covers the right and bottom edges.
    const QRect client = m_pPanelHost->rect().adjusted(1, 1, -1, -1);
    widget->setFixedSize(client.size());
    widget->move(client.topLeft());
    if (widget != m_emptyPages[panel]) m_emptyPages[panel]->hide();
    if (m_viewState.panel == panel) ShowPanel(panel);
    else widget->hide();
}

QWidget* CVexaView::VisiblePanel() const {
    for (const PanelPage& page : m_panels)
        if (page.widget && page.widget->isVisibleTo(m_pPanelHost)) return page.widget;
    return nullptr;
}

void CVexaView::ShowPanel(int panel) {
    panel = Index(panel, PANEL_COUNT);
    PanelPage& page = m_panels[panel];
    if (page.load) page.load();
    for (int p = 0; p < PANEL_COUNT; ++p)
        if (p != panel && m_panels[p].widget) m_panels[p].widget->hide();
    page.widget->show();
}

void CVexaView::OnGraphChanged(int band, int /*channelId*/) {
    const PanelPage& page = m_panels[Index(m_viewState.panel, PANEL_COUNT)];
    if (page.graphChanged) page.graphChanged(band);
}

// ---------------------------------------------------------------------------------------------
// Channels and language

void CVexaView::SelectChannel(int channel) {
    if (channel < 0 || channel >= CHANNEL_COUNT) return;
    const int old = SelectedChannel();
    m_pChannel[old]->SetSelected(false);
    m_pCurveSwitch[old]->SetOn(m_viewState.curveVisible[old] != 0);
    m_pChannel[channel]->SetSelected(true);
    m_pCurveSwitch[channel]->SetOn(true);

    if (!m_controller.SelectChannel(channel)) {
        // The effect panel is the visible one already: only the buttons change.
        update();
        return;
    }
    switch (channel) {
    case 0: m_pGraph->SelectMic(0); break;
    case 1: m_pGraph->SelectMusic(0); break;
    case 2: m_pGraph->SelectEffect(); break;
    default: m_pGraph->SelectOutput(channel - 3); break;
    }
    ShowPanel(m_viewState.panel);
    ShowLinkedOutputs();
    update();
}

void CVexaView::ToggleLanguage() {
    g_bChinese = g_bChinese ? 0 : 1;
    LanguageChoice::Remember(g_bChinese != 0);
    ApplyLanguage();
    update();
}

void CVexaView::ApplyLanguage() {
    // Qt's own dialogs and buttons speak the same language; without its catalogue they stay
    // English, which is all that is lost.
    ApplyQtLanguage(g_bChinese != 0);
    for (CXPButton* button : findChildren<CXPButton*>()) button->ApplyLanguage();
    for (int i = 0; i < OUTPUT_COUNT; ++i)
        m_pMeterLabel[i]->SetText(U(Tr(ViewLayout::kChannelNames[3 + i].zh, ViewLayout::kChannelNames[3 + i].en)));
    for (int s = 0; s < MASTER_COUNT; ++s)
        m_pSectionLabel[s]->SetText(U(Tr(ViewLayout::kSectionNames[s].zh, ViewLayout::kSectionNames[s].en)));
    // The fields' "OFF" texts follow the language too.
    for (CNumEdit* field : m_pMasterField) field->Redisplay();
    m_pEffectList->ApplyLanguage();
    for (PanelPage& page : m_panels)
        if (page.applyLanguage) page.applyLanguage();
    if (m_pTransferDisplay->isVisible()) m_pTransferDisplay->ShowTransferDisplay(-1);
    RepaintStatus();
    UpdateLinkButton();
    if (m_pVenues) m_pVenues->ApplyLanguage();
}

// ---------------------------------------------------------------------------------------------
// Link

void CVexaView::OnLinkButton() {
    if (m_controller.IsConnected()) {
        m_controller.DisconnectDevice();
        return;
    }
    bool ok = false;
    if (m_connectDialog) {
        ok = m_connectDialog();
    } else {
        CConnectDlg dialog(m_controller, this);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (ok) ConnectAsking();
}

void CVexaView::LinkToRoom(const std::string& port, int id) {
    window()->raise();
    window()->activateWindow();
    if (m_controller.IsConnected()) {
        if (m_controller.State().portName == port && m_controller.State().deviceId == id) return;
        m_controller.DisconnectDevice();
    }
    m_controller.State().portName = port;
    m_controller.State().deviceId = id;
    ConnectAsking();
}

void CVexaView::ConnectAsking() {
    // A port that cannot be opened has been reported by the link. What was typed last is a step
    // of its own, so a read over it is one step too.
    Checkpoint();
    if (HasUnsentChanges()) {
        switch (AskAboutUnsentChanges()) {
        case UnsentChoice::Cancel: return;
        case UnsentChoice::Send:
            // The editor's program counts as the processor's once the processor has answered it.
            m_sending = TakeSnapshot(m_data);
            m_bSendingEditor = m_controller.ConnectSendingEditor().Ok();
            return;
        case UnsentChoice::Read: break;
        }
        m_bReadOverEdits = true;
    }
    if (!m_controller.ConnectSequence().Ok()) m_bReadOverEdits = false;
}

bool CVexaView::HasUnsentChanges() {
    // The output link groups live in the editor only; the processor has nothing to lose there.
    return !DiffSnapshots(m_synced, TakeSnapshot(m_data)).groups.empty();
}

CVexaView::UnsentChoice CVexaView::AskAboutUnsentChanges() {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(APP_TITLE), U(kUnsentQuestion.Pick()),
                    QMessageBox::NoButton, this);
    box.setInformativeText(U(kUnsentHint.Pick()));
    QPushButton* send = box.addButton(U(kSendEditor.Pick()), QMessageBox::AcceptRole);
    QPushButton* read = box.addButton(U(kReadProcessor.Pick()), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(U(kCancel.Pick()), QMessageBox::RejectRole);
    // Enter reads: a read can be undone, while a send overwrites what the processor held.
    box.setDefaultButton(read);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == send) return UnsentChoice::Send;
    if (box.clickedButton() == read) return UnsentChoice::Read;
    return UnsentChoice::Cancel;
}

void CVexaView::LiveProgramLoaded() {
    // A processor has answered on this port: a network address is worth offering again.
    CConnectDlg::RememberLinkedAddress(m_controller.State().portName);
    m_synced = TakeSnapshot(m_data);
    m_bProcessorHolds = true;
    // The program now is the processor's, not a file's.
    m_fileName.clear();
    if (m_bReadOverEdits) m_history.CheckpointAs(kReadStep);
    else ResetHistory();
    m_bReadOverEdits = false;
    UpdateTitle();
}

bool CVexaView::HasUnsavedEdits() {
    const ParameterSnapshot now = TakeSnapshot(m_data);
    if (IsConnected() && m_session.Link().linked != 0) {
        // Linked, every edit goes out as it is made: only what the send timer has not taken yet.
        const ParameterSnapshot live{m_data.Image().Live(), now.links};
        return !DiffSnapshots(live, now).groups.empty();
    }
    if (DiffSnapshots(m_synced, now).groups.empty()) return false;
    return m_fileName.isEmpty() || !DiffSnapshots(m_fileSnapshot, now).groups.empty();
}

bool CVexaView::ConfirmClose() {
    // A value still being typed counts: it commits when the focus leaves its field.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
    Checkpoint();
    while (HasUnsavedEdits()) {
        switch (AskBeforeClose(IsConnected() && m_session.Link().linked != 0)) {
        case CloseChoice::Send: SendRemainingEdits(); break; // asked again if the link ended first
        case CloseChoice::Save: {
            CProgramDlg dialog(m_controller, this, m_session.Folders(), this);
            PrepareFileDialog(dialog);
            // A cancelled or failed save keeps the window open.
            return dialog.SaveEditedProgram();
        }
        case CloseChoice::Discard: return true;
        case CloseChoice::Cancel: return false;
        }
    }
    return true;
}

CVexaView::CloseChoice CVexaView::AskBeforeClose(bool linked) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(APP_TITLE), U(kCloseQuestion.Pick()),
                    QMessageBox::NoButton, this);
    QPushButton* send = linked ? box.addButton(U(kCloseSend.Pick()), QMessageBox::AcceptRole) : nullptr;
    QPushButton* save = box.addButton(U(kCloseSave.Pick()), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(U(kCloseDiscard.Pick()), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(U(kCancel.Pick()), QMessageBox::RejectRole);
    // Enter keeps the edits: it sends them where a processor takes them, else saves them.
    box.setDefaultButton(send ? send : save);
    box.setEscapeButton(cancel);
    box.exec();
    if (send && box.clickedButton() == send) return CloseChoice::Send;
    if (box.clickedButton() == save) return CloseChoice::Save;
    if (box.clickedButton() == discard) return CloseChoice::Discard;
    return CloseChoice::Cancel;
}

void CVexaView::SendRemainingEdits() {
    auto linked = [this] { return IsConnected() && m_session.Link().linked != 0; };
    auto wait = [] {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    };
    // The send timer builds a frame of every changed group (a lost line ends the link), ...
    while (linked() && HasUnsavedEdits()) wait();
    // ... and the last of them leave the queue once answered.
    std::vector<const CSendData*> queued;
    for (int i = 0; i < m_controller.Link().QueueCount(); ++i) queued.push_back(&m_controller.Link().Queue().At(i));
    auto answered = [&] {
        for (int i = 0; i < m_controller.Link().QueueCount(); ++i)
            if (std::find(queued.begin(), queued.end(), &m_controller.Link().Queue().At(i)) != queued.end())
                return false;
        return true;
    };
    while (linked() && !answered()) wait();
}

void CVexaView::UpdateLinkButton() {
    m_pLink->SetOn(m_controller.IsConnected());
    const bool simulated = m_controller.IsSimulated();
    const QString label = U(ViewLayout::kSimulated.Pick());
    m_pSimulated->SetText(label);
    m_pSimulated->setVisible(simulated);
    m_pLineHealth->Refresh();
    UpdateTitle();
}

void CVexaView::UpdateTitle() {
    QString title = QString::fromUtf8(APP_TITLE);
    QString subject;
    if (m_controller.IsConnected()) {
        const QString port = m_controller.IsSimulated() ? U(ViewLayout::kSimulated.Pick())
                                                        : QString::fromStdString(m_session.Link().portName);
        subject = port + QStringLiteral(" · ID %1").arg(m_session.Link().deviceId);
    } else {
        subject = m_fileName;
    }
    if (!subject.isEmpty()) title += QStringLiteral(" - ") + subject;
    // Linked, edits reach the processor as they are made: only unlinked ones are marked.
    if (!m_controller.IsConnected() && HasUnsavedEdits()) title += QStringLiteral(" *");
    window()->setWindowTitle(title);
}

void CVexaView::AddRecentFiles(QMenu& menu) {
    menu.addSeparator();
    QMenu* recent = menu.addMenu(U(kRecentFiles.Pick()));
    const QStringList entries = CRecentFileList().Entries();
    for (int i = 0; i < entries.size(); ++i) {
        const QString path = entries.at(i);
        QString shown = QDir::toNativeSeparators(path);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        connect(recent->addAction(QStringLiteral("&%1 ").arg(i + 1) + shown), &QAction::triggered, this,
                [this, path] { OpenPresetFile(path); });
    }
    recent->setEnabled(!entries.isEmpty());
}

void CVexaView::OpenPresetFile(const QString& path) {
    Checkpoint();
    CProgramDlg dialog(m_controller, this, m_session.Folders(), this);
    PrepareFileDialog(dialog);
    dialog.LoadFile(path);
    Checkpoint();
}

void CVexaView::PostToSelf(QEvent* event) { QCoreApplication::postEvent(this, event); }

bool CVexaView::event(QEvent* event) {
    if (event->type() == kReceiveEvent) {
        m_controller.OnReceive();
        return true;
    }
    if (event->type() == kLinkMessageEvent) {
        const auto* message = static_cast<CLinkMessageEvent*>(event);
        m_controller.HandleLinkMessage(message->m_nMsg, message->m_nWParam, message->m_nLParam);
        return true;
    }
    return QWidget::event(event);
}

void CVexaView::RefreshAll() {
    for (int s = 0; s < MASTER_COUNT; ++s) ShowMasterVolume(s, MasterVolume(s));
    ShowMuteStates();
    if (const PanelPage& page = m_panels[Index(m_viewState.panel, PANEL_COUNT)]; page.load) page.load();
    m_pEffectList->RefreshEffectList();
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        m_pCurveSwitch[c]->SetOn(m_viewState.curveVisible[c] != 0 || c == SelectedChannel());
    m_pGraph->update();
}

void CVexaView::ShowTransferDisplay(int mode) { m_pTransferDisplay->ShowTransferDisplay(mode); }

void CVexaView::SetProgress(int range, int pos) {
    m_nProgressRange = std::max(0, range);
    m_nProgressPos = pos;
    m_pProgress->SetRange(0, m_nProgressRange);
    m_pProgress->SetPos(pos);
}

void CVexaView::AdvanceProgress() { m_pProgress->SetPos(++m_nProgressPos); }

void CVexaView::ShowTransferResult(int down) {
    if (m_bSendingEditor && down) {
        m_synced = m_sending;
        m_bProcessorHolds = true;
        m_bSendingEditor = false;
    }
    m_pResultPopup->ShowTransferResult(down);
}

void CVexaView::SetNameField(const std::string& text) { m_pNameField->setText(QString::fromStdString(text)); }

void CVexaView::EffectReceived() {
    ShowMasterVolume(MASTER_EFFECT, MasterVolume(MASTER_EFFECT));
    if (m_viewState.panel == PANEL_EFFECT)
        if (const PanelPage& page = m_panels[PANEL_EFFECT]; page.load) page.load();
    m_pEffectList->RefreshEffectList();
    // An effect recalled from the processor is not undone, and what came before it is gone.
    ResetHistory();
}

void CVexaView::LinkStateChanged(bool connected) {
    if (!connected) {
        // What was sent before the link ended is what the processor has; edits still waiting in
        // the queue are not. A link on which the processor never took or gave a program (a
        // port where nothing answered) leaves the editor's changes as unsent as they were.
        if (m_bProcessorHolds) m_synced.program = m_data.Image().Live();
        m_bProcessorHolds = false;
        m_bSendingEditor = false;
        m_bReadOverEdits = false;
    }
    UpdateLinkButton();
}
void CVexaView::StartSendTimer() { m_sendTimer.start(); }
void CVexaView::StopSendTimer() { m_sendTimer.stop(); }

// ---------------------------------------------------------------------------------------------
// Quick controls

int CVexaView::MasterCeiling(int section) const {
    switch (section) {
    case MASTER_MIC: return m_session.System().maxMicVolume;
    case MASTER_MUSIC: return m_session.System().maxMusicVolume;
    default: return m_session.System().maxEffectVolume;
    }
}

int CVexaView::MasterVolume(int section) {
    switch (section) {
    case MASTER_MIC: return m_data.Mic(0).GetVolume();
    case MASTER_MUSIC: return m_data.Music(0).GetVolume();
    default: return m_data.Effect().GetEffectVolume();
    }
}

void CVexaView::SetMasterVolume(int section, int value) {
    switch (section) {
    case MASTER_MIC: m_data.Mic(0).SetVolume(value); break;
    case MASTER_MUSIC: m_data.Music(0).SetVolume(value); break;
    case MASTER_EFFECT: m_data.Effect().SetEffectVolume(value); break;
    default: break;
    }
}

void CVexaView::ShowMasterVolume(int section, int value) {
    section = Index(section, MASTER_COUNT);
    // A stored value beyond the scale (foreign data) is shown at the scale's end.
    const ValueScale& scale = ViewLayout::MasterScale(section);
    value = std::clamp(value, scale.min, scale.max);
    m_pMasterFader[section]->SetInvertedPos(value);
    m_pMasterField[section]->SetPos(value);
}

void CVexaView::OnMasterFader(int section) {
    CBitmapSlider* fader = m_pMasterFader[section];
    int value = fader->GetInvertedPos();
    const int ceiling = MasterCeiling(section);
    if (value > ceiling) {
        value = ceiling;
        fader->SetInvertedPos(value);
    }
    SetMasterVolume(section, value);
    m_pMasterField[section]->SetPos(value);
}

void CVexaView::OnMasterField(int section) {
    CNumEdit* field = m_pMasterField[section];
    int value = field->GetPos();
    const int ceiling = MasterCeiling(section);
    if (value > ceiling) {
        value = ceiling;
        field->SetPos(value);
    }
    SetMasterVolume(section, value);
    m_pMasterFader[section]->SetInvertedPos(value);
}

void CVexaView::UpdateMeters() {
    for (int i = 0; i < OUTPUT_COUNT; ++i) m_pMeter[i]->SetLevel(m_session.Link().meterLevels[4 + i]);
}

// The output switch: 1 = sound on, 0 = muted.
void CVexaView::ToggleOutputMute(int output) {
    if (output < 0 || output >= OUTPUT_COUNT) return;
    CKTV_OutData& out = m_data.Output(output);
    const bool muted = out.GetSwitch() == 0;
    out.SetSwitch(muted ? 1 : 0);
    m_pMute[output]->SetOn(!muted);
}

void CVexaView::ShowMuteStates() {
    for (int i = 0; i < OUTPUT_COUNT; ++i) m_pMute[i]->SetOn(m_data.Output(i).GetSwitch() == 0);
}

void CVexaView::ToggleCurve(int channel) {
    if (channel < 0 || channel >= CHANNEL_COUNT || channel == SelectedChannel()) return;
    m_viewState.curveVisible[channel] = m_viewState.curveVisible[channel] ? 0 : 1;
    m_pCurveSwitch[channel]->SetOn(m_viewState.curveVisible[channel] != 0);
    m_pGraph->update();
}

void CVexaView::ClampVolumeToMaximum(ESystemItem item) {
    switch (m_controller.ApplyVolumeCeiling(item)) {
    case CLinkController::CeilingEffect::None: return;
    case CLinkController::CeilingEffect::SubwooferLowPass:
        if (m_viewState.panel == PANEL_OUTPUT && m_viewState.panelChannel == CKTV_OutData::SUBWOOFER)
            if (const PanelPage& page = m_panels[PANEL_OUTPUT]; page.load) page.load();
        m_pGraph->update();
        return;
    default:
        for (int s = 0; s < MASTER_COUNT; ++s) ShowMasterVolume(s, MasterVolume(s));
        return;
    }
}

void CVexaView::SetOutputLink(int group, int output) {
    if (m_controller.SetOutputLink(group, output)) {
        if (m_viewState.panel == PANEL_OUTPUT && m_viewState.panelChannel == output)
            if (const PanelPage& page = m_panels[PANEL_OUTPUT]; page.load) page.load();
        m_pGraph->update();
    }
    if (m_viewState.panel == PANEL_OUTPUT) ShowLinkedOutputs();
}

void CVexaView::ShowLinkedOutputs() {
    if (m_viewState.panel == PANEL_OUTPUT) HighlightLinkedOutputs(m_viewState.panelChannel, true);
    else HighlightLinkedOutputs(0, false);
}

void CVexaView::HighlightLinkedOutputs(int output, bool on) {
    output = Index(output, OUTPUT_COUNT);
    for (int j = 0; j < OUTPUT_COUNT; ++j) {
        CXPButton* button = m_pChannel[3 + j];
        if (on) {
            const auto& groups = m_data.OutputLinkGroup();
            if (j != output)
                button->SetSelected(groups[static_cast<std::size_t>(j)] == groups[static_cast<std::size_t>(output)]);
        } else {
            button->SetSelected(m_viewState.panel == PANEL_OUTPUT && j == m_viewState.panelChannel);
        }
    }
}

void CVexaView::ResetOutputLinks() {
    for (int j = 0; j < OUTPUT_COUNT; ++j) m_pChannel[3 + j]->SetOn(false);
    HighlightLinkedOutputs(0, false);
}

// ---------------------------------------------------------------------------------------------
// Keyboard, mouse, painting

bool CVexaView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool release = type == QEvent::MouseButtonRelease || type == QEvent::Wheel ||
                         (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat());
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && !release) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget))) return false;
    if (release) {
        // The end of a drag, a key step or a wheel notch: the step closes once the control has
        // handled it and its delayed notifications have arrived, or at the next press.
        m_history.CheckpointSoon();
        return false;
    }
    // Whatever changed before this press or key (a field committed by losing the focus) is a
    // step of its own.
    Checkpoint();
    if (type == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        const bool undo = keyEvent->matches(QKeySequence::Undo);
        const bool redo = keyEvent->matches(QKeySequence::Redo) ||
                          (key == Qt::Key_Y && keyEvent->modifiers() == Qt::ControlModifier) ||
                          (key == Qt::Key_Z && keyEvent->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier));
        if (undo || redo) {
            // A value being typed commits first, so it is a step that can be undone too.
            if (QApplication::focusWidget() != this) setFocus(Qt::OtherFocusReason);
            if (undo) Undo();
            else Redo();
            return true;
        }
        // No dialog navigation: Tab moves nowhere, Enter and Esc press no button; Enter and Esc
        // take the focus away, which commits a value being typed.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            QWidget* typedInto = QApplication::focusWidget();
            setFocus(Qt::OtherFocusReason);
            // Enter in a field commits it and hands the field back, caret at the start, so the
            // next digit typed lands in the same field.
            auto* field = qobject_cast<QLineEdit*>(typedInto);
            if (key != Qt::Key_Escape && field && isAncestorOf(field) && !field->isReadOnly()) {
                field->setFocus(Qt::OtherFocusReason);
                field->setCursorPosition(0);
            }
            return true;
        }
        return false;
    }
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    // By the time a press reaches this filter the window system has already moved the focus to
    // the clicked control (or to the nearest parent that takes a click), and the field that lost
    // it has committed. Only a press that moved the focus nowhere takes it to the view, so that a
    // field being edited still commits; taking it from a control that was just clicked would
    // leave the keys typed next with nobody.
    QWidget* focus = QApplication::focusWidget();
    const bool clickedHasFocus =
        focus && (focus == widget || widget->isAncestorOf(focus) || focus->isAncestorOf(widget));
    if (!clickedHasFocus) setFocus(Qt::MouseFocusReason);
    return false;
}

void CVexaView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient back(0, 0, 0, height());
    back.setColorAt(0.0, SkinColour::kPanel.lighter(108));
    back.setColorAt(1.0, SkinColour::kPanel);
    painter.fillRect(rect(), back);

    // Etched frames around the groups of quick controls.
    painter.setRenderHint(QPainter::Antialiasing, true);
    auto frame = [&painter](const QRect& r) {
        const QRectF outer = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SkinColour::kPanel.darker(135), 1.0));
        painter.drawRoundedRect(outer, 4, 4);
        painter.setPen(QPen(SkinColour::kPanel.lighter(125), 1.0));
        painter.drawRoundedRect(outer.translated(1, 1), 4, 4);
    };
    for (int i = 0; i < 3; ++i) frame(ViewLayout::QuickFrameRect(i));
}
