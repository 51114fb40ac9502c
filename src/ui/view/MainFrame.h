// The editor's main window: fixed 959 x 726 pixels, neither resizable nor maximizable, no menu,
// tool or status bar; it shows the main view on its backdrop. It owns the document's container.
#pragma once

#include <QMainWindow>

#include <memory>

class CKTV_Data;
class EditorSession;
class CVexaView;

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

private:
    std::unique_ptr<EditorSession> m_pSession; // before the view, which uses it until it is gone
    CVexaView* m_pView;
};
