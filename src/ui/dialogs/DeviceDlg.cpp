#include "ui/dialogs/DeviceDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>

#include "core/link/IdSearch.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/model/Notifier.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/SxGroupBox.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DialogText.h"

namespace {
const BiText kChangeId{"改变当前设备ID", "Change Current Device ID"};
const BiText kReconnect{"连接设备", "Re_Connect To Device"};
const BiText kUpdated{"更新成功!", "Update Success!"};

int NumberOf(const QComboBox* list) {
    bool ok = false;
    const int n = list->currentText().toInt(&ok);
    return ok ? n : 0;
}
} // namespace

CDeviceDlg::CDeviceDlg(const LinkState& link, QWidget* parent) : QWidget(parent), m_link(link) {
    SetPanelBackground(this);
    resize(DluRect(0, 0, 347, 72).size());

    m_pGroup = new CSxGroupBox(this);
    m_pGroup->setGeometry(DluRect(8, 11, 317, 51));
    m_pNewIdRadio = new CButtonRadio(this);
    m_pNewIdRadio->setGeometry(DluRect(11, 25, 121, 12));
    m_pNewIds = new QComboBox(this);
    m_pNewIds->setGeometry(DluRect(132, 23, 34, 14));
    m_pReconnectRadio = new CButtonRadio(this);
    m_pReconnectRadio->setGeometry(DluRect(169, 25, 109, 12));
    m_pFoundIds = new QComboBox(this);
    m_pFoundIds->setGeometry(DluRect(279, 23, 40, 14));
    m_pOk = new CXPButton(this);
    m_pOk->setGeometry(DluRect(145, 43, 50, 14));
    for (QComboBox* list : {m_pNewIds, m_pFoundIds}) {
        list->setFont(g_fontEdit);
        list->setMaxVisibleItems(12);
    }

    auto* radios = new QButtonGroup(this);
    radios->addButton(m_pNewIdRadio, MODE_NEW_ID);
    radios->addButton(m_pReconnectRadio, MODE_RECONNECT);
    connect(radios, &QButtonGroup::idClicked, this, [this](int mode) { SetMode(mode); });
    connect(m_pOk, &QAbstractButton::clicked, this, &CDeviceDlg::OnOk);

    Reload();
    ApplyLanguage();
}

void CDeviceDlg::Reload() {
    m_pNewIds->clear();
    for (int id = 1; id <= DEVICE_ID_COUNT; ++id) m_pNewIds->addItem(QString::asprintf("%d", id));
    // Offer a different ID than the current one.
    m_pNewIds->setCurrentIndex(m_link.deviceId == 1 ? 1 : 0);

    m_pFoundIds->clear();
    for (int id : m_link.FoundIds()) m_pFoundIds->addItem(QString::asprintf("%d", id));
    m_pFoundIds->setCurrentIndex(m_pFoundIds->count() > 0 ? 0 : -1);
    SetMode(m_nMode);
}

void CDeviceDlg::ApplyLanguage() {
    m_pGroup->SetText(QString::fromUtf8(DialogText::Link.Pick()));
    m_pNewIdRadio->setText(QString::fromUtf8(kChangeId.Pick()));
    m_pReconnectRadio->setText(QString::fromUtf8(kReconnect.Pick()));
    m_pOk->SetLettering(QString::fromUtf8(DialogText::Ok.zh), QString::fromUtf8(DialogText::Ok.en));
}

void CDeviceDlg::SetMode(int mode) {
    m_nMode = mode == MODE_RECONNECT ? MODE_RECONNECT : MODE_NEW_ID;
    m_pNewIdRadio->setChecked(m_nMode == MODE_NEW_ID);
    m_pReconnectRadio->setChecked(m_nMode == MODE_RECONNECT);
    UpdateEnabled();
}

void CDeviceDlg::UpdateEnabled() {
    m_pNewIds->setEnabled(m_nMode == MODE_NEW_ID);
    m_pFoundIds->setEnabled(m_nMode == MODE_RECONNECT);
}

int CDeviceDlg::NewId() const { return NumberOf(m_pNewIds); }
int CDeviceDlg::FoundId() const { return NumberOf(m_pFoundIds); }

void CDeviceDlg::OnOk() {
    auto apply = [this](int mode, int id) {
        if (m_apply) m_apply(mode, id);
    };
    if (m_nMode == MODE_RECONNECT) {
        apply(MODE_RECONNECT, FoundId());
        emit closeRequested();
        // The page may sit in its settings dialog; the main window itself is never closed here.
        if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && static_cast<QWidget*>(dialog) != this)
            QMetaObject::invokeMethod(dialog, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    apply(MODE_NEW_ID, NewId());
    ShowMessage(kUpdated);
}
