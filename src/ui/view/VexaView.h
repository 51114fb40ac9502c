// The main view: the editor's one window content and its controller. It owns the link controller
// and drives it from the send timer and the serial notification, hosts the panels and the response
// graph, shows what the link reports, and carries the master volumes, level meters, output mutes,
// curve switches and the effect quick list.
#pragma once

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "core/device/EditSnapshot.h"
#include "core/device/LinkController.h"
#include "ui/view/EditHistory.h"

class CKTV_Data;
class EditorSession;
class CXPButton;
class CBitmapSlider;
class CNumEdit;
class CLevelMeter;
class CFontStatic;
class CLineHealthLabel;
class CGradientProgressCtrl;
class CEnTabCtrl;
class CFStatic;
class CEffectQuickList;
class CDataTranDlg;
class CDisplayDlg;
class CProgramDlg;
class CTuningActions;
class CVenueActions;
class QLineEdit;
class QMenu;

class CVexaView : public QWidget, public CControllerView {
    Q_OBJECT
public:
    static constexpr int kSendTickMs = 10;
    // Master volume sections.
    enum { MASTER_MIC = 0, MASTER_MUSIC = 1, MASTER_EFFECT = 2, MASTER_COUNT = 3 };
    // Panels by the view state's panel.
    static constexpr int PANEL_COUNT = 4;

    // One page of the panel host. The page widget is a child of PanelHost(); the calls are
    // optional.
    struct PanelPage {
        QWidget* widget = nullptr;
        std::function<void()> load; // controls from the model
        std::function<void()> applyLanguage;
        std::function<void(int band)> graphChanged; // a band was dragged on the graph
    };

    // model: the document's container; it must outlive the view.
    // Shows and edits `session`'s program, links by its link state and keeps its view state.
    explicit CVexaView(EditorSession& session, QWidget* parent = nullptr);
    ~CVexaView() override;

    CLinkController& Controller() { return m_controller; }
    CKTV_Data& Data() { return m_data; }
    EditorSession& Session() { return m_session; }

    // The page shown for the view state's panel == panel (the host shows an empty page until one is set).
    void SetPanelPage(int panel, const PanelPage& page);
    // The device settings dialog (volumes, output mode, system information, device ID), modal.
    void OpenDeviceSettings();
    // The program dialog: programs and effects in the processor and as files on this computer.
    void OpenProgramDialog();
    QWidget* PanelHost() const;

    // --- Link -----------------------------------------------------------------------------------
    // The link button: disconnects while connected, else the connect dialog, then connects. Where
    // the editor holds changes the processor has not received, it asks first whether to send them
    // to the processor, to read the processor's settings over them (undoable), or not to connect.
    void OnLinkButton();
    // The editor's program differs from what the processor last had (or, before any link, from
    // the start): edits made while no processor was linked, or a file loaded then.
    bool HasUnsentChanges();
    // Runs the connect dialog; true when it ended with OK. Replaceable (tests, --connect).
    void SetConnectDialogRunner(std::function<bool()> runner) { m_connectDialog = std::move(runner); }
    bool IsConnected() const { return m_controller.IsConnected(); }
    // Links to processor `id` on `port` (a venue's room), after the same question about unsent
    // changes as the link button; a link to another processor ends first.
    void LinkToRoom(const std::string& port, int id);
    // Edits that would be lost now: while linked, those not yet sent to the processor; otherwise
    // those the processor never had that are not in the program file last loaded or saved either.
    bool HasUnsavedEdits();
    // Before the window closes: where edits would be lost, asks whether to send them (while
    // linked), save them to a program file, discard them or not close. True when it may close.
    bool ConfirmClose();
    void ApplyDeviceChoice(int mode, int id) { m_controller.ApplyDeviceChoice(mode, id); }
    void UpdateLinkButton();
    // The window's title: the program's name, then what is edited (the processor's port and ID
    // while linked, else the program file last loaded or saved) and "*" for unsaved edits.
    void UpdateTitle();
    // A preset file the user named (a recent file, the command line), loaded by its extension's
    // kind through the Program dialog's checked load, as "Load program from PC" and the others.
    void OpenPresetFile(const QString& path);

    // --- Status ------------------------------------------------------------------------------------
    // A short confirmation in the top strip, in the language of the moment (it follows a language
    // switch), gone after kStatusMs.
    static constexpr int kStatusMs = 10000;
    void ShowStatus(const QString& zh, const QString& en);
    // The confirmation shown now, whole (the strip may show it shortened); empty when none.
    QString StatusText() const;
    CFontStatic* StatusLabel() const { return m_pStatus; }

    // --- Channels, language -----------------------------------------------------------------------
    void SelectChannel(int channel);
    int SelectedChannel() const { return m_controller.SelectedChannel(); }
    void ApplyLanguage();
    void ToggleLanguage();

    // --- Quick controls -----------------------------------------------------------------------------
    void SetMasterVolume(int section, int value);
    void UpdateMeters();
    void ToggleOutputMute(int output);
    void ToggleCurve(int channel);
    void ClampVolumeToMaximum(ESystemItem item);
    void SetOutputLink(int group, int output);
    void HighlightLinkedOutputs(int output, bool on);
    // The outputs linked with the one shown are marked; none while no output is shown.
    void ShowLinkedOutputs();

    // --- CControllerView ------------------------------------------------------------------------------
    // Master volumes, mutes, the visible panel, the effect list and the curve switches from the
    // model, then the graph (the controller has switched every curve on and reset the links).
    void RefreshAll() override;
    void ShowTransferDisplay(int mode) override;
    void SetProgress(int range, int pos) override;
    void AdvanceProgress() override;
    void ShowTransferResult(int down) override;
    void SetNameField(const std::string& text) override;
    void MetersChanged() override { UpdateMeters(); }
    void EffectReceived() override;
    void LinkStateChanged(bool connected) override;
    void StartSendTimer() override;
    void StopSendTimer() override;
    void ResetOutputLinks() override;
    // A read after a connect that the user chose over sending the editor's changes is a step
    // ("Undo read from processor"); any other program from the processor starts a fresh history.
    void LiveProgramLoaded() override;
    void FileWritten(PresetKind kind, bool ok) override;

    // --- Undo and redo (EditHistory) ------------------------------------------------------------------
    void Checkpoint() { m_history.Checkpoint(); }
    void ResetHistory() {
        m_history.Reset();
        emit programEdited();
    }
    void Undo() { m_history.Undo(); }
    void Redo() { m_history.Redo(); }
    QString UndoText() const { return m_history.UndoText(); }
    QString RedoText() const { return m_history.RedoText(); }
    QUndoStack& UndoStack() { return m_history.Stack(); }
    // The graph's context menu (right click): undo and redo, then what the extensions add.
    QMenu* BuildGraphMenu(QWidget* parent);
    void AddGraphMenuExtension(std::function<void(QMenu&)> extend) {
        m_graphMenuExtensions.push_back(std::move(extend));
    }

    // --- Parts, for the window frame and the tests ------------------------------------------------------
    CXPButton* ChannelButton(int channel) const { return m_pChannel[Index(channel, 9)]; }
    CXPButton* CurveSwitch(int channel) const { return m_pCurveSwitch[Index(channel, 9)]; }
    CXPButton* MuteButton(int output) const { return m_pMute[Index(output, 6)]; }
    CLevelMeter* Meter(int output) const { return m_pMeter[Index(output, 6)]; }
    CBitmapSlider* MasterFader(int section) const { return m_pMasterFader[Index(section, MASTER_COUNT)]; }
    CNumEdit* MasterField(int section) const { return m_pMasterField[Index(section, MASTER_COUNT)]; }
    CXPButton* LanguageButton() const { return m_pLanguage; }
    CXPButton* LinkButton() const { return m_pLink; }
    CXPButton* ReportButton() const { return m_pReport; }
    CXPButton* ProgramButton() const { return m_pProgram; }
    CXPButton* DeviceButton() const { return m_pDevice; }
    CGradientProgressCtrl* ProgressBar() const { return m_pProgress; }
    CFStatic* Graph() const { return m_pGraph; }
    CEffectQuickList* EffectList() const { return m_pEffectList; }
    // Measurements, filter text, automatic EQ and comparison, reached from the graph's menu.
    CTuningActions* Tuning() const { return m_pTuning; }
    // The venue windows: opened by a shortcut, the graph's menu or the command line.
    CVenueActions* Venues() const { return m_pVenues; }
    CDataTranDlg* TransferDisplay() const { return m_pTransferDisplay; }
    CDisplayDlg* ResultPopup() const { return m_pResultPopup; }
    QLineEdit* NameField() const { return m_pNameField; }
    QWidget* VisiblePanel() const;
    CFontStatic* SectionLabel(int section) const { return m_pSectionLabel[Index(section, MASTER_COUNT)]; }
    // "Simulator" beside the link button while the built-in simulator is linked.
    CFontStatic* SimulatorLabel() const { return m_pSimulated; }
    // The line's round trip and dropped frames beside it while linked.
    CLineHealthLabel* LineHealthLabel() const { return m_pLineHealth; }
    CFontStatic* MeterLabel(int output) const { return m_pMeterLabel[Index(output, 6)]; }
    // The etched frames of the quick controls: 0 channel buttons, 1 meters, 2 master volumes.
    QRect QuickControlFrame(int i) const;

    QSize sizeHint() const override;

signals:
    // The program being edited changed: a step was recorded, undone or redone, or a new program
    // became the start.
    void programEdited();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static int Index(int i, int count) { return i < 0 ? 0 : i >= count ? count - 1 : i; }
    void BuildControls();
    void PostToSelf(QEvent* event);
    void OnMasterFader(int section);
    void OnMasterField(int section);
    void ShowMasterVolume(int section, int value);
    int MasterVolume(int section);
    int MasterCeiling(int section) const;
    void ShowMuteStates();
    void ShowPanel(int panel);
    void RepaintStatus();
    void OnGraphChanged(int band, int channelId);
    enum class UnsentChoice { Send, Read, Cancel };
    UnsentChoice AskAboutUnsentChanges();
    // Connects on the link state's port and ID, asking first where the editor holds unsent changes.
    void ConnectAsking();
    enum class CloseChoice { Send, Save, Discard, Cancel };
    CloseChoice AskBeforeClose(bool linked);
    // Lets the send timer take every edit to the processor and waits for the answers, or until
    // the link ends.
    void SendRemainingEdits();
    void AddRecentFiles(QMenu& menu);
    // Connects a Program dialog's file actions to the recent files, the top strip and the title.
    void PrepareFileDialog(CProgramDlg& dialog);
    void NoteProgramFile(const QString& path);

    EditorSession& m_session;
    CKTV_Data& m_data;
    EditorViewState& m_viewState;
    CLinkController m_controller;
    CEditHistory m_history;
    ParameterSnapshot m_synced;    // the program as the processor last had it, or the start state
    bool m_bReadOverEdits = false; // the read under way replaces changes the processor never had
    // The processor holds the editor's program since this link began: its live program arrived,
    // or the editor's was sent whole and answered. Until then a link that ends (nothing
    // answered) leaves m_synced as it was.
    bool m_bProcessorHolds = false;
    bool m_bSendingEditor = false; // the editor's program is on its way to the processor
    ParameterSnapshot m_sending;   // what is being sent
    QString m_fileName;            // the program file last loaded or saved; empty: none
    ParameterSnapshot m_fileSnapshot;
    QTimer m_sendTimer;
    std::function<bool()> m_connectDialog;

    CXPButton* m_pLanguage = nullptr;
    CXPButton* m_pDevice = nullptr;
    CXPButton* m_pReport = nullptr;
    CXPButton* m_pProgram = nullptr;
    CXPButton* m_pLink = nullptr;
    CGradientProgressCtrl* m_pProgress = nullptr;
    CFontStatic* m_pSimulated = nullptr;
    CLineHealthLabel* m_pLineHealth = nullptr;
    CFontStatic* m_pStatus = nullptr;
    QString m_statusZh, m_statusEn;
    QTimer m_statusTimer;
    std::string m_backupPath; // the all-programs or all-effects file a backup will write
    CFStatic* m_pGraph = nullptr;
    std::array<CXPButton*, CHANNEL_COUNT> m_pChannel{};
    std::array<CXPButton*, CHANNEL_COUNT> m_pCurveSwitch{};
    std::array<CLevelMeter*, 6> m_pMeter{};
    std::array<CXPButton*, 6> m_pMute{};
    std::array<CFontStatic*, 6> m_pMeterLabel{};
    std::array<CBitmapSlider*, MASTER_COUNT> m_pMasterFader{};
    std::array<CNumEdit*, MASTER_COUNT> m_pMasterField{};
    std::array<CFontStatic*, MASTER_COUNT> m_pSectionLabel{};
    CEnTabCtrl* m_pPanelHost = nullptr;
    std::array<PanelPage, PANEL_COUNT> m_panels{};
    std::array<QWidget*, PANEL_COUNT> m_emptyPages{};
    CEffectQuickList* m_pEffectList = nullptr;
    CTuningActions* m_pTuning = nullptr;
    CVenueActions* m_pVenues = nullptr;
    CDataTranDlg* m_pTransferDisplay = nullptr;
    CDisplayDlg* m_pResultPopup = nullptr;
    QLineEdit* m_pNameField = nullptr;
    std::vector<std::function<void(QMenu&)>> m_graphMenuExtensions;
    int m_nProgressRange = 0;
    int m_nProgressPos = 0;
};
