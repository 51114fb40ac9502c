// The editor's main window: 959 x 726 pixels, neither resizable nor maximizable, no menu, tool or
// status bar; it shows the main view on its backdrop. Where the screen's available area is smaller
// than that (a small or highly scaled screen), the backdrop's margin goes first, then the window
// takes the area with its title bar and borders, and the view scrolls in it at its own size. It
// owns the document's container.
#pragma once

#include <QMainWindow>
#include <QMargins>

#include <memory>

class CKTV_Data;
class EditorSession;
class CVexaView;
class QScrollArea;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 959;
    static constexpr int kHeight = 726;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CVexaView& View() { return *m_pView; }
    CKTV_Data& Data();
    EditorSession& Session() { return *m_pSession; }
    // Scrolls the view where the window is smaller than its full size.
    QScrollArea* ScrollFrame() const { return m_pScroll; }
    // The full size, or as much of it as the screen's available area holds, placed inside that
    // area: at its top left the first time, later moved only as far as it takes. Done again at
    // every show and when the window moves to another screen.
    void FitToScreen();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Edits that would be lost are asked about first; the answer may keep the window open.
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<EditorSession> m_pSession; // before the view, which uses it until it is gone
    QScrollArea* m_pScroll;
    QWidget* m_pBackdrop;
    CVexaView* m_pView;
    bool m_bPlaced = false;        // the first fit has placed the window
    bool m_bFollowsScreen = false; // a change of screen fits the window again
    QMargins m_fittedFrame;        // the title bar and borders the last fit counted
};
