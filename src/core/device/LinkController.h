// The editor's controller without its widgets: connecting and disconnecting, the reads after a
// connect, the send timer, the reactions to every link message, the transfers of programs and
// effects to and from the processor, and the preset file operations. The Qt main view owns one,
// forwards its timer ticks and serial notifications to it, and implements CControllerView to show
// what the controller decides; ktvctl and the tests drive the same object without a window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/device/OperationResult.h"
#include "core/device/SimPort.h"
#include "core/link/FrameBuilder.h"
#include "core/link/IdSearch.h"
#include "core/link/KTVCommand.h"
#include "core/link/LinkSink.h"
#include "core/model/DataDefine.h"
#include "core/model/EditorViewState.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "core/presets/PresetFile.h"

class CKTV_Data;

// Transfer display modes.
constexpr int TRANSFER_DISPLAY_CLOSE = 0;
constexpr int TRANSFER_DISPLAY_OPEN = 5;

extern const BiText PLEASE_LINK_TEXT;

// What the main view does for the controller. Every callback is optional.
class CControllerView {
public:
    virtual ~CControllerView() = default;
    // Master volumes, mutes, the visible panel, the effect list, the curve switches (all on) and
    // the graph from the model.
    virtual void RefreshAll() {}
    // TRANSFER_DISPLAY_OPEN shows the blinking display and disables the view, CLOSE hides it.
    // The link state's transferBusy is already set accordingly.
    virtual void ShowTransferDisplay(int /*mode*/) {}
    virtual void SetProgress(int /*range*/, int /*pos*/) {}
    virtual void AdvanceProgress() {}
    // down = 1: a batch that wrote to the processor finished, 0: one that read from it.
    virtual void ShowTransferResult(int /*down*/) {}
    virtual void SetNameField(const std::string& /*text*/) {}
    virtual void MetersChanged() {}  // the link state's meterLevels changed
    virtual void EffectReceived() {} // effect volume controls, effect panel, effect list
    virtual void LinkStateChanged(bool /*connected*/) {}
    virtual void StartSendTimer() {} // 10 ms, calls SendTimerTick
    virtual void StopSendTimer() {}
    virtual void ResetOutputLinks() {}  // the output model map is reset already
    virtual void LiveProgramLoaded() {} // the models hold the processor's live program
    virtual void LinkLost() {}          // after the disconnect, before the message
    // An all-programs or all-effects backup ended (written, or failed and reported).
    virtual void FileWritten(PresetKind /*kind*/, bool /*ok*/) {}
};

class CLinkController : public CLinkSink {
public:
    // simIds: the processors on the built-in simulator's line. The controller, its receiver and
    // its frames work on the image and link state of `data` (CKTV_Data::Image, Link), so the
    // models, the receiver and the transfers always share one processor's memory; the channel
    // choice and the curve switches go to `viewState`.
    CLinkController(CKTV_Data& data, EditorViewState& viewState, CControllerView* view = nullptr,
                    const std::vector<int>& simIds = {1});
    ~CLinkController() override;
    CLinkController(const CLinkController&) = delete;
    CLinkController& operator=(const CLinkController&) = delete;

    void SetView(CControllerView* view);

    // --- Ports --------------------------------------------------------------------------------
    // The port for every name except SIM_PORT_NAME, created at the first use and kept for the
    // controller's life (the link holds on to it).
    void SetRealPortFactory(std::function<std::unique_ptr<CPortBase>()> factory);
    // Installed on every port the controller selects: the owner posts a call of OnReceive.
    void SetReadyReadHandler(std::function<void()> handler);
    // The built-in simulator (its processors, faults and memory). Its record of written frames is
    // emptied by the send timer once it holds more than a few thousand.
    CSimPort& SimPort() { return *m_simPort; }

    CKTVCommand& Link() { return m_link; }
    CIdSearch& IdSearch() { return m_idSearch; }
    CKTV_Data& Data() { return m_data; }
    ParameterImage& Image() { return m_image; }
    LinkState& State() { return m_state; }

    // --- Link messages -------------------------------------------------------------------------
    // With a poster the messages go to it and come back through HandleLinkMessage (the view posts
    // them to itself); without one they wait in the controller and are handled by
    // DispatchMessages, which OnReceive runs after the receiver.
    void SetMessagePoster(std::function<void(int msg, int wParam, int lParam)> poster);
    void PostLinkMessage(int msg, int wParam, int lParam) override;
    void HandleLinkMessage(int msg, int wParam, int lParam);
    void DispatchMessages();

    // --- Connection ------------------------------------------------------------------------------
    // Opens the state's port: Done, or PortFailed (the link has said why).
    OperationResult ConnectDevice();
    // Done when a connection was closed, Refused when there was none.
    OperationResult DisconnectDevice();
    // After the connect dialog's OK: open, reads, live program, timer. Done when connected.
    OperationResult ConnectSequence();
    // The same, but the editor's program (effect included) goes to the processor's live program
    // instead of being replaced by it: for edits made while no processor was linked.
    OperationResult ConnectSendingEditor();
    void ReadDeviceSettings();
    bool IsConnected() const { return m_bConnected; }
    // Connected to the built-in simulated processor rather than a real one.
    bool IsSimulated() const { return m_bConnected && m_bSimulated; }
    // mode 0: the processor takes the ID `id`; mode 1: switch to the processor with ID `id`.
    void ApplyDeviceChoice(int mode, int id);

    // The serial notification: receive, then handle the messages it produced (without a poster).
    void OnReceive();
    // One tick of the 10 ms send timer.
    ESendResult SendTimerTick();

    // --- Channel selection ----------------------------------------------------------------------
    // Sets the selected channel and the view state's panel and panelChannel. False when nothing but the button
    // changes (the effect panel is already the visible one) or the channel is invalid.
    bool SelectChannel(int channel);
    int SelectedChannel() const { return m_channel; }
    // Curves all on, output links reset, then the view refreshes.
    void RefreshAll();
    void ResetOutputLinks();

    // --- Device-wide rules ------------------------------------------------------------------------
    // What a new ceiling (system item 34 mic, 36 effect, 38 music volume, 50 subwoofer low-pass)
    // changed in the models, so the view shows it.
    enum class CeilingEffect { None, MicVolume, EffectVolume, MusicVolume, SubwooferLowPass };
    // Lowers a volume above its new ceiling, or moves the subwoofer's low-pass to its ceiling.
    CeilingEffect ApplyVolumeCeiling(ESystemItem item);
    // Output `output` joins link group `group`. Joining a group that has a member takes that
    // member's settings (sent as the output's whole block while connected). Returns whether the
    // output's parameters changed.
    bool SetOutputLink(int group, int output);

    // --- Transfers --------------------------------------------------------------------------------
    // Each is Done once its frames are queued, NotLinked ("Please Link!" shown) without a
    // connection, and Refused for a number outside its range (nothing happens then).
    // Store: program n (0 live, 1..10) or effect n (0 live, 11..30) from the editor's models when
    // fromEditor, else from the image as it stands.
    OperationResult StoreProgramToDevice(int n, bool fromEditor);
    OperationResult StoreEffectToDevice(int n, bool fromEditor);
    // Recall: the processor recalls stored program n (1..10; 0 reads the live program) or sends
    // effect n (11..30).
    OperationResult LoadProgramFromDevice(int n);
    OperationResult LoadEffectFromDevice(int n);
    void SendSystemItem(ESystemItem item, int n);
    // Upload: the image's stored programs 1..10, or its user effects, to the processor.
    OperationResult UploadAllPrograms();
    OperationResult UploadAllEffects();
    void ShowTransferDisplay(int mode);

    // --- Preset files (path chosen by the caller; empty = cancelled) ---------------------------
    // Load: the file goes into the image and out to the processor. One program or one effect
    // becomes the live one (shown at once, and sent when linked); all programs or all effects go
    // to the stored slots. Done once the file is in the image and its transfer queued, or
    // NotLinked ("Please Link!" shown) while unlinked: the editor keeps the file's contents.
    // First the file must be whole, of exactly its kind's size (Failed, with the reason shown,
    // otherwise); one holding values the editor cannot produce, and one that replaces the linked
    // processor's stored programs or user effects, is loaded only when the user says yes to the
    // question (AskUser), and is Cancelled otherwise. Nothing changes before that.
    OperationResult LoadPresetFile(PresetKind kind, const std::string& path);
    // Save: one program or one effect is written from the editor at once. All programs or all
    // effects are first read from the processor: Done once the reads are queued, and the file is
    // written when the last answer is in (WritePresetBackup, then CControllerView::FileWritten).
    OperationResult SavePresetFile(PresetKind kind, const std::string& path);
    // The file an all-programs or all-effects read is written to, once chosen.
    OperationResult ChooseBackupFile(PresetKind kind, const std::string& path);
    void WritePresetBackup(PresetKind kind);
    const std::string& PendingAllProgramsPath() const { return m_pendingAllProgramsPath; }
    const std::string& PendingAllEffectsPath() const { return m_pendingAllEffectsPath; }

private:
    CPortBase* SelectPort(const std::string& name);
    void InstallPortHandlers(CPortBase* port);
    void OnLinkLost();
    // Opens the state's port and queues the reads every link starts with (counted in the progress).
    OperationResult OpenAndReadSettings();
    bool RequireConnection(); // shows "Please Link!" when not connected
    void QueueCounted(SendDataPtr frame);
    // Frames from this controller's image, to its current processor.
    CFrameBuilder Frames() const { return CFrameBuilder(m_image, m_state); }
    void MarkLastQueued(bool down);
    void FinishBatch(bool openDisplay);
    // Writes a kind's image bytes; a failure is reported with the path and the reason.
    PresetResult SaveImage(const std::string& path, PresetKind kind);
    // The file an all-programs or all-effects read goes to.
    std::string& PendingBackupPath(PresetKind kind);

    CKTV_Data& m_data;
    ParameterImage& m_image;
    LinkState& m_state;
    EditorViewState& m_viewState;
    CControllerView m_nullView;
    CControllerView* m_pView = &m_nullView;
    CKTVCommand m_link;
    CIdSearch m_idSearch{m_link};

    std::unique_ptr<CSimPort> m_simPort;
    std::unique_ptr<CPortBase> m_realPort;
    std::function<std::unique_ptr<CPortBase>()> m_realPortFactory;
    std::function<void()> m_readyRead;
    bool m_bPortFailed = false;

    std::function<void(int, int, int)> m_poster;
    struct Posted {
        int msg, wParam, lParam;
    };
    std::vector<Posted> m_posted;

    bool m_bConnected = false;

    bool m_bSimulated = false;
    int m_progressCount = 0;
    CSendData* m_pBatchLast = nullptr; // the last frame queued by the running batch
    int m_progressRange = 0;
    int m_channel = 0;
    std::string m_pendingAllProgramsPath;
    std::string m_pendingAllEffectsPath;
};
