// A number of this install's own in every UID it makes up with the start root.
//
// The start root is shared by every install that keeps it, and the date text
// only tells instances apart on one host; two hosts converting at the same
// millisecond would make the same UIDs. So each install draws a number once
// (10 decimal digits, the first not 0) and keeps it in a small file beside the
// executable; the root then becomes start root + "." + number + ".". Where that
// folder cannot be written (a program folder), the number is kept for the
// account on this host instead, and where nothing can be kept a number is drawn
// for the run alone, with a level-10 "W" line. A configured root is used as it is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// ExePath + ExeFileName with the extension ".install" ("Tavrune.install").
std::string InstallFileName();
// UserStateFolder() + "tavrune" + delimiter + host name + ".install"; empty when
// the system names no folder for the account. The host's name is in it so that
// hosts sharing a home folder still keep numbers of their own.
std::string UserInstallFileName();

// The number a kept file holds: 10 decimal digits, the first not 0, then at most
// one line end. Anything else gives none.
std::optional<std::string> ParseInstallNumber(const std::string& text);
// A new number from the system's random source.
std::string DrawInstallNumber();

// The number kept in the first file that holds one or can be given one; a
// missing or empty file is given a new one under its lock, so instances that
// start together agree. A file holding anything else is left as it is, with a
// level-10 "W" line. When no file serves, a number drawn now, with a level-10
// "W" line. Never raises.
std::string KeptInstallNumber(const std::vector<std::string>& fileNames);

// The root of generated UIDs: MakeUidRoot(prefix), followed by installNumber and
// a dot when prefix is the start root. installNumber is asked only then.
std::string GeneratedUidRoot(const std::string& prefix, const std::function<std::string()>& installNumber);
