#pragma once

#include <string>

// Key used when a caller passes an empty key; "TRUVEK" unless the settings say otherwise.
extern std::string ParamCipherKey;

// Both never throw; any failure (a malformed cipher text included) gives "".
std::string EncodeParam(const std::string& plainText, const std::string& key);
std::string DecodeParam(const std::string& cipherText, const std::string& key);
