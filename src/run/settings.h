#pragma once

#include <string>

// Reads the section "Tavrune" of the settings file into the run-state globals.
// A value of DcmStillObject or DcmAcquisitionDevice that names nothing known
// keeps the default and is logged (10, "W") once the log level is read. Never throws.
void LoadSettings(const std::string& iniFileName);
