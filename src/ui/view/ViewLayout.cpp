#include "ui/view/ViewLayout.h"

#include <QLineEdit>
#include <QMenu>

#include "core/channels/KTV_Data.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/EnTabCtrl.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/GradientProgressCtrl.h"
#include "ui/controls/LevelMeter.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/dialogs/DataViewDlg.h"
#include "ui/dialogs/DisplayDlg.h"
#include "ui/graph/FStatic.h"
#include "ui/panels/EffectDlg.h"
#include "ui/panels/MICDlg.h"
#include "ui/panels/MusicDlg.h"
#include "ui/panels/OutputDlg.h"
#include "ui/session/EditorSession.h"
#include "ui/view/EffectQuickList.h"
#include "ui/view/LineHealthLabel.h"
#include "ui/view/VexaView.h"

namespace ViewLayout {

QSize ViewSize() { return DluRect(0, 0, 626, 385).size(); }

const BiText kChannelNames[CHANNEL_COUNT] = {{"话筒", "MIC"},  {"音乐", "MUSIC"}, {"效果", "EFFECT"},
                                             {"左", "L"},      {"右", "R"},       {"左环绕", "SL"},
                                             {"右环绕", "SR"}, {"中置", "CEN"},   {"超低音", "SW"}};

QRect QuickFrameRect(int i) {
    switch (i) {
    case 0: return DluRect(14, 157, 174, 75);
    case 1: return DluRect(197, 151, 280, 92);
    default: return DluRect(480, 151, 140, 92);
    }
}

const MasterLayout kMaster[kMasterCount] = {
    // The typing limit never cuts what the field shows itself ("-80.0dB" is 7 characters).
    {491, 487, 485, Scale::MasterVolume, 6, 1358, 1448},
    {537, 533, 531, Scale::MasterVolume, 8, 1360, 1336},
    {581, 577, 575, Scale::MasterEffect, 8, 1359, 1449},
};
const BiText kSectionNames[kMasterCount] = {{"话筒", "MIC"}, {"音乐", "MUSIC"}, {"效果", "EFFECT"}};

const BiText kSimulated{"模拟设备", "Simulator"};

} // namespace ViewLayout

using namespace ViewLayout;

namespace {

static_assert(kMasterCount == CVexaView::MASTER_COUNT);

struct Place {
    int x, y;
};
const Place kChannelPlaces[CHANNEL_COUNT] = {{20, 213}, {79, 213}, {138, 213}, {20, 164}, {79, 164},
                                             {20, 189}, {79, 189}, {138, 164}, {138, 189}};
const int kMeterX[OUTPUT_COUNT] = {204, 250, 297, 343, 390, 436};

// A label under a meter or a master fader: from the control above it (mutes and fields end at
// 234 dialog units) down to just above the group frame's bottom line, so its text never sits on
// that line.
QRect LabelUnderControl(int x, int w, const QRect& frame) {
    const QRect columns = DluRect(x, 234, w, 1);
    return QRect(columns.left(), columns.top(), columns.width(), frame.bottom() - 2 - columns.top());
}

// The curve switch of each master section by channel.
constexpr int kSectionChannel[kMasterCount] = {0, 1, 2};

const BiText kLanguage{"English", "中文"};
const BiText kDevice{"设备设置", "Device"};
const BiText kReport{"参数报表", "Report"};
const BiText kProgram{"程序", "Program"};
const BiText kLinkIdle{"联机", "Link"};
const BiText kLinkOn{"断开联机", "Disconnect"};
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
    // The file confirmations take the same place for their few seconds.
    m_pLineHealth = new CLineHealthLabel(
        m_controller.Link(), [this] { return m_controller.IsConnected() && StatusText().isEmpty(); }, this);
    m_pLineHealth->setGeometry(DluRect(282, 9, 130, 14));
    // Up to the simulator's mark while it shows, else up to the progress bar.
    m_pLineHealth->SetRightLimit([this] {
        if (!m_pProgress) return QWIDGETSIZE_MAX;
        const QWidget* next = m_pSimulated->isVisibleTo(this) ? static_cast<QWidget*>(m_pSimulated) : m_pProgress;
        return next->x() - 4;
    });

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
