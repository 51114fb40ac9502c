/*
 * Builds the port list from the ports QSerialPortInfo reports. Each port becomes a record;
 * FinishPortRecord fills its missing names; records still without a port name are dropped. The
 * rest are ordered by SortPortRecords, which compares port names with NaturalLess.
 */
#include "serial/SerialPortList.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cctype>

namespace {
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Natural order: "ttyS2" < "ttyS10", "COM3" < "com4".
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Compare the runs as numbers without converting: skip leading zeros, then length, then digits.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Leading zeros are skipped, but each run keeps at least one digit. The run with fewer
            // remaining digits is the smaller number: "ttyS2" against "ttyS10" gives lengths 1 and
            // 2, so true.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            // Runs of equal length compare character by character the same way as numerically.
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const int la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb) return la < lb;
        ++i;
        ++j;
    }
    // Equal names, such as "COM3" and "com3", give false both ways, so stable_sort keeps the order
    // in which the system listed them.
    return a.size() - i < b.size() - j;
}
} // namespace

void FinishPortRecord(SerialPortRecord& record) {
    if (record.portName.empty()) record.portName = record.description;
    if (record.displayName.empty()) {
        std::string name = record.portName;
        // A trailing " (...)" part is cut off: a port name "USB Serial (COM3)" becomes "USB
        // Serial".
        if (!name.empty() && name.back() == ')') {
            const std::size_t open = name.rfind(" (");
            if (open != std::string::npos) name.erase(open);
        }
        record.displayName = name;
    }
}

void SortPortRecords(std::vector<SerialPortRecord>& records) {
    std::stable_sort(records.begin(), records.end(), [](const SerialPortRecord& a, const SerialPortRecord& b) {
        return NaturalLess(a.portName, b.portName);
    });
}

std::vector<SerialPortRecord> EnumerateSerialPorts() {
    std::vector<SerialPortRecord> records;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortRecord r;
        r.devicePath = Utf8(info.systemLocation());
        r.description = Utf8(info.description());
        r.portName = Utf8(info.portName());
        r.bUsb = info.hasVendorIdentifier();
        // Only records with both a description and a port name get this form here;
        // FinishPortRecord fills in the others.
        if (!r.description.empty() && !r.portName.empty()) r.displayName = r.description + " (" + r.portName + ")";
        FinishPortRecord(r);
        // After FinishPortRecord, the port name is empty only when the description was empty too.
        if (!r.portName.empty()) records.push_back(std::move(r));
    }
    SortPortRecords(records);
    return records;
}
