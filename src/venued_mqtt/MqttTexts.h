// Every text the MQTT side of the service shows, in both languages.
#pragma once

#include "core/model/Language.h"

namespace MqttText {
// The broker's address.
inline constexpr BiText BAD_URL{"无法使用 MQTT 地址", "Unusable MQTT address"};
// ParseMqttUrl uses this for an unparsable URL, a scheme other than mqtt and a password without a
// user.
inline constexpr BiText URL_FORM{"应为 mqtt://[用户:密码@]主机[:端口]", "expected mqtt://[user:password@]host[:port]"};
// Used only for the mqtts scheme.
inline constexpr BiText URL_NO_TLS{"不支持 mqtts (TLS)，请用 mqtt://", "mqtts (TLS) is not supported; use mqtt://"};
inline constexpr BiText URL_NO_HOST{"缺少主机名", "no host"};
// Covers a path other than "/" as well as a query or a fragment.
inline constexpr BiText URL_PATH{"地址不能带路径或参数", "the address takes no path or query"};
inline constexpr BiText URL_PORT{"端口应为 1..65535", "the port must be 1..65535"};
inline constexpr BiText OPEN_LOGIN{"警告：MQTT 服务器不在本机且没有用户名和密码，网络上的任何人都能通过它控制房间",
                                   "warning: the MQTT broker is not on this machine and no user and password are "
                                   "given; anyone on the network can control the rooms through it"};
// Start reports this when library init or client creation fails.
inline constexpr BiText NO_CLIENT{"无法创建 MQTT 客户端", "cannot create an MQTT client"};
// Run prints this on stderr at most once per outage, with the broker's address and the library's
// reason.
inline constexpr BiText LOST{"无法连接 MQTT 服务器，稍后重试", "no connection to the MQTT broker; trying again"};
// OnConnect prints this with the broker's reason code text.
inline constexpr BiText REFUSED{"MQTT 服务器拒绝连接", "the MQTT broker refused the connection"};

// Commands refused before they reach the rooms.
inline constexpr BiText TOO_LONG{"命令过长", "the command is too long"};
inline constexpr BiText TOO_MANY{"等待执行的命令太多，此命令已丢弃", "too many commands waiting; this one was dropped"};
inline constexpr BiText BAD_PROGRAM{"程序号应为 1..10", "the program must be 1..10"};
inline constexpr BiText FLOOD{"MQTT 命令过多，已丢弃", "too many MQTT commands; dropped"};

// Home automation's names of a room's controls.
inline constexpr BiText MIC_VOLUME{"话筒音量", "Microphone volume"};
inline constexpr BiText MUSIC_VOLUME{"音乐音量", "Music volume"};
inline constexpr BiText EFFECT_VOLUME{"效果音量", "Effect volume"};
// The outputs' sound switches (off: muted), in output order.
inline constexpr BiText OUTPUTS[] = {{"左输出", "Output L"},      {"右输出", "Output R"},
                                     {"左环绕输出", "Output SL"}, {"右环绕输出", "Output SR"},
                                     {"中置输出", "Output CEN"},  {"超低音输出", "Output SW"}};
// The name of the sensor on a room's name topic.
inline constexpr BiText PROGRAM{"当前程序", "Program"};
// The name of the select whose options are the stored program numbers.
inline constexpr BiText RECALL{"调用程序", "Recall program"};
// The model of each room's device in discovery.
inline constexpr BiText PROCESSOR{"KTV 处理器", "KTV processor"};
// The model of the venue's device, the one every room's device refers to through via_device.
inline constexpr BiText SERVICE{"场所服务", "Venue service"};
// The name of the venue's binary sensor on the status topic.
inline constexpr BiText SERVICE_STATUS{"服务状态", "Service"};
} // namespace MqttText
