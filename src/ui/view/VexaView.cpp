#include "view/VexaView.h"

#include "session/EditorSession.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "channels/KTV_Data.h"
#include "controls/BitmapSlider.h"
#include "controls/EnTabCtrl.h"
#include "controls/FontStatic.h"
#include "controls/GradientProgressCtrl.h"
#include "controls/LevelMeter.h"
#include "controls/NumEdit.h"
#include "controls/SharedStyle.h"
#include "controls/XPButton.h"
#include "dialogs/ConnectDlg.h"
#include "dialogs/CurDeviceDlg.h"
#include "dialogs/DataTranDlg.h"
#include "dialogs/DataViewDlg.h"
#include "dialogs/DialogText.h"
#include "dialogs/DisplayDlg.h"
#include "dialogs/ProgramDlg.h"
#include "dialogs/RecentFileList.h"
#include "graph/FStatic.h"
#include "link/FrameBuilder.h"
#include "model/DataDefine.h"
#include "model/Language.h"
#include "panels/EffectDlg.h"
#include "panels/MICDlg.h"
#include "panels/MusicDlg.h"
#include "panels/OutputDlg.h"
#include "serial/QtLinkPort.h"
#include "view/EffectQuickList.h"
#include "view/QtTranslations.h"
#include "view/TuningActions.h"

CVexaView* g_pMainView = nullptr;

namespace {

// A step closes this long after the last release or wheel notch: a fader's or the graph's last
// change notification arrives within it, and a wheel burst stays one step.
constexpr int kCheckpointDelayMs = 250;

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

// Channel buttons 6700..6708: MIC, MUSIC, EFFECT, then the outputs L, R, SL, SR, CEN, SW.
const BiText kChannelNames[CHANNEL_COUNT] = {{"话筒", "MIC"},  {"音乐", "MUSIC"}, {"效果", "EFFECT"},
                                             {"左", "L"},      {"右", "R"},       {"左环绕", "SL"},
                                             {"右环绕", "SR"}, {"中置", "CEN"},   {"超低音", "SW"}};
struct Place {
    int x, y;
};
const Place kChannelPlaces[CHANNEL_COUNT] = {{20, 213}, {79, 213}, {138, 213}, {20, 164}, {79, 164},
                                             {20, 189}, {79, 189}, {138, 164}, {138, 189}};
const int kMeterX[OUTPUT_COUNT] = {204, 250, 297, 343, 390, 436};

// The etched group frames: channel buttons, meters with mutes, master volumes.
QRect QuickFrameRect(int i) {
    switch (i) {
    case 0: return DluRect(14, 157, 174, 75);
    case 1: return DluRect(197, 151, 280, 92);
    default: return DluRect(480, 151, 140, 92);
    }
}

// A label under a meter or a master fader: from the control above it (mutes and fields end at
// 234 dialog units) down to just above the group frame's bottom line, so its text never sits on
// that line.
QRect LabelUnderControl(int x, int w, const QRect& frame) {
    const QRect columns = DluRect(x, 234, w, 1);
    return QRect(columns.left(), columns.top(), columns.width(), frame.bottom() - 2 - columns.top());
}

// Master sections: fader, field and curve switch places, fader range, field format.
struct MasterLayout {
    int faderX, fieldX, switchX;
    ValueScale scale;
    int maxChars;
    int faderId, fieldId;
};
const MasterLayout kMaster[CVexaView::MASTER_COUNT] = {
    // The typing limit never cuts what the field shows itself ("-80.0dB" is 7 characters).
    {491, 487, 485, Scale::MasterVolume, 6, 1358, 1448},
    {537, 533, 531, Scale::MasterVolume, 8, 1360, 1336},
    {581, 577, 575, Scale::MasterEffect, 8, 1359, 1449},
};
const BiText kSectionNames[CVexaView::MASTER_COUNT] = {{"话筒", "MIC"}, {"音乐", "MUSIC"}, {"效果", "EFFECT"}};
// The curve switch of each master section by channel.
constexpr int kSectionChannel[CVexaView::MASTER_COUNT] = {0, 1, 2};

const BiText kLanguage{"English", "中文"};
const BiText kDevice{"设备设置", "Device"};
const BiText kReport{"参数报表", "Report"};
const BiText kProgram{"程序", "Program"};
const BiText kLinkIdle{"联机", "Link"};
const BiText kLinkOn{"断开联机", "Disconnect"};
// Shown beside the link button and in the title while the built-in simulator is linked, so
// nobody takes it for a real processor.
const BiText kSimulated{"模拟设备", "Simulator"};
const BiText kMute{"静", "M"};

constexpr int kNameFieldHeight = 18;
constexpr int kNameFieldWeight = 500;
constexpr QColor kLinkMark(96, 200, 255);

QString U(const char* s) { return QString::fromUtf8(s); }

CXPButton* MakeButton(QWidget* parent, const BiText& text, const QRect& place) {
    auto* button = new CXPButton(U(text.zh), U(text.en), parent);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

} // namespace

// One undoable step: the parameters before and after it. The change has happened when the step
// is pushed, so its first redo does nothing.
class CEditStep : public QUndoCommand {
public:
    CEditStep(CVexaView* view, const ParameterSnapshot& before, const ParameterSnapshot& after, ChangeText text)
        : m_pView(view), m_before(before), m_after(after), m_text(std::move(text)) {
        setText(QString::fromStdString(m_text.en));
    }
    void undo() override { m_pView->ApplySnapshot(m_before); }
    void redo() override {
        if (m_bDone) m_pView->ApplySnapshot(m_after);
        m_bDone = true;
    }
    const ChangeText& Text() const { return m_text; }

private:
    CVexaView* m_pView;
    ParameterSnapshot m_before;
    ParameterSnapshot m_after;
    ChangeText m_text;
    bool m_bDone = false;
};

CVexaView::CVexaView(EditorSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_data(session.Data()), m_viewState(session.View()),
      m_controller(session.Data(), session.View(), this) {
    g_pMainView = this;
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

    m_checkpointTimer.setSingleShot(true);
    m_checkpointTimer.setInterval(kCheckpointDelayMs);
    connect(&m_checkpointTimer, &QTimer::timeout, this, [this] { Checkpoint(); });
    ResetHistory();
    m_pTuning = new CTuningActions(*this);

    qApp->installEventFilter(this);
}

CVexaView::~CVexaView() {
    CNumEdit::DropTypedText(this);
    qApp->removeEventFilter(this);
    m_sendTimer.stop();
    m_controller.SetReadyReadHandler({});
    m_controller.SetMessagePoster({});
    m_controller.SetView(nullptr);
    if (g_pMainView == this) g_pMainView = nullptr;
}

QRect CVexaView::QuickControlFrame(int i) const { return QuickFrameRect(i); }

QSize CVexaView::sizeHint() const { return DluRect(0, 0, 626, 385).size(); }

void CVexaView::OpenDeviceSettings() {
    g_pMainView = this;
    SystemHooks hooks;
    hooks.sendSystemItem = [this](ESystemItem item, int n) { m_controller.SendSystemItem(item, n); };
    hooks.clampVolumeToMaximum = [this](ESystemItem item) { ClampVolumeToMaximum(item); };
    hooks.setOutputLink = [this](int group, int output) { SetOutputLink(group, output); };
    hooks.applyDeviceChoice = [this](int mode, int id) { ApplyDeviceChoice(mode, id); };
    CCurDeviceDlg dialog(m_data, std::move(hooks), window());
    dialog.exec();
    Checkpoint();
}

void CVexaView::OpenProgramDialog() {
    CProgramDlg dialog(m_controller, this, this);
    connect(&dialog, &CProgramDlg::presetFileUsed, this, [](const QString& path) { CRecentFileList().Add(path); });
    connect(&dialog, &CProgramDlg::presetFileDone, this, [this](const QString& path, bool saved) {
        const QString name = QFileInfo(path).fileName();
        if (saved) ShowStatus(QStringLiteral("已保存：") + name, QStringLiteral("Saved ") + name);
        else ShowStatus(QStringLiteral("已读入：") + name, QStringLiteral("Loaded ") + name);
    });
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
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

void CVexaView::Checkpoint() {
    m_checkpointTimer.stop();
    if (m_bRestoring) return;
    const ParameterSnapshot now = TakeSnapshot(m_data);
    const SnapshotDiff diff = DiffSnapshots(m_committed, now);
    if (diff.Empty()) return;
    ChangeText text = DescribeChange(m_data, diff);
    m_undo.push(new CEditStep(this, m_committed, now, std::move(text)));
    m_committed = now;
    emit programEdited();
}

void CVexaView::ResetHistory() {
    m_checkpointTimer.stop();
    m_undo.clear();
    m_committed = TakeSnapshot(m_data);
    emit programEdited();
}

void CVexaView::Undo() {
    Checkpoint();
    m_undo.undo();
}

void CVexaView::Redo() {
    Checkpoint();
    m_undo.redo();
}

QString CVexaView::StepText(int index, const char* zh, const char* en) const {
    if (index < 0 || index >= m_undo.count()) return {};
    const auto* step = static_cast<const CEditStep*>(m_undo.command(index));
    return U(Tr(zh, en)) + QLatin1Char(' ') + QString::fromStdString(step->Text().Pick());
}

QMenu* CVexaView::BuildGraphMenu(QWidget* parent) {
    Checkpoint();
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* undo = menu->addAction(m_undo.canUndo() ? UndoText() : U(Tr("撤销", "Undo")), this, &CVexaView::Undo);
    undo->setShortcut(QKeySequence::Undo);
    undo->setEnabled(m_undo.canUndo());
    QAction* redo = menu->addAction(m_undo.canRedo() ? RedoText() : U(Tr("重做", "Redo")), this, &CVexaView::Redo);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redo->setEnabled(m_undo.canRedo());
    for (const auto& extend : m_graphMenuExtensions) extend(*menu);
    return menu;
}

QString CVexaView::UndoText() const { return StepText(m_undo.index() - 1, "撤销", "Undo"); }
QString CVexaView::RedoText() const { return StepText(m_undo.index(), "重做", "Redo"); }

void CVexaView::ApplySnapshot(const ParameterSnapshot& snapshot) {
    m_bRestoring = true;
    RestoreSnapshot(m_data, snapshot);
    m_committed = snapshot;
    RefreshAll();
    ShowLinkedOutputs();
    m_bRestoring = false;
    emit programEdited();
}

void CVexaView::BuildControls() {
    m_pLanguage = MakeButton(this, kLanguage, DluRect(20, 5, 45, 20));
    m_pDevice = MakeButton(this, kDevice, DluRect(91, 5, 45, 20));
    m_pReport = MakeButton(this, kReport, DluRect(162, 5, 45, 20));
    m_pProgram = MakeButton(this, kProgram, DluRect(233, 5, 45, 20));
    m_pLink = MakeButton(this, kLinkIdle, DluRect(570, 5, 56, 20));
    m_pLink->SetOnLettering(U(kLinkOn.zh), U(kLinkOn.en));
    m_pLink->SetOnAccent(SkinColour::kLampGreen);
    connect(m_pReport, &QAbstractButton::clicked, this, [this] {
        CDataViewDlg dialog(m_data, this);
        dialog.DoModal();
    });
    connect(m_pDevice, &QAbstractButton::clicked, this, &CVexaView::OpenDeviceSettings);
    connect(m_pProgram, &QAbstractButton::clicked, this, &CVexaView::OpenProgramDialog);
    connect(m_pLanguage, &QAbstractButton::clicked, this, &CVexaView::ToggleLanguage);
    connect(m_pLink, &QAbstractButton::clicked, this, &CVexaView::OnLinkButton);

    m_pSimulated = new CFontStatic(this);
    m_pSimulated->setGeometry(DluRect(420, 9, 58, 14));
    m_pSimulated->SetLabel(QString(), 14, SkinColour::kLampAmber.darker(160), CFontStatic::STYLE_CENTRE);
    m_pSimulated->hide();

    // The confirmations of file actions, in the free part of the top strip.
    m_pStatus = new CFontStatic(this);
    m_pStatus->setGeometry(DluRect(282, 9, 136, 14));
    m_pStatus->SetLabel(QString(), 13, Qt::black, CFontStatic::STYLE_LEFT);
    m_pStatus->SetWeight(400);
    m_pStatus->hide();
    m_statusTimer.setSingleShot(true);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] {
        m_statusZh.clear();
        m_statusEn.clear();
        RepaintStatus();
    });

    m_pProgress = new CGradientProgressCtrl(this);
    m_pProgress->setGeometry(DluRect(482, 9, 83, 14));
    m_pProgress->SetRange(0, 0);

    m_pGraph = new CFStatic(this);
    m_pGraph->setGeometry(DluRect(20, 33, 589, 116));
    m_pGraph->SetViewState(&m_viewState);
    m_pGraph->Attach(&m_data);
    connect(m_pGraph, &CFStatic::bandChanged, this, &CVexaView::OnGraphChanged);
    // The window's layout is fixed: what goes beyond it is reached from the graph's menu.
    m_pGraph->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pGraph, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { BuildGraphMenu(this)->popup(m_pGraph->mapToGlobal(at)); });

    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        m_pChannel[c] = MakeButton(this, kChannelNames[c], DluRect(kChannelPlaces[c].x, kChannelPlaces[c].y, 43, 14));
        m_pChannel[c]->SetOnAccent(kLinkMark);
        connect(m_pChannel[c], &QAbstractButton::clicked, this, [this, c] {
            if (c != SelectedChannel()) SelectChannel(c);
        });
    }

    for (int i = 0; i < OUTPUT_COUNT; ++i) {
        const int x = kMeterX[i];
        m_pMeter[i] = new CLevelMeter(this);
        m_pMeter[i]->setGeometry(DluRect(x, 169, 34, 50));
        m_pMeter[i]->SetupGeometry();
        m_pMute[i] = MakeButton(this, kMute, DluRect(x + 9, 223, 16, 11));
        m_pMute[i]->setFont(MakeSansFont(10, 400));
        connect(m_pMute[i], &QAbstractButton::clicked, this, [this, i] { ToggleOutputMute(i); });
        m_pCurveSwitch[3 + i] = MakeButton(this, {"", ""}, DluRect(x + 9, 154, 16, 11));
        m_pMeterLabel[i] = new CFontStatic(this);
        m_pMeterLabel[i]->setGeometry(LabelUnderControl(x - 4, 42, QuickFrameRect(1)));
        m_pMeterLabel[i]->SetLabel(QString(), 12, Qt::black, CFontStatic::STYLE_CENTRE);
        m_pMeterLabel[i]->SetWeight(400);
    }

    for (int s = 0; s < MASTER_COUNT; ++s) {
        const MasterLayout& layout = kMaster[s];
        auto* fader = new CBitmapSlider(this, layout.faderId);
        fader->setGeometry(DluRect(layout.faderX, 169, 27, 55));
        fader->SetVertical(true);
        fader->SetRange(layout.scale.min, layout.scale.max);
        fader->SetMargin(10, 2, 2, 2);
        fader->SetInvertedPos(0);
        connect(fader, &CBitmapSlider::faderMoving, this, [this, s] { OnMasterFader(s); });
        connect(fader, &CBitmapSlider::faderMoved, this, [this, s] { OnMasterFader(s); });
        m_pMasterFader[s] = fader;

        auto* field = new CNumEdit(this, layout.fieldId);
        field->setGeometry(DluRect(layout.fieldX, 225, 33, 9));
        field->SetScale(layout.scale);
        field->SetLimitText(layout.maxChars);
        // The field is only 9 dialog units high: a smaller face than the panels' edits.
        field->setFont(MakeSansFont(12, 400));
        field->setAlignment(Qt::AlignCenter);
        field->setTextMargins(0, 0, 0, 0);
        // Without the frame the whole height holds the line of text.
        field->setFrame(false);
        connect(field, &CNumEdit::clicked, this, [this, s] { OnMasterField(s); });
        m_pMasterField[s] = field;

        m_pCurveSwitch[kSectionChannel[s]] = MakeButton(this, {"", ""}, DluRect(layout.switchX, 154, 16, 11));
        m_pSectionLabel[s] = new CFontStatic(this);
        m_pSectionLabel[s]->setGeometry(LabelUnderControl(layout.fieldX - 4, 41, QuickFrameRect(2)));
        m_pSectionLabel[s]->SetLabel(QString(), 12, Qt::black, CFontStatic::STYLE_CENTRE);
        m_pSectionLabel[s]->SetWeight(400);
    }
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        m_pCurveSwitch[c]->SetOnAccent(SkinColour::kLampGreen);
        connect(m_pCurveSwitch[c], &QAbstractButton::clicked, this, [this, c] { ToggleCurve(c); });
    }

    CEnTabCtrl::EnableCustomLook(true, 0x1F);
    m_pPanelHost = new CEnTabCtrl(this);
    m_pPanelHost->setGeometry(DluRect(17, 243, 458, 142));
    m_pPanelHost->SetBackgroundColor(SkinColour::kPanelHost);
    m_pPanelHost->SetDrawMode(2);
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

    m_pNameField = new QLineEdit(this);
    m_pNameField->setGeometry(DluRect(300, 8, 170, 14));
    m_pNameField->setReadOnly(true);
    m_pNameField->setFont(MakeSansFont(kNameFieldHeight, kNameFieldWeight));
    // Created without the visible style: it takes the names but is not shown.
    m_pNameField->hide();

    m_pTransferDisplay = new CDataTranDlg(this, m_session.Link(), &m_controller);
    m_pResultPopup = new CDisplayDlg(this, m_session.Link());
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
    ApplyLanguage();
    update();
}

void CVexaView::ApplyLanguage() {
    // Qt's own dialogs and buttons speak the same language; without its catalogue they stay
    // English, which is all that is lost.
    ApplyQtLanguage(g_bChinese != 0);
    for (CXPButton* button : findChildren<CXPButton*>()) button->ApplyLanguage();
    for (int i = 0; i < OUTPUT_COUNT; ++i)
        m_pMeterLabel[i]->SetText(U(Tr(kChannelNames[3 + i].zh, kChannelNames[3 + i].en)));
    for (int s = 0; s < MASTER_COUNT; ++s) m_pSectionLabel[s]->SetText(U(Tr(kSectionNames[s].zh, kSectionNames[s].en)));
    // The fields' "OFF" texts follow the language too.
    for (CNumEdit* field : m_pMasterField) field->Redisplay();
    m_pEffectList->ApplyLanguage();
    for (PanelPage& page : m_panels)
        if (page.applyLanguage) page.applyLanguage();
    if (m_pTransferDisplay->isVisible()) m_pTransferDisplay->ShowTransferDisplay(-1);
    RepaintStatus();
    UpdateLinkButton();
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
    if (!ok) return;
    // A port that cannot be opened has been reported by the link.
    m_controller.ConnectSequence();
}

void CVexaView::UpdateLinkButton() {
    m_pLink->SetOn(m_controller.IsConnected());
    const bool simulated = m_controller.IsSimulated();
    const QString label = U(kSimulated.Pick());
    m_pSimulated->SetText(label);
    m_pSimulated->setVisible(simulated);
    window()->setWindowTitle(simulated ? QString::fromUtf8(APP_TITLE) + QStringLiteral(" - ") + label
                                       : QString::fromUtf8(APP_TITLE));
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

void CVexaView::ShowTransferResult(int down) { m_pResultPopup->ShowTransferResult(down); }

void CVexaView::SetNameField(const std::string& text) { m_pNameField->setText(QString::fromStdString(text)); }

void CVexaView::EffectReceived() {
    ShowMasterVolume(MASTER_EFFECT, MasterVolume(MASTER_EFFECT));
    if (m_viewState.panel == PANEL_EFFECT)
        if (const PanelPage& page = m_panels[PANEL_EFFECT]; page.load) page.load();
    m_pEffectList->RefreshEffectList();
    // An effect recalled from the processor is not undone, and what came before it is gone.
    ResetHistory();
}

void CVexaView::LinkStateChanged(bool) { UpdateLinkButton(); }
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
    value = std::clamp(value, kMaster[section].scale.min, kMaster[section].scale.max);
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
        m_checkpointTimer.start();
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
    for (int i = 0; i < 3; ++i) frame(QuickFrameRect(i));
}
