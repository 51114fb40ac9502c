// The rooms on an MQTT broker: retained state per field, availability by last will, set and
// recall topics, and discovery messages for home automation.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class CVenueService;

// Connects to the broker at `url` (mqtt://[user:password@]host[:port]) and serves until deleted.
// nullptr with `error` for a URL it cannot use.
std::unique_ptr<QObject> StartMqttBridge(CVenueService& service, const std::string& url, std::string* error);
