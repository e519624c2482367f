#pragma once

#include <string>

// The key that the calling application and the converter share unless the
// settings say otherwise.
inline constexpr const char* DefaultParamCipherKey = "TRUVEK";
// Key used when a caller passes an empty key; DefaultParamCipherKey unless the
// settings say otherwise.
extern std::string ParamCipherKey;

// Both never throw; any failure (a malformed cipher text included) gives "".
std::string EncodeParam(const std::string& plainText, const std::string& key);
std::string DecodeParam(const std::string& cipherText, const std::string& key);
