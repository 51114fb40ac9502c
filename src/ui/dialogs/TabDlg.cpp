#include "ui/dialogs/TabDlg.h"

#include "ui/controls/EnTabCtrl.h"
#include "ui/controls/SharedStyle.h"

namespace {
constexpr int kBorder = 1; // the frame's edge lines
}

CTabDlg::CTabDlg(QWidget* parent) : QWidget(parent), m_pFrame(new CEnTabCtrl(this)) {
    m_pFrame->EnableCustomLook(true, 0x1F);
    m_pFrame->SetBackgroundColor(SkinColour::kPanelHost);
    m_pFrame->SetDrawMode(2);
    m_pFrame->setGeometry(rect());
}

int CTabDlg::AddPage(QWidget* page) {
    page->setParent(m_pFrame);
    page->setGeometry(ClientRect());
    page->hide();
    m_pages.push_back(page);
    return PageCount() - 1;
}

QWidget* CTabDlg::Page(int index) const {
    return index >= 0 && index < PageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

QRect CTabDlg::ClientRect() const { return m_pFrame->rect().adjusted(kBorder, kBorder, -kBorder, -kBorder); }

void CTabDlg::resizeEvent(QResizeEvent*) {
    m_pFrame->setGeometry(rect());
    FitPages();
}

void CTabDlg::FitPages() {
    for (QWidget* page : m_pages) page->setGeometry(ClientRect());
}
