#include "ui/dialogs/CurDeviceDlg.h"

#include <QKeyEvent>

#include "core/channels/KTV_Data.h"
#include "ui/controls/DialogKeys.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/CurLinkDlg.h"
#include "ui/dialogs/CurSYSDlg.h"
#include "ui/dialogs/DeviceDlg.h"
#include "ui/dialogs/TabDlg.h"
#include "ui/panels/SystemDlg.h"
#include "ui/panels/SystemText.h"

namespace {
constexpr BiText kPageFaces[CCurDeviceDlg::PAGE_COUNT] = {
    {"输入/音量", "Input/Volume"}, {"模式", "Mode"}, {"系统", "System"}, {"设备", "Device"}};
} // namespace

CCurDeviceDlg::CCurDeviceDlg(CKTV_Data& model, SystemHooks hooks, QWidget* parent)
    : QDialog(parent), m_data(model), m_hooks(std::move(hooks)) {
    SetPanelBackground(this);
    // Room for the largest page, the system panel.
    setFixedSize(DluRect(0, 0, 410, 218).size());

    for (int page = 0; page < PAGE_COUNT; ++page) {
        m_pButton[page] = new CXPButton(this);
        m_pButton[page]->setGeometry(DluRect(4 + page * 74, 4, 70, 16));
        m_pButton[page]->SetOnAccent(SkinColour::kLampAmber);
        connect(m_pButton[page], &QAbstractButton::clicked, this, [this, page] { ShowPage(page); });
    }

    m_pHost = new CTabDlg(this);
    m_pHost->setGeometry(DluRect(4, 24, 402, 190));
    m_pSystem = new CSystemDlg;
    m_pLink = new CCurLinkDlg(m_data);
    m_pInfo = new CCurSYSDlg;
    m_pDevice = new CDeviceDlg(m_data.Link());
    for (QWidget* page : {static_cast<QWidget*>(m_pSystem), static_cast<QWidget*>(m_pLink),
                          static_cast<QWidget*>(m_pInfo), static_cast<QWidget*>(m_pDevice)})
        m_pHost->AddPage(page);
    m_pSystem->SetHooks(m_hooks);
    m_pLink->SetHooks(m_hooks);
    m_pInfo->SetHooks(m_hooks);
    if (m_hooks.applyDeviceChoice) m_pDevice->SetApplyHandler(m_hooks.applyDeviceChoice);

    ApplyLanguage();
    ShowPage(PAGE_SYSTEM);
}

QWidget* CCurDeviceDlg::PageWidget(int page) const { return m_pHost->Page(page); }

void CCurDeviceDlg::ShowPage(int page) {
    page = Clamp(page);
    if (QWidget* visible = PageWidget(m_nPage)) visible->hide();
    if (m_pVisibleButton) m_pVisibleButton->SetOn(false);
    m_nPage = page;
    m_pVisibleButton = m_pButton[page];
    m_pVisibleButton->SetOn(true);
    switch (page) {
    case PAGE_SYSTEM:
        m_pSystem->SetObjects(&m_data, &m_data.Output(CKTV_OutData::SUBWOOFER), &m_data.Mic(CMIC_InData::CHANNEL));
        m_pSystem->LoadValues();
        break;
    case PAGE_LINK: m_pLink->LoadValues(); break;
    case PAGE_INFO:
        m_pInfo->SetData(&m_data);
        m_pInfo->LoadValues();
        break;
    default: break; // the device page keeps what it listed when it was made
    }
    PageWidget(page)->show();
}

void CCurDeviceDlg::ApplyLanguage() {
    setWindowTitle(SystemText::Text(SystemText::kSystem));
    for (int page = 0; page < PAGE_COUNT; ++page)
        m_pButton[page]->SetLettering(QString::fromUtf8(kPageFaces[page].zh), QString::fromUtf8(kPageFaces[page].en));
    m_pSystem->ApplyLanguage();
    m_pLink->ApplyLanguage();
    m_pInfo->ApplyLanguage();
    m_pDevice->ApplyLanguage();
}

void CCurDeviceDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeEnterAndEscape(this, event)) QDialog::keyPressEvent(event);
}
