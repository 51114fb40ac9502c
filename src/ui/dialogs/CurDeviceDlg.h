// The device settings dialog: a row of page buttons over a framed page area with the system
// panel, the output link page, the system information page and the device page. Every page is
// reloaded from the model each time it is shown.
#pragma once

#include <QDialog>

#include <array>

#include "ui/panels/SystemHooks.h"

class CCurLinkDlg;
class CCurSYSDlg;
class CDeviceDlg;
class CKTV_Data;
class CSystemDlg;
class CTabDlg;
class CXPButton;

class CCurDeviceDlg : public QDialog {
    Q_OBJECT
public:
    enum Page { PAGE_SYSTEM = 0, PAGE_LINK = 1, PAGE_INFO = 2, PAGE_DEVICE = 3, PAGE_COUNT = 4 };

    // model: the view's container (it outlives the dialog). hooks: the view's operations.
    CCurDeviceDlg(CKTV_Data& model, SystemHooks hooks, QWidget* parent = nullptr);

    // Hides the visible page, switches the buttons, loads page `page` and shows it.
    void ShowPage(int page);
    int VisiblePage() const { return m_nPage; }
    void ApplyLanguage();

    CXPButton* PageButton(int page) const { return m_pButton[Clamp(page)]; }
    CTabDlg* PageHost() const { return m_pHost; }
    CSystemDlg* SystemPage() const { return m_pSystem; }
    CCurLinkDlg* LinkPage() const { return m_pLink; }
    CCurSYSDlg* InfoPage() const { return m_pInfo; }
    CDeviceDlg* DevicePage() const { return m_pDevice; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static int Clamp(int page) { return page < 0 ? 0 : page >= PAGE_COUNT ? PAGE_COUNT - 1 : page; }
    QWidget* PageWidget(int page) const;

    CKTV_Data& m_data;
    SystemHooks m_hooks;
    std::array<CXPButton*, PAGE_COUNT> m_pButton{};
    CXPButton* m_pVisibleButton = nullptr;
    int m_nPage = -1;
    CTabDlg* m_pHost;
    CSystemDlg* m_pSystem;
    CCurLinkDlg* m_pLink;
    CCurSYSDlg* m_pInfo;
    CDeviceDlg* m_pDevice;
};
