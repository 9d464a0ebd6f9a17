#pragma once

// How the demo prints: headings, results in words, version numbers.

#include <zstim/ZStimulator.h>

#include <cstdint>
#include <string>

namespace demo {

// The reason behind a result code, in words.
const char* resultText(ZResult result);

// Prints what was tried and how it went; true on success.
bool check(const char* what, ZResult result);

void heading(const char* title);

// A firmware version word as major.minor.
std::string version(std::uint16_t value);

}  // namespace demo
