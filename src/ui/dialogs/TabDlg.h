// The framed page area of the device settings: a tab frame that never shows a tab, holding page
// widgets that each fill its client area; one page is visible at a time.
#pragma once

#include <QWidget>

#include <vector>

class CEnTabCtrl;

class CTabDlg : public QWidget {
    Q_OBJECT
public:
    explicit CTabDlg(QWidget* parent = nullptr);

    // Takes the page as a child of the frame, sized to the client area, hidden. Returns its index.
    int AddPage(QWidget* page);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    QWidget* Page(int index) const;
    // The frame's inside, in the frame's coordinates.
    QRect ClientRect() const;
    CEnTabCtrl* Frame() const { return m_pFrame; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitPages();

    CEnTabCtrl* m_pFrame;
    std::vector<QWidget*> m_pages;
};
