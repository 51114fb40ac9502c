// Replacing a file whole: the new contents go to a file of a unique name beside the target, made
// exclusively, and are renamed over the target only once complete. The replacement does no more
// than a plain write of the target could: a target its user may not write stays as it is, a
// symbolic link stays a link and its destination is replaced, and the new file keeps the old
// one's permission bits and, where the system allows it, its owner.
//
// Every failure fills `reason` (when given) with "<path>: <why>", the why in the system's words.
#pragma once

#include <cstdio>
#include <string>

// The file a write to `path` lands in: symbolic links followed to their end (also a dangling
// one, whose destination a write would create).
std::string ReplaceTargetOf(const std::string& path);

// Whether a plain write could change `target` (ReplaceTargetOf already applied): true when it does
// not exist yet, or is a regular file that can be opened for writing. A folder, a FIFO or a device
// there is refused without being opened.
bool CanReplace(const std::string& target, std::string* reason);

// Creates a new file beside `target` whose name did not exist before ("." + the target's name +
// a random part + suffix), open for writing in *file. False when none could be made.
bool CreateFileBeside(const std::string& target, const std::string& suffix, std::string* created, std::FILE** file,
                      std::string* reason);

// Gives the complete file `temp` the permission bits and owner of `target` (when it exists) and
// renames it over `target`. On failure `temp` is left for the caller to remove.
bool ReplaceWith(const std::string& temp, const std::string& target, std::string* reason);

// Opens a file by its UTF-8 name with a C stdio mode ("ab" to append, "rb", ...), on Windows
// through the wide-character call, which takes any name the file system holds.
std::FILE* OpenUtf8File(const std::string& path, const char* mode);
