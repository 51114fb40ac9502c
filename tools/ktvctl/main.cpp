// ktvctl: the editor's core on the command line. Engineers inspect and compare preset files
// without the editor; device commands join the same table.
#include <cstdio>
#include <string>
#include <vector>

#include "CommandTable.h"
#include "DeviceCommands.h"
#include "VenueCommands.h"
#include "VenueRoomsCommand.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/Notifier.h"
#include "core/presets/SafeFile.h"
#include "platform/ConsoleOutput.h"
#include "platform/Platform.h"
#if KTV_WITH_QT
#include "serial/StopSignals.h"
#endif

namespace {

// Each table entry prints as its name and synopsis, then its summary cut at every '\n', with each
// piece on its own line indented six spaces, so a long summary lines up under its command. For
// example, "a\nb" prints "      a" and "      b".
void PrintUsage(std::FILE* to) {
    ConsoleWrite(to, "usage: ktvctl COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const CommandEntry& c : CommandTable()) {
        ConsolePrintf(to, "  %s %s\n", c.name, c.synopsis);
        std::string summary = c.summary;
        std::size_t start = 0;
        // The loop runs while start equals the size, so an empty summary, or one ending in '\n',
        // still prints a last empty indented line; the npos test below is the only way out.
        while (start <= summary.size()) {
            const std::size_t nl = summary.find('\n', start);
            const std::string line = summary.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            ConsolePrintf(to, "      %s\n", line.c_str());
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    // The options handled by main itself, the exit statuses shared by all commands, and the
    // language rule follow the table, since none of these is a table entry.
    ConsoleWrite(to, "\n  ktvctl --help        this text\n"
                     "  ktvctl --version     the version\n"
                     "\nExit status: 0 done, 1 the file is missing, unreadable or not of the expected kind or size,\n"
                     "2 unknown command or option or a bad option value, 3 the port cannot be opened or the\n"
                     "processor stops answering (no answer for several round trips as measured on the line, at\n"
                     "least half a second each; --timeout-scale F multiplies them), 4 a processor holds other\n"
                     "values than a restore sent (--verify), 5 another run held the venue folder D for the whole\n"
                     "wait (backup or restore --all), 6 restore --all restored every processor but one or more\n"
                     "listed without a backup, 7 venue drift found, 128 + N stopped by signal N (130 Ctrl-C,\n"
                     "143 SIGTERM) with the port closed and no output file. diff: 0 equal, 1 different, 2 trouble.\n"
                     "\nMessages and texts follow the locale (LC_ALL, LC_MESSAGES, LANG: zh... Chinese, anything\n"
                     "else English) unless --lang zh|en is given.\n");
}

} // namespace

// The table is built on the first call and kept for the life of the process. Both main and
// PrintUsage walk it in this order, so the order here is the order of the usage text. A name that
// appears twice ("backup", "restore", "venue") adds a second usage entry, and main runs only the
// first entry that matches.
const std::vector<CommandEntry>& CommandTable() {
    static const std::vector<CommandEntry> table = {
        {"report", "FILE [--program N] [--lang zh|en] [--format text|csv]",
         "the parameter report (92 rows, 10 columns) of the program in a .DataFile, or of\n"
         "program N (1..10) of an .ALLDataFile; in the locale's language, aligned text, unless told otherwise",
         RunReport},
        {"curves", "FILE [--program N]",
         "CSV of each channel's filter response in dB (EQ bands, high-pass and low-pass, without\n"
         "the channel level) at the 241 grid frequencies",
         RunCurves},
        {"info", "FILE | --port P [--id N]",
         "the kind of a preset file, its size and the names it holds; with --port, the names,\n"
         "system items and information text a processor holds, and the frames the line damaged",
         RunInfoCommand},
        {"diff", "A B | A --port P [--id N] [--lang zh|en] [--format text|csv]",
         "the values in which two preset files of one kind differ, or a .DataFile or .EffFile and\n"
         "the processor's live program, one line each as the report names them; exit status 0\n"
         "equal, 1 different, 2 trouble (as diff)",
         RunDiff},
        {"export", "FILE [--out FILE.json]",
         "any preset file as JSON text: every field by name in Hz, dB, octaves and words, with the\n"
         "raw code beside any value the editor would not produce (see schemas/preset.schema.json);\n"
         "--out refuses a preset file's name and the input itself",
         RunExport},
        {"import", "FILE.json --out FILE",
         "JSON text back to the preset file of the kind it names (the extension is added when\n"
         "missing); export then import gives the original file byte for byte",
         RunImport},
        {"eq", "export FILE [--program N] --channel CH",
         "the EQ bands and crossovers of channel CH (mic|music|effect|ML|MR|SL|SR|CE|SW) as filter\n"
         "text (Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41)\n"
         "eq import FILE [--program N] --channel CH --filters F.txt --out NEW\n"
         "  writes NEW with CH's bands taken from the filter text; what does not fit is listed on stderr\n"
         "eq auto FILE [--program N] --channel CH --measurement M.txt [--target T.csv] [--range LO-HI] --out NEW\n"
         "  writes NEW with EQ bands for CH's free bands that bring the measured room close to the\n"
         "  target (flat by default) over LO-HI hertz (40-16000; the subwoofer: its crossover band)\n"
         "eq commands take --lang zh|en for their messages (by default the locale's)",
         RunEq},
#if KTV_WITH_QT
        {"ports", "",
         "the serial ports of this machine: name, USB or not, description. P below is one of these\n"
         "names, a device path (such as the one ktvsim prints), a serial device server on the network\n"
         "as tcp://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (Telnet, RFC 2217), or sim, the built-in\n"
         "simulator; the device commands take --lang zh|en for their messages (by default the locale's)\n"
         "and --timeout-scale F for their time limits",
         RunPorts},
        {"search", "--port P", "asks every device ID 1..250 on the line; prints the IDs that answered", RunSearch},
        {"read", "--port P [--id N] --out FILE.DataFile", "saves the processor's live program as a program file",
         RunRead},
        {"backup", "--port P [--id N] [--programs FILE.ALLDataFile] [--effects FILE.ALLEffFile]",
         "saves the processor's stored programs 1..10 and its effects as files", RunBackupCommand},
        {"backup", "--port P --all --dir D [--ids LIST]",
         "searches the bus (or takes the IDs of LIST, such as 3,7,12 or 1..8) and saves every processor\n"
         "(stored programs, effects, live program, device information) into D/<id>/, listed with\n"
         "sizes and checksums of the bytes on the disk in D/manifest.json. A processor's folder is\n"
         "replaced only by a complete, synced backup; one that fails, is absent or is not reached keeps\n"
         "its previous backup and entry (\"kept the backup of <time>\") and the exit status is not 0.\n"
         "Ctrl-C leaves D as before but for the processors already backed up. Links in D are refused.\n"
         "Runs into one D take turns through D/.venue.lock (their processors are merged); a run that\n"
         "waits 30 s (times --timeout-scale) for another names its process and exits with 5",
         RunBackupCommand},
        {"restore",
         "--port P [--id N] [--programs FILE] [--effects FILE] [--live FILE.DataFile] [--verify]\n"
         "        [--force-foreign]",
         "sends stored programs, effects 11..20 and a live program with its effect (name and block)\n"
         "to the processor, in this order; --verify reads all of it back and names every value that\n"
         "differs (exit status 4), so a verified restore and diff --port agree. Before the port opens,\n"
         "a file not of exactly its kind's size, or holding a value the editor cannot produce, is\n"
         "refused (--force-foreign sends the latter as it is)",
         RunRestoreCommand},
        {"restore", "--port P --all --dir D [--verify] [--force-foreign]",
         "checks the whole of D/manifest.json and every file it lists (size, checksum, values) and\n"
         "sends nothing if anything is wrong; then restores every processor it lists, each from its\n"
         "own folder; one listed without a backup is reported and the others are restored (exit\n"
         "status 6 when nothing else failed)",
         RunRestoreCommand},
        {"set-id", "--port P [--id N] --new M", "gives the processor with ID N (default 1) the ID M", RunSetId},
        {"venue", "init --port P [--port Q ...] --out VENUE.json [--name NAME] [--force]",
         "searches the lines and writes a venue file with one room per processor found (\"Room <id>\")", RunVenue},
        {"venue",
         "status|drift|backup|push|undo VENUE.json [--rooms NAME,...] [--area A] [--parallel N]\n"
         "        [--retry-failed] [--format text|json]",
         "works on the venue's rooms, rooms on one line one after another, lines at once (at most N,\n"
         "default 8): status, drift (values differing from the room's reference), backup (into the\n"
         "venue's backup folder), push (the reference, after a backup of the room, read back) and undo\n"
         "(the last push's backup, read back). A table, or JSON lines; the state and an event log are\n"
         "kept beside the venue file; --retry-failed takes the rooms that failed or were absent last\n"
         "time. Exit status 0 every room done, 7 drift found, 3 a room failed, was absent or cancelled",
         RunVenue},
#endif
    };
    // The table is returned by reference to the single static copy; callers only read it.
    return table;
}

namespace {
// The text is copied byte by byte, and every C0 control, DEL (0x7F) and UTF-8 encoded C1 control
// is written as \xNN, so such bytes show as visible hex in a message. A '\n' is kept only when
// keepLineBreaks is set, which lets a message span lines. For example, "a\tb" becomes "a\x09b".
std::string Escaped(const std::string& text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // 0xC2 followed by a byte whose top three bits are 100 (0x80..0x9F) is exactly
        // U+0080..U+009F. 0xC2 0xA0 gives 0xA0 after the mask, so it is copied unchanged.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if ((c < 0x20 && !(c == '\n' && keepLineBreaks)) || c == 0x7F || c1) {
            // A C1 control (U+0080..U+009F) is two bytes in UTF-8; both are shown.
            for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i + k]));
                out += hex;
            }
            // The second byte of a C1 pair was already written by the loop above, so it is skipped
            // here.
            i += c1 ? 1 : 0;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
} // namespace

namespace {
// The subject stays set until the next SetMessageSubject call; while it is empty, messages carry
// no prefix.
std::string g_subject;
// The hook is called before each error or warning is written; a null pointer means nothing runs.
void (*g_beforeMessage)() = nullptr;
// The subject is escaped without line breaks, so the prefix always stays on the message's first
// line.
std::string SubjectPrefix() { return g_subject.empty() ? std::string() : Escaped(g_subject, false) + ": "; }
} // namespace

void SetMessageSubject(const std::string& subject) { g_subject = subject; }
void SetBeforeMessage(void (*hook)()) { g_beforeMessage = hook; }
// Shown escapes '\n' as well, which suits quoting a single value, such as an argument, inside one
// message line.
std::string Shown(const std::string& text) { return Escaped(text, false); }
// The output has the form "ktvctl: <subject>: <text>". Line breaks inside the text are kept, but
// the control bytes around them are escaped.
void PrintError(const std::string& text) {
    if (g_beforeMessage) g_beforeMessage();
    ConsolePrintf(stderr, "ktvctl: %s%s\n", SubjectPrefix().c_str(), Escaped(text, true).c_str());
}
void PrintWarning(const std::string& text) {
    if (g_beforeMessage) g_beforeMessage();
    ConsolePrintf(stderr, "ktvctl: %swarning: %s\n", SubjectPrefix().c_str(), Escaped(text, true).c_str());
}

// The flush makes the warning appear at once, before the caller starts to wait.
void TellWaiting(const std::string& text) {
    PrintWarning(text);
    ConsoleFlush();
}

// The notifier and the file-size setting are installed before any other step, so a core message
// during start-up already goes to stderr through PrintError.
int main(int argc, char** argv) {
    // Messages of the core (message boxes in the editor) go to stderr here.
    static CStderrNotifier notifier(PrintError);
    SetNotifier(&notifier);
    // A full disk or a file size limit is a failed write to report, not the end of the process.
    ReportFileSizeLimitAsError();

    // The console is prepared before the first write, because usage, version and error text all go
    // through ConsoleWrite and ConsolePrintf.
    PrepareConsole();
    // The locale's language unless a command's --lang says otherwise.
    g_bChinese = LocaleIsChinese() ? 1 : 0;
    // An empty list means no command was given. Usage then goes to stderr, not stdout, because it
    // is an error.
    const std::vector<std::string> args = CommandLineArguments(argc, argv);
    if (args.empty()) {
        PrintUsage(stderr);
        return ExitStatus(Exit::Usage);
    }
    // --help or -h anywhere in the arguments wins. For example, "ktvctl diff A B --help" prints
    // usage to stdout, exits 0 and runs nothing.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            PrintUsage(stdout);
            return ExitStatus(Exit::Ok);
        }
    }
    // --version is recognised only as the first argument; later on the line it is passed to the
    // command.
    if (args[0] == "--version") {
        ConsolePrintf(stdout, "ktvctl %s\n", KTV_VERSION);
        return ExitStatus(Exit::Ok);
    }
    // The command name must match exactly, and only the first entry with that name runs. Without
    // KTV_WITH_QT the device names are not in the table and end at the unknown-command error
    // below.
    for (const CommandEntry& c : CommandTable()) {
        if (args[0] != c.name) continue;
        // The command receives the arguments after its name. Its Exit value becomes the process
        // status through ExitStatus.
        int status = ExitStatus(c.run(CommandArgs(args.begin() + 1, args.end())));
        // What the command printed must reach its reader: a full disk behind standard output is a
        // failed write, not a success.
        ConsoleFlush();
        // Only a success is downgraded: an Ok run whose output failed to reach stdout exits with
        // the bad-file status, while a status that is already non-zero is kept as the command gave
        // it.
        if (std::ferror(stdout) && status == ExitStatus(Exit::Ok)) {
            PrintError("standard output: cannot be written");
            status = ExitStatus(Exit::BadFile);
        }
#if KTV_WITH_QT
        // A device command stopped by a signal has closed its port and removed its files.
        return CStopSignals::ExitStatus(status);
#else
        // Without Qt there is no stop-signal handling, so the command's status is returned as it
        // is.
        return status;
#endif
    }
    // The name is shown escaped, so control bytes in a mistyped argument print as \xNN.
    PrintError("unknown command '" + Shown(args[0]) + "' (see ktvctl --help)");
    return ExitStatus(Exit::Usage);
}
