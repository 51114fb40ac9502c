#include "venued_mqtt/MqttBridge.h"

std::unique_ptr<QObject> StartMqttBridge(CVenueService&, const std::string&, std::string* error) {
    *error = "MQTT is not built yet";
    return nullptr;
}
