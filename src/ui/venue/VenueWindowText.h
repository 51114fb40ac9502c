// The venue window's texts, each pair in one place.
#pragma once

#include "core/model/Language.h"

namespace VenueUi {

inline constexpr BiText kTitle{"场地", "Venue"};
inline constexpr BiText kFilter{"筛选（名称、区域、端口）", "Filter (name, area, port)"};

// Table columns, in order.
inline constexpr BiText kColumns[] = {
    {"房间", "Room"},
    {"区域", "Area"},
    {"端口 / ID", "Port / ID"},
    {"状态", "Status"},
    {"当前程序", "Live program"},
    {"差异", "Drift"},
    {"进度", "Progress"},
    {"上次备份", "Last backup"},
    {"上次结果", "Last result"},
};

// Status words.
inline constexpr BiText kOk{"正常", "OK"};
inline constexpr BiText kDrift{"有差异", "Drift"};
inline constexpr BiText kOffline{"离线", "Offline"};
inline constexpr BiText kFailed{"失败", "Failed"};
inline constexpr BiText kCancelled{"已取消", "Cancelled"};
inline constexpr BiText kUnknown{"未检查", "Not checked"};
inline constexpr BiText kWorking{"进行中", "Working"};
inline constexpr BiText kWaiting{"等待", "Waiting"};
inline constexpr BiText kColon{"：", ": "}; // between a status word and its reason, a name and its counts
inline constexpr BiText kDiffersMark{"推送未成功：在推送成功之前与参考不同",
                                     "A push did not succeed: it differs from the reference until a push does"};
inline constexpr BiText kPortId{"%1，ID %2", "%1, ID %2"};
inline constexpr BiText kLastSeen{"上次应答：", "Last answered: "};

// Operations, as the last result names them.
inline constexpr BiText kOperations[] = {
    {"状态", "status"}, {"差异", "drift"}, {"备份", "backup"}, {"推送", "push"}, {"撤销推送", "undo"},
};
// Outcomes, as RoomOutcome orders them.
inline constexpr BiText kOutcomes[] = {
    {"完成", "done"}, {"有差异", "differs"}, {"离线", "absent"}, {"失败", "failed"}, {"已取消", "cancelled"},
};

// Actions.
inline constexpr BiText kRefresh{"刷新状态", "Refresh"};
inline constexpr BiText kShowDrift{"查看差异…", "Show drift…"};
inline constexpr BiText kBackup{"备份", "Back up"};
inline constexpr BiText kPush{"推送参考…", "Push reference…"};
inline constexpr BiText kUndo{"撤销上次推送…", "Undo last push…"};
inline constexpr BiText kRetry{"重试失败的房间", "Retry failed"};
inline constexpr BiText kOpenRoom{"在主窗口中打开", "Open in main window"};
inline constexpr BiText kCancel{"取消", "Cancel"};
inline constexpr BiText kLog{"事件日志", "Event log"};
inline constexpr BiText kReady{"选择房间后执行操作；未选择时作用于列表中显示的全部房间。",
                               "Select rooms and choose an action; with none selected it acts on every room shown."};

// Roll-up.
inline constexpr BiText kVenueTotal{"全场", "Venue"};
inline constexpr BiText kNoArea{"（无区域）", "(no area)"};
inline constexpr BiText kRollUp{"正常 %1 · 有差异 %2 · 离线 %3 · 失败 %4", "OK %1 · drift %2 · offline %3 · failed %4"};

// Questions and messages.
inline constexpr BiText kPushQuestion{"将参考推送到 %1 个房间？每个房间先备份，再写入并校验。",
                                      "Push the reference to %1 of the venue's rooms? Each room is backed up first, "
                                      "then written and verified."};
inline constexpr BiText kUndoQuestion{"将 %1 个房间恢复到上次推送前的备份？",
                                      "Restore %1 of the venue's rooms to the backup taken before their last push?"};
inline constexpr BiText kNothingToRetry{"上次操作没有失败、离线或已取消的房间。",
                                        "No room failed, was offline or was cancelled in the last run."};
inline constexpr BiText kOpenOne{"请只选择一个房间在主窗口中打开。", "Select one room to open in the main window."};
inline constexpr BiText kBusy{"正在执行操作；请等待它结束或取消它。",
                              "An operation is running; wait for it or cancel it."};
inline constexpr BiText kLocked{"另一个编辑器或 ktvctl 正在处理此场地（进程 %1）；请稍后再试。",
                                "Another editor or ktvctl is working on this venue (process %1); try again "
                                "when it has finished."};
inline constexpr BiText kHeldHere{"此编辑器的另一个场地窗口正在处理同一文件夹中的场地；请等待它结束。",
                                  "Another venue window of this editor is working on a venue in the same folder; wait "
                                  "for it to finish."};
inline constexpr BiText kLockFailed{"无法锁定场地：", "The venue cannot be locked: "};
inline constexpr BiText kRunning{"%1：%2 个房间…", "Running (%1), rooms: %2…"};
inline constexpr BiText kFinished{"%1结束：%2 个完成，%3 个有差异，%4 个离线，%5 个失败，%6 个已取消",
                                  "Finished (%1): %2 done, %3 differ, %4 offline, %5 failed, %6 cancelled"};
inline constexpr BiText kCancelling{"正在取消：当前帧结束后停止…", "Cancelling: stopping after the frame in flight…"};
inline constexpr BiText kOpenVenue{"打开场地文件", "Open venue file"};
inline constexpr BiText kVenueFiles{"场地文件 (*.json)", "Venue files (*.json)"};
inline constexpr BiText kVenueMenu{"场地…", "Venue…"};

// A new venue from a search.
inline constexpr BiText kSearchMenu{"搜索新建场地…", "New venue from a search…"};
inline constexpr BiText kSearchTitle{"搜索新建场地", "New venue from a search"};
inline constexpr BiText kSearchLines{"要搜索的线路（串口、tcp://主机:端口、rfc2217://主机:端口或 sim）：",
                                     "Lines to search (a serial port, tcp://HOST:PORT, rfc2217://HOST:PORT or sim):"};
inline constexpr BiText kAddLine{"添加", "Add"};
inline constexpr BiText kRemoveLine{"移除", "Remove"};
inline constexpr BiText kVenueName{"场地名称：", "Venue name:"};
inline constexpr BiText kSearch{"搜索", "Search"};
inline constexpr BiText kSearching{"正在搜索 %1（第 %2 条，共 %3 条）…", "Searching %1 (line %2 of %3)…"};
inline constexpr BiText kNoLines{"请先添加至少一条要搜索的线路。", "Add at least one line to search first."};
inline constexpr BiText kNothingFound{"所列线路上没有找到处理器；未写入场地文件。",
                                      "No processor answered on the lines listed; no venue file was written."};
inline constexpr BiText kLineLost{"%1 上的搜索中断：连接在询问 ID %2 时断开；该线路上的房间未加入。",
                                  "The search on %1 ended early: the connection was lost while ID %2 was asked; "
                                  "no room of that line was added."};
inline constexpr BiText kSaveVenue{"保存场地文件", "Save venue file"};
inline constexpr BiText kReplaceVenue{"%1 已存在。要替换它吗？", "%1 exists. Replace it?"};
inline constexpr BiText kWriteFailed{"无法写入场地文件：", "The venue file cannot be written: "};

// The drift dialog.
inline constexpr BiText kDriftTitle{"差异", "Drift"};
inline constexpr BiText kDriftColumns[] = {
    {"房间", "Room"},      {"记录", "Record"},    {"通道", "Channel"},
    {"参数", "Parameter"}, {"参考", "Reference"}, {"房间中的值", "In the room"},
};
inline constexpr BiText kNoDrift{"所选房间与参考没有差异。", "The selected rooms do not differ from their reference."};
inline constexpr BiText kMoreDifferences{"……另有 %1 项", "… and %1 more"};
inline constexpr BiText kClose{"关闭", "Close"};

} // namespace VenueUi
