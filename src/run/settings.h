#pragma once

#include <string>

// Reads the section "Tavrune" of the settings file into the run-state globals.
// Never throws.
void LoadSettings(const std::string& iniFileName);
