// Fixed-width text fields of the image: channel, program and effect names and the information
// lines. The Put routines refuse an over-long text with the message "char Len error!" and return
// false, leaving the field untouched.
#pragma once

#include <cstdint>
#include <string>

// Name: characters, spaces up to byte width - 2, NUL in byte width - 1 (text shorter than width).
bool PutNameField(std::uint8_t* field, int width, const std::string& text);
// Characters, then NUL bytes to the end (text shorter than width).
bool PutZeroField(std::uint8_t* field, int width, const std::string& text);
// Characters, then spaces to the end, no terminator (text of at most width characters).
bool PutTextField(std::uint8_t* field, int width, const std::string& text);
// width - 1 bytes (name) or all width bytes (text), up to the first NUL, blanks stripped at
// both ends.
std::string GetNameField(const std::uint8_t* field, int width);
std::string GetTextField(const std::uint8_t* field, int width);
// A name field as text to print: at most `width` - 1 bytes up to the first NUL, spaces trimmed at
// both ends, every byte outside printable ASCII (and the backslash) written as \xNN, so that
// foreign bytes cannot garble a terminal or a file and two different names never read alike.
std::string PrintableName(const std::uint8_t* field, int width);
