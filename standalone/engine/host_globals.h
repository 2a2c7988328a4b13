#pragma once
// Process-wide values of the standalone program that the engine reads: the current sample
// rate (44100 until the application or the audio host sets another), the application's
// name as plug-ins see it in the product string, and the program's folder, beside which
// the click samples lie.

#include <string>

float currentSampleRate();
void setCurrentSampleRate(float rate);

// Narrow (UTF-8) text; empty until the application sets it at start-up.
std::string applicationName();
void setApplicationName(const std::string& name);

// The folder of the running executable, without a final separator ("" when unknown), or
// the folder set in its place (tests and tools that keep their clicks elsewhere).
std::string programFolder();
void setProgramFolder(const std::string& folder);  // "" returns to the executable's folder
// The executable's file name without folder and extension.
std::string programFileStem();
