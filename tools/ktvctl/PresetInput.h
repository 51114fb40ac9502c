// A preset file named on the command line, read whole and checked for its kind and size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ExitCode.h"
#include "Options.h"
#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/model/NameField.h" // PrintableName, for the commands that show names
#include "core/presets/PresetFile.h"

struct PresetInput {
    std::string path;
    PresetKind kind = PresetKind::Program;
    std::uintmax_t fileSize = 0;
    // The format's bytes; for an all-effects file every complete record up to the twentieth
    // (at least the ten an editor loads).
    std::vector<std::uint8_t> bytes;
};

// Names the file's kind by its extension and reads it. Prints one message and returns
// Exit::BadFile when the file is missing, unreadable, of no preset kind or too short; warns
// (and goes on) when it is longer than its format; with `exact`, as for anything sent to a
// processor, a size other than the kind's is refused too. Never blocks on a FIFO or device.
Exit OpenPresetInput(const std::string& path, PresetInput* input, bool exact = false);

// The value of --program: 1..10, or 0 when the option is absent. Prints one message and returns
// false for anything else.
bool ProgramOption(const ParsedArgs& args, int* program);

// The program a report or curves command works on: the record of a program file, or record
// `program` (1..10, from --program) of an all-programs file. Prints one message and returns the
// exit code on a wrong kind, or on a program number given for a program file or missing for an
// all-programs file.
Exit SelectProgram(const PresetInput& input, int program, ProgramRecord* record);

// A model of the whole program, every object (the effect included) loaded from the record, on an
// image of its own (its live program is the record).
std::unique_ptr<SelfContainedModel> LoadProgramModel(const ProgramRecord& record);

// The whole road from a command's FILE argument and --program option to the loaded model, as
// report and curves use it. Prints one message and returns the exit code on any problem.
Exit LoadProgramArgument(const ParsedArgs& args, std::unique_ptr<SelfContainedModel>* model);

// Prints one message naming the first value of the file the editor cannot produce
// (PresetForeignValues) and returns Exit::BadFile; Exit::Ok when there is none.
Exit CheckProducible(const PresetInput& input);
