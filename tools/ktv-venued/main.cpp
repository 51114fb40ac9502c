// ktv-venued VENUE.json: the venue service. It owns every room's line, keeps each room's values by
// name, and serves the venue's systems: a text protocol, HTTP with a WebSocket and the front desk's
// page, MQTT, and a frame port per room for the editor and ktvctl.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <string>

#include "core/model/Language.h"
#include "core/presets/SafeFile.h"
#include "core/venue/VenueFile.h"
#include "serial/StopSignals.h"
#include "venue_qt/VenueLock.h"
#include "venued/Access.h"
#include "venued/ControlServer.h"
#include "venued/VenueDaemon.h"
#include "venued_http/HttpService.h"
#include "venued_mqtt/MqttBridge.h"

namespace {

constexpr quint16 DEFAULT_CONTROL_PORT = 7320;

// This text goes to stdout for --help. It goes to stderr when an option is unknown or no venue
// file is given.
const char* USAGE = "usage: ktv-venued VENUE.json [--control HOST:PORT] [--http HOST:PORT] [--mqtt URL]\n"
                    "                  [--tokens FILE] [--poll-ms N]\n"
                    "  --control   the text protocol (default 127.0.0.1:7320)\n"
                    "  --http      HTTP/JSON, the WebSocket and the front desk's page (off unless given)\n"
                    "  --mqtt      mqtt://[USER:PASSWORD@]HOST[:PORT]: the rooms on an MQTT broker\n"
                    "  --tokens    lines \"control TOKEN\" or \"read TOKEN\"; needed to listen beyond loopback\n"
                    "  --poll-ms   how often each room's values are read (default 1000, at least 200)\n"
                    "Port 0 takes a free port. Each address listened on is printed at start, one a line.\n";

// Prints to stderr and returns the status, so a caller can write `return Fail(...)`. Argument
// errors pass 2, a held lock passes 5, and everything else gets 1.
int Fail(const std::string& text, int status = 1) {
    std::fprintf(stderr, "ktv-venued: %s\n", text.c_str());
    return status;
}

// "HOST:PORT", "[v6]:PORT" or ":PORT" (loopback).
bool SplitAddress(const std::string& text, std::string* host, quint16* port) {
    // The last colon splits off the port, so "[::1]:8080" gives "[::1]" and then "::1" once the
    // brackets are stripped. ":7320" leaves an empty host, which becomes 127.0.0.1.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    *host = text.substr(0, colon);
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    if (host->empty()) *host = "127.0.0.1";
    bool ok = false;
    // toUInt rejects empty or non-numeric text, so "host:" fails. "host:70000" parses but fails
    // the 65535 check. Port 0 is accepted and takes a free port.
    const uint n = QString::fromStdString(text.substr(colon + 1)).toUInt(&ok);
    if (!ok || n > 65535) return false;
    *port = static_cast<quint16>(n);
    return true;
}

// Flushing after each line lets a script reading a pipe see each address as soon as it is printed,
// not when the buffer fills.
void Print(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The service's own messages and its log are in English; each client picks its language.
    g_bChinese = 0;
    // A full disk or a file size limit fails the log's write instead of ending the service.
    ReportFileSizeLimitAsError();
    CStopSignals stops;
    // A stop signal ends the event loop with status 0. app.exec() then returns and the teardown
    // after it runs.
    QObject::connect(&stops, &CStopSignals::Stopped, &app, [&app](int) { app.exit(0); });

    // Only the control server has a default. An empty http, mqtt or tokens string leaves that
    // feature off.
    std::string venuePath, control = "127.0.0.1:" + std::to_string(DEFAULT_CONTROL_PORT), http, mqtt, tokens;
    int pollMs = 1000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const std::string a = args[i].toStdString();
        // Takes the option's value by advancing i past it. It returns false when the option is the
        // last argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i].toStdString();
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--control") {
            if (!value(&control)) return Fail("--control needs HOST:PORT", 2);
        } else if (a == "--http") {
            if (!value(&http)) return Fail("--http needs HOST:PORT", 2);
        } else if (a == "--mqtt") {
            if (!value(&mqtt)) return Fail("--mqtt needs a URL", 2);
        } else if (a == "--tokens") {
            if (!value(&tokens)) return Fail("--tokens needs a file", 2);
        } else if (a == "--poll-ms") {
            bool ok = false;
            // The comma expression stores the parsed number in pollMs and then tests ok. Values
            // must lie in 200..3600000, so "150", "abc" and a missing value all fail with status
            // 2.
            if (!value(&v) || (pollMs = QString::fromStdString(v).toInt(&ok), !ok) || pollMs < 200 || pollMs > 3600000)
                return Fail("--poll-ms needs milliseconds, 200 or more", 2);
        } else if (!a.empty() && a[0] == '-') {
            std::fputs(USAGE, stderr);
            return Fail("unknown option " + a, 2);
        } else if (venuePath.empty()) {
            venuePath = a;
        } else {
            return Fail("one venue file only", 2);
        }
    }
    if (venuePath.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    Venue venue;
    std::string error;
    if (!LoadVenue(venuePath, &venue, &error)) return Fail(error);
    CAccess access;
    // Tokens are loaded only when a file is given. Without one, access holds no tokens, which the
    // HTTP check below relies on.
    if (!tokens.empty() && !access.Load(tokens, &error)) return Fail(error);
    std::string controlHost, httpHost;
    quint16 controlPort = 0, httpPort = 0;
    // Both addresses are parsed before the lock is taken, so a bad address costs nothing.
    if (!SplitAddress(control, &controlHost, &controlPort))
        return Fail("--control " + control + ": expected HOST:PORT", 2);
    if (!http.empty() && !SplitAddress(http, &httpHost, &httpPort))
        return Fail("--http " + http + ": expected HOST:PORT", 2);

    // The service owns the venue's lines: no venue run may use them meanwhile.
    CVenueLock lock(venue.folder);
    long holder = 0;
    std::string holderCommand, reason;
    // The lock is taken before the daemon starts or any port listens. A holder is reported with
    // its process and command line (status 5). Any other failure prints its reason (status 1).
    switch (lock.Take(0, "ktv-venued " + venuePath, &holder, &holderCommand, &reason)) {
    case LockTake::Taken: break;
    case LockTake::Held:
        return Fail(venuePath + ": held by process " + std::to_string(holder) +
                        (holderCommand.empty() ? "" : " (" + holderCommand + ")"),
                    5);
    default: return Fail(venuePath + ": " + reason);
    }

    LineTiming timing;
    timing.pollMs = pollMs;
    // The offline retry is four poll periods but at least 5 s. pollMs 1000 gives 5000, and pollMs
    // 2000 gives 8000.
    timing.offlineRetryMs = std::max(5000, pollMs * 4);
    CVenueDaemon daemon(venue, timing);
    if (!daemon.ListenFramePorts(&error)) return Fail(error);
    CControlServer controlServer(daemon, access);
    if (!controlServer.Listen(controlHost, controlPort, &error)) return Fail(error);
    std::unique_ptr<QObject> httpService;
    QString httpUrl;
    if (!http.empty()) {
        // HTTP on a non-loopback host is refused unless a tokens file supplied tokens.
        if (!IsLoopbackHost(httpHost) && !access.HasTokens())
            return Fail("http " + httpHost + ": listening beyond this computer needs tokens (--tokens FILE)");
        QString qerror;
        httpService = StartHttpService(daemon, access, QString::fromStdString(httpHost), httpPort, &httpUrl, &qerror);
        if (!httpService) return Fail(qerror.toStdString());
    }
    std::unique_ptr<QObject> mqttBridge;
    if (!mqtt.empty()) {
        mqttBridge = StartMqttBridge(daemon, mqtt, &error);
        if (!mqttBridge) return Fail(error);
    }

    // These lines are printed only after every listener has started. So each line carries the port
    // actually bound, even when port 0 was asked for.
    Print("control " + controlServer.Url());
    if (httpService) Print("http " + httpUrl.toStdString());
    for (const VenueRoom& room : venue.rooms) Print("room " + room.name + " " + daemon.FramePortOf(room.name));

    const int status = app.exec();
    // The MQTT bridge and HTTP service are ended here, in reverse start order. This happens while
    // the daemon and access they were started with still exist.
    mqttBridge.reset();
    httpService.reset();
    // A stop signal is the ordinary way a service ends (systemd sends SIGTERM): status 0.
    return status;
}
