#include "core/device/LinkController.h"

#include <algorithm>
#include <cstring>

#include "core/channels/KTV_Data.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/NameField.h"
#include "core/model/Notifier.h"
#include "core/preset_json/PresetCheck.h"
#include "core/presets/PresetMessages.h"

const BiText PLEASE_LINK_TEXT = PresetMsg::PleaseLink;

namespace {
constexpr int SWITCH_GROUP = MicOff::SWITCH / GROUP_SIZE; // group 9 holds the switch byte
// The built-in simulator's port records every write; a long session must not grow without end.
constexpr std::size_t SIM_WRITES_KEPT = 4096;

bool ValidDeviceId(int id) { return id >= 1 && id <= DEVICE_ID_COUNT; }

} // namespace

CLinkController::CLinkController(CKTV_Data& data, EditorViewState& viewState, CControllerView* view,
                                 const std::vector<int>& simIds)
    : m_data(data), m_image(data.Image()), m_state(data.Link()), m_viewState(viewState), m_link(m_image, m_state),
      m_simPort(std::make_unique<CSimPort>(simIds)) {
    SetView(view);
    m_link.SetPortSelector([this](const std::string& name) { return SelectPort(name); });
    m_link.SetFrameSource([this] { return m_data.NextPendingFrame(); });
    m_link.SetProgressHandler([this] { m_pView->AdvanceProgress(); });
    m_link.SetLinkLostHandler([this] { OnLinkLost(); });
    InstallPortHandlers(m_simPort.get());
}

CLinkController::~CLinkController() {
    m_idSearch.Cancel();
    m_link.ClosePort();
}

void CLinkController::SetView(CControllerView* view) { m_pView = view ? view : &m_nullView; }

// ---------------------------------------------------------------------------------------------
// Ports

void CLinkController::SetRealPortFactory(std::function<std::unique_ptr<CPortBase>()> factory) {
    m_realPortFactory = std::move(factory);
}

void CLinkController::SetReadyReadHandler(std::function<void()> handler) {
    m_readyRead = std::move(handler);
    InstallPortHandlers(m_simPort.get());
    if (m_realPort) InstallPortHandlers(m_realPort.get());
}

void CLinkController::InstallPortHandlers(CPortBase* port) {
    port->SetReadyReadHandler(m_readyRead);
    // A port can fail inside a read or write of the link; the next timer tick acts on it.
    port->SetFatalErrorHandler([this](int) { m_bPortFailed = true; });
}

CPortBase* CLinkController::SelectPort(const std::string& name) {
    if (name == SIM_PORT_NAME) return m_simPort.get();
    // One real port object serves every name: the link may still point at it after a failed
    // open, so it must never be replaced.
    if (!m_realPort && m_realPortFactory) {
        m_realPort = m_realPortFactory();
        if (m_realPort) InstallPortHandlers(m_realPort.get());
    }
    return m_realPort.get();
}

// ---------------------------------------------------------------------------------------------
// Link messages

void CLinkController::SetMessagePoster(std::function<void(int, int, int)> poster) { m_poster = std::move(poster); }

void CLinkController::PostLinkMessage(int msg, int wParam, int lParam) {
    if (m_poster) m_poster(msg, wParam, lParam);
    else m_posted.push_back({msg, wParam, lParam});
}

void CLinkController::DispatchMessages() {
    // A handler may lead to new messages; they are handled in the same run, in order.
    for (std::size_t i = 0; i < m_posted.size(); ++i) {
        const Posted p = m_posted[i];
        HandleLinkMessage(p.msg, p.wParam, p.lParam);
    }
    m_posted.clear();
}

void CLinkController::HandleLinkMessage(int msg, int wParam, int lParam) {
    switch (msg) {
    case WM_LINK_LIVE_RECEIVED:
        // A live program that was under way when the link was closed must not switch the
        // setters back to marking edits for a processor that is gone.
        if (!m_bConnected) return;
        m_data.LoadFromRecord(m_image.Live(), wParam);
        RefreshAll();
        m_state.linked = 1;
        m_pView->LiveProgramLoaded();
        break;
    case WM_LINK_PROGRAMS_RECEIVED: WritePresetBackup(PresetKind::AllPrograms); break;
    case WM_LINK_SW_CEILING: m_pView->SetNameField(GetNameField(m_image.Live().name, NAME_FIELD_SIZE)); break;
    case WM_LINK_METERS: m_pView->MetersChanged(); break;
    case WM_LINK_EFFECT_RECEIVED:
        m_data.Effect().LoadFromBlock(m_image.Live().effect);
        m_pView->EffectReceived();
        m_pView->SetNameField(GetNameField(m_image.Live().effectName, NAME_FIELD_SIZE));
        break;
    case WM_LINK_EFFECTS_RECEIVED: WritePresetBackup(PresetKind::AllEffects); break;
    case WM_LINK_TRANSFER_DONE:
        m_state.transferBusy = false;
        m_pView->ShowTransferResult(lParam);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Connection

OperationResult CLinkController::ConnectDevice() {
    if (!m_link.OpenPort(m_state.portName, this)) return {Outcome::PortFailed};
    m_bConnected = true;
    m_bSimulated = m_state.portName == SIM_PORT_NAME;
    m_bPortFailed = false;
    return {};
}

OperationResult CLinkController::DisconnectDevice() {
    if (!m_bConnected) return {Outcome::Refused};
    // A port that failed has closed itself already; the editor must still leave the connected
    // state, or its timer would keep sending into nothing.
    m_link.ClosePort();
    m_bConnected = false;
    m_bPortFailed = false;
    m_state.transferBusy = false;
    m_link.ClearQueue();
    m_state.linked = 0;

    m_pView->SetProgress(m_progressRange, 0);
    m_pView->SetNameField(std::string());
    m_pView->StopSendTimer();

    m_data.ClearPending();
    m_state.ClearMeters();
    m_pView->MetersChanged();
    m_state.OfferAllIds();

    ResetOutputLinks();
    m_pView->LinkStateChanged(false);
    return {};
}

OperationResult CLinkController::OpenAndReadSettings() {
    if (const OperationResult opened = ConnectDevice(); !opened.Ok()) return opened;
    m_link.ResetPause();
    m_progressCount = 0;
    ReadDeviceSettings();
    return {};
}

OperationResult CLinkController::ConnectSequence() {
    if (const OperationResult opened = OpenAndReadSettings(); !opened.Ok()) return opened;
    LoadProgramFromDevice(0);
    m_pView->LinkStateChanged(true);
    m_pView->StartSendTimer();
    return {};
}

OperationResult CLinkController::ConnectSendingEditor() {
    if (const OperationResult opened = OpenAndReadSettings(); !opened.Ok()) return opened;
    // The whole program goes out: whatever was marked before is part of it.
    m_data.StoreToImage();
    m_data.ClearPending();
    QueueCounted(Frames().SystemWrite(ESystemItem::EffectName, 0));
    QueueCounted(Frames().BlockWrite(0, BLOCK_EFFECT, 0, true, true));
    QueueCounted(Frames().SystemWrite(ESystemItem::ProgramName, 0));
    QueueCounted(Frames().BlockWrite(0, BLOCK_MIC, 0, true, true));
    QueueCounted(Frames().BlockWrite(0, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, true, true));
    for (int c = 0; c < OUTPUT_COUNT; ++c) QueueCounted(Frames().BlockWrite(0, BLOCK_OUTPUT, c, true, true));
    MarkLastQueued(true);
    FinishBatch(true);
    // The processor now holds what the editor shows: edits from here on are sent as they happen.
    m_state.linked = 1;
    m_pView->LinkStateChanged(true);
    m_pView->StartSendTimer();
    return {};
}

void CLinkController::ReadDeviceSettings() {
    if (!m_bConnected) return;
    for (int n = 1; n <= STORED_PROGRAM_COUNT; ++n)
        QueueCounted(Frames().SystemRead(ESystemItem::ProgramName, n, m_state.deviceId));
    for (int n = FIRST_EFFECT_NUMBER; n <= LAST_EFFECT_NUMBER; ++n)
        QueueCounted(Frames().SystemRead(ESystemItem::EffectName, n, m_state.deviceId));
    for (ESystemItem item : SYSTEM_READ_LIST) QueueCounted(Frames().SystemRead(item, 0, m_state.deviceId));
}

void CLinkController::ApplyDeviceChoice(int mode, int id) {
    // An ID outside 1..250 names no processor and no entry of the ID table.
    if (!ValidDeviceId(id) || id == m_state.deviceId) return;
    if (mode == 0) {
        m_state.deviceIdTable[id - 1] = id;
        if (ValidDeviceId(m_state.deviceId)) m_state.deviceIdTable[m_state.deviceId - 1] = 0;
        m_image.system.newDeviceId = static_cast<std::uint8_t>(id);
        // Built before the switch: the frame still addresses the processor by its old ID. It is
        // queued also while disconnected and then goes out first after the next connect.
        m_link.Enqueue(Frames().SystemWrite(ESystemItem::DeviceId, 0));
        m_state.deviceId = id;
    } else if (mode == 1) {
        m_data.ClearPending();
        m_state.deviceId = id;
        m_progressCount = 0;
        ReadDeviceSettings();
        LoadProgramFromDevice(0);
    }
}

void CLinkController::OnReceive() {
    const int queued = m_link.QueueCount();
    m_link.OnReceive();
    // An answer freed the line: the next queued frame need not wait for the timer.
    if (m_bConnected && !m_bPortFailed && m_link.QueueCount() < queued) m_link.SendNextOfBatch();
    if (!m_poster) DispatchMessages();
}

ESendResult CLinkController::SendTimerTick() {
    if (!m_bConnected) return ESendResult::Idle;
    if (m_bPortFailed) {
        // The port's own cause, when it knows one, says more than "nothing answers".
        const CPortBase* port = m_bSimulated ? static_cast<CPortBase*>(m_simPort.get()) : m_realPort.get();
        const std::string cause = port ? port->FailureReason() : std::string();
        OnLinkLost();
        ShowMessage(LinkLostText(cause));
        return ESendResult::LinkLost;
    }
    const ESendResult result = m_link.SendTick();
    if (m_simPort->Writes().size() > SIM_WRITES_KEPT) m_simPort->ClearWrites();
    return result;
}

void CLinkController::OnLinkLost() {
    ShowTransferDisplay(TRANSFER_DISPLAY_CLOSE);
    DisconnectDevice();
    m_pView->LinkLost();
}

// ---------------------------------------------------------------------------------------------
// Channel selection

bool CLinkController::SelectChannel(int channel) {
    if (channel < 0 || channel >= CHANNEL_COUNT) return false;
    m_channel = channel;
    switch (channel) {
    case 0:
        m_viewState.panel = PANEL_MIC;
        m_viewState.panelChannel = 0;
        break;
    case 1:
        m_viewState.panel = PANEL_MUSIC;
        m_viewState.panelChannel = 0;
        break;
    case 2:
        if (m_viewState.panel == PANEL_EFFECT) return false;
        m_viewState.panel = PANEL_EFFECT;
        m_viewState.panelChannel = 0;
        break;
    default:
        m_viewState.panel = PANEL_OUTPUT;
        m_viewState.panelChannel = channel - 3;
        break;
    }
    return true;
}

void CLinkController::RefreshAll() {
    ResetOutputLinks();
    std::fill(std::begin(m_viewState.curveVisible), std::end(m_viewState.curveVisible), 1);
    m_pView->RefreshAll();
}

CLinkController::CeilingEffect CLinkController::ApplyVolumeCeiling(ESystemItem item) {
    switch (item) {
    case ESystemItem::MaxMicVolume:
        if (m_data.Mic(0).GetVolume() <= m_image.system.maxMicVolume) return CeilingEffect::None;
        m_data.Mic(0).SetVolume(m_image.system.maxMicVolume);
        return CeilingEffect::MicVolume;
    case ESystemItem::MaxEffectVolume:
        if (m_data.Effect().GetEffectVolume() <= m_image.system.maxEffectVolume) return CeilingEffect::None;
        m_data.Effect().SetEffectVolume(m_image.system.maxEffectVolume);
        return CeilingEffect::EffectVolume;
    case ESystemItem::MaxMusicVolume:
        if (m_data.Music(0).GetVolume() <= m_image.system.maxMusicVolume) return CeilingEffect::None;
        m_data.Music(0).SetVolume(m_image.system.maxMusicVolume);
        return CeilingEffect::MusicVolume;
    case ESystemItem::SwCeilingHz: {
        CKTV_OutData& sw = m_data.Output(CKTV_OutData::SUBWOOFER);
        sw.LowPass().SetFrequency(m_image.system.swCeilingHz, true);
        sw.RecomputeCurve();
        return CeilingEffect::SubwooferLowPass;
    }
    default: return CeilingEffect::None;
    }
}

bool CLinkController::SetOutputLink(int group, int output) {
    if (output < 0 || output >= OUTPUT_COUNT) return false;
    for (int i = 0; i < OUTPUT_COUNT; ++i) {
        if (i == output || m_data.OutputLinkGroup()[static_cast<std::size_t>(i)] != group) continue;
        // Joining a group that has a member: the newcomer takes the member's settings.
        CKTV_OutData& joining = m_data.Output(output);
        joining.CopyFrom(m_data.Output(i));
        if (m_bConnected) {
            joining.StoreAll();
            m_link.Enqueue(Frames().BlockWrite(0, BLOCK_OUTPUT, output, true, true));
        }
        m_data.OutputLinkGroup()[static_cast<std::size_t>(output)] = group;
        return true;
    }
    m_data.OutputLinkGroup()[static_cast<std::size_t>(output)] = group;
    return false;
}

void CLinkController::ResetOutputLinks() {
    m_data.ResetOutputMap();
    m_pView->ResetOutputLinks();
}

// ---------------------------------------------------------------------------------------------
// Transfers

bool CLinkController::RequireConnection() {
    if (m_bConnected) return true;
    ShowMessage(PLEASE_LINK_TEXT);
    return false;
}

void CLinkController::QueueCounted(SendDataPtr frame) {
    if (!frame) return;
    frame->countsProgress = true;
    m_pBatchLast = frame.get();
    m_link.Enqueue(std::move(frame));
    ++m_progressCount;
}

void CLinkController::MarkLastQueued(bool down) {
    const int count = m_link.QueueCount();
    // Only a frame of this batch that is still the queue's last one may carry the end mark.
    if (m_pBatchLast && count > 0 && &m_link.Queue().At(count - 1) == m_pBatchLast) {
        if (down) m_pBatchLast->notifyDown = true;
        else m_pBatchLast->notifyUp = true;
    }
    m_pBatchLast = nullptr;
}

void CLinkController::FinishBatch(bool openDisplay) {
    m_progressRange = m_progressCount;
    m_pView->SetProgress(m_progressRange, 0);
    if (openDisplay) ShowTransferDisplay(TRANSFER_DISPLAY_OPEN);
}

void CLinkController::ShowTransferDisplay(int mode) {
    if (mode == TRANSFER_DISPLAY_CLOSE) m_state.transferBusy = false;
    else if (mode == TRANSFER_DISPLAY_OPEN) m_state.transferBusy = true;
    m_pView->ShowTransferDisplay(mode);
}

OperationResult CLinkController::StoreProgramToDevice(int n, bool fromEditor) {
    if (n < 0 || n > STORED_PROGRAM_COUNT) return {Outcome::Refused};
    if (!RequireConnection()) return {Outcome::NotLinked};
    m_progressCount = 0;
    if (fromEditor) m_data.StoreToImage();

    // A loaded program goes out with both input switches held off, so the processor never plays
    // half old, half new settings; the switches come back with the last two frames.
    std::uint8_t* micSwitch = m_image.Live().mic + MicOff::SWITCH;
    std::uint8_t* musicSwitch = m_image.Live().music + MicOff::SWITCH;
    const std::uint8_t savedMic = *micSwitch;
    const std::uint8_t savedMusic = *musicSwitch;
    if (!fromEditor) {
        *micSwitch = 0;
        *musicSwitch = 0;
        QueueCounted(Frames().GroupWrite(BLOCK_MIC, 0, SWITCH_GROUP));
        QueueCounted(Frames().GroupWrite(BLOCK_MUSIC, MUSIC_CHANNEL_BASE, SWITCH_GROUP));
    }
    QueueCounted(Frames().SystemWrite(ESystemItem::ProgramName, n));
    if (n == STORED_PROGRAM_COUNT) QueueCounted(Frames().BlockWrite(n, BLOCK_EFFECT, 0, true, true));
    QueueCounted(Frames().BlockWrite(n, BLOCK_MIC, 0, true, true));
    QueueCounted(Frames().BlockWrite(n, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, true, true));
    for (int c = 0; c < OUTPUT_COUNT; ++c) QueueCounted(Frames().BlockWrite(n, BLOCK_OUTPUT, c, true, true));
    if (!fromEditor) {
        *micSwitch = savedMic;
        *musicSwitch = savedMusic;
        QueueCounted(Frames().GroupWrite(BLOCK_MIC, 0, SWITCH_GROUP));
        QueueCounted(Frames().GroupWrite(BLOCK_MUSIC, MUSIC_CHANNEL_BASE, SWITCH_GROUP));
    }
    MarkLastQueued(true);
    FinishBatch(true);
    return {};
}

OperationResult CLinkController::StoreEffectToDevice(int n, bool fromEditor) {
    if (n != 0 && (n < FIRST_EFFECT_NUMBER || n > LAST_EFFECT_NUMBER)) return {Outcome::Refused};
    if (!RequireConnection()) return {Outcome::NotLinked};
    if (fromEditor) m_data.Effect().StoreAll();
    m_link.Enqueue(Frames().SystemWrite(ESystemItem::EffectName, n));
    m_link.Enqueue(Frames().BlockWrite(n, BLOCK_EFFECT, 0, true, true));
    return {};
}

OperationResult CLinkController::LoadProgramFromDevice(int n) {
    if (n < 0 || n > STORED_PROGRAM_COUNT) return {Outcome::Refused};
    // Edits made while the program downloads would be overwritten by it: stop marking them.
    m_state.linked = 0;
    if (!RequireConnection()) return {Outcome::NotLinked};
    if (n != 0) m_progressCount = 0;
    // n = 0 asks for the live program as it is; n = 1..10 makes the processor recall n.
    QueueCounted(Frames().ReadRequest(n, BLOCK_MIC, 0, true, true));
    if (n == 0 || n == STORED_PROGRAM_COUNT) QueueCounted(Frames().ReadRequest(n, BLOCK_EFFECT, 0, true, true));
    QueueCounted(Frames().ReadRequest(n, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, true, true));
    for (int c = 0; c < OUTPUT_COUNT; ++c) QueueCounted(Frames().ReadRequest(n, BLOCK_OUTPUT, c, true, true));
    MarkLastQueued(false);
    FinishBatch(true);
    return {};
}

OperationResult CLinkController::LoadEffectFromDevice(int n) {
    if (n < FIRST_EFFECT_NUMBER || n > LAST_EFFECT_NUMBER) return {Outcome::Refused};
    if (!RequireConnection()) return {Outcome::NotLinked};
    m_link.Enqueue(Frames().ReadRequest(n, BLOCK_EFFECT, 0, true, true));
    return {};
}

void CLinkController::SendSystemItem(ESystemItem item, int n) {
    if (!m_bConnected) return;
    m_link.Enqueue(Frames().SystemWrite(item, n));
}

OperationResult CLinkController::UploadAllPrograms() {
    if (!RequireConnection()) return {Outcome::NotLinked};
    m_progressCount = 0;
    for (int n = 1; n <= STORED_PROGRAM_COUNT; ++n) {
        QueueCounted(Frames().SystemWrite(ESystemItem::ProgramName, n));
        if (n == STORED_PROGRAM_COUNT) QueueCounted(Frames().BlockWrite(n, BLOCK_EFFECT, 0, false, true));
        QueueCounted(Frames().BlockWrite(n, BLOCK_MIC, 0, false, true));
        QueueCounted(Frames().BlockWrite(n, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, false, true));
        for (int c = 0; c < OUTPUT_COUNT; ++c) QueueCounted(Frames().BlockWrite(n, BLOCK_OUTPUT, c, false, true));
    }
    MarkLastQueued(true);
    FinishBatch(true);
    return {};
}

OperationResult CLinkController::UploadAllEffects() {
    if (!RequireConnection()) return {Outcome::NotLinked};
    m_progressCount = 0;
    for (int n = FIRST_EFFECT_NUMBER; n <= LAST_USER_EFFECT; ++n) {
        QueueCounted(Frames().SystemWrite(ESystemItem::EffectName, n));
        QueueCounted(Frames().BlockWrite(n, BLOCK_EFFECT, 0, false, false));
    }
    MarkLastQueued(true);
    FinishBatch(true);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Preset files

namespace {
OperationResult FileResult(PresetResult result) {
    return result == PresetResult::Ok ? OperationResult{} : OperationResult{Outcome::Failed, result};
}

bool IsBackupKind(PresetKind kind) { return kind == PresetKind::AllPrograms || kind == PresetKind::AllEffects; }
} // namespace

PresetResult CLinkController::SaveImage(const std::string& path, PresetKind kind) {
    std::string reason;
    const PresetResult result = SavePresetFromImage(m_image, path, kind, &reason);
    if (result != PresetResult::Ok) ShowMessage(PresetErrorText(result, kind, path, reason));
    return result;
}

std::string& CLinkController::PendingBackupPath(PresetKind kind) {
    return kind == PresetKind::AllEffects ? m_pendingAllEffectsPath : m_pendingAllProgramsPath;
}

OperationResult CLinkController::LoadPresetFile(PresetKind kind, const std::string& path) {
    if (path.empty()) return {Outcome::Cancelled};
    // Nothing changes in memory or on the line before the whole file has passed the check.
    const PresetCheck check = CheckPresetFile(path, kind);
    switch (check.result) {
    case PresetResult::Ok: break;
    case PresetResult::TooShort:
    case PresetResult::WrongLength:
        ShowMessage(PresetSizeText(kind, path, check.size));
        return FileResult(check.result);
    default: ShowMessage(PresetErrorText(check.result, kind, path)); return FileResult(check.result);
    }
    std::string question;
    if (!check.foreign.empty()) question = ForeignValuesText(path, check.foreign) + "\n" + PresetMsg::LoadAnyway.Pick();
    if (IsBackupKind(kind) && m_bConnected) {
        const BiText& replace =
            kind == PresetKind::AllPrograms ? PresetMsg::ReplacePrograms : PresetMsg::ReplaceEffects;
        std::string text = replace.Pick();
        text.replace(text.find("%1"), 2, path);
        question += (question.empty() ? "" : "\n\n") + text;
    }
    if (!question.empty() && !AskUser(question)) return {Outcome::Cancelled};
    // A program file leaves the live effect (name and block) as it was: the effect object is not
    // reloaded and the effect is not sent, so the image keeps the effect that the editor shows and
    // the processor holds, and a later save or store never pairs the file's effect name with the
    // editor's effect.
    EffectRecord liveEffect;
    std::memcpy(&liveEffect, PresetImageBytes(m_image, PresetKind::Effect).data(), sizeof liveEffect);
    PutPresetIntoImage(m_image, kind, check.bytes);
    switch (kind) {
    case PresetKind::Program:
        std::memcpy(PresetImageBytes(m_image, PresetKind::Effect).data(), &liveEffect, sizeof liveEffect);
        // Not as program 0 or 10: the effect object keeps what the user has.
        m_data.LoadFromRecord(m_image.Live(), -1);
        StoreProgramToDevice(0, false);
        RefreshAll();
        break;
    case PresetKind::Effect:
        m_data.Effect().LoadFromBlock(m_image.Live().effect);
        m_pView->SetNameField(GetNameField(m_image.Live().effectName, NAME_FIELD_SIZE));
        StoreEffectToDevice(0, false);
        RefreshAll();
        break;
    case PresetKind::AllPrograms: UploadAllPrograms(); break;
    case PresetKind::AllEffects: UploadAllEffects(); break;
    }
    return {};
}

OperationResult CLinkController::SavePresetFile(PresetKind kind, const std::string& path) {
    if (!IsBackupKind(kind)) {
        if (path.empty()) return {Outcome::Cancelled};
        if (kind == PresetKind::Program) m_data.StoreToImage();
        else m_data.Effect().StoreAll();
        return FileResult(SaveImage(FixPresetExtension(path, kind), kind));
    }
    if (!RequireConnection()) return {Outcome::NotLinked};
    if (const OperationResult chosen = ChooseBackupFile(kind, path); !chosen.Ok()) return chosen;
    m_progressCount = 0;
    // Marked requests: the answers fill the stored programs and the library, not the live ones.
    if (kind == PresetKind::AllPrograms) {
        for (int n = 1; n <= STORED_PROGRAM_COUNT; ++n) {
            if (n == STORED_PROGRAM_COUNT) QueueCounted(Frames().ReadRequest(n, BLOCK_EFFECT, 0, false, true));
            QueueCounted(Frames().ReadRequest(n, BLOCK_MIC, 0, false, true));
            QueueCounted(Frames().ReadRequest(n, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, false, true));
            for (int c = 0; c < OUTPUT_COUNT; ++c) QueueCounted(Frames().ReadRequest(n, BLOCK_OUTPUT, c, false, true));
        }
    } else {
        for (int n = FIRST_EFFECT_NUMBER; n <= LAST_USER_EFFECT; ++n)
            QueueCounted(Frames().ReadRequest(n, BLOCK_EFFECT, 0, false, true));
    }
    MarkLastQueued(false);
    // The effects' reads run without the transfer display.
    FinishBatch(kind == PresetKind::AllPrograms);
    return {};
}

OperationResult CLinkController::ChooseBackupFile(PresetKind kind, const std::string& path) {
    if (!IsBackupKind(kind)) return {Outcome::Refused};
    if (path.empty()) return {Outcome::Cancelled};
    PendingBackupPath(kind) = FixPresetExtension(path, kind);
    return {};
}

void CLinkController::WritePresetBackup(PresetKind kind) {
    if (!IsBackupKind(kind)) return;
    std::string& pending = PendingBackupPath(kind);
    if (pending.empty()) return;
    const bool ok = SaveImage(pending, kind) == PresetResult::Ok;
    // The effects' file is used once; the programs' stays chosen until the next backup.
    if (kind == PresetKind::AllEffects) pending.clear();
    m_pView->FileWritten(kind, ok);
}
