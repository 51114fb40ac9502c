// The serial ports the system offers, for the connect dialog and `ktvctl ports`.
#pragma once

#include <string>
#include <vector>

struct SerialPortRecord {
    std::string devicePath;  // /dev/ttyUSB0
    std::string description; // what the driver or the adapter calls itself
    std::string portName;    // ttyUSB0: what the port list shows and the link opens
    bool bUsb = false;       // a USB adapter (it has a vendor ID)
    std::string displayName;
};

// Every port the system lists, in natural order of their names (ttyS2 before ttyS10).
// Pseudo-terminals are not listed; they open by their path.
std::vector<SerialPortRecord> EnumerateSerialPorts();

// Completes a record as the list needs it: an empty port name becomes the description, an empty
// display name the port name without a trailing " (...)" part.
void FinishPortRecord(SerialPortRecord& record);

// Puts records in natural order of their port names: digit runs compare as numbers, the rest
// without regard to case.
void SortPortRecords(std::vector<SerialPortRecord>& records);
