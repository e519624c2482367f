/*
 * Defines the run's conversion record and clears it bytewise, which leaves every text field empty.
 */
#include "command/convert_data.h"

#include <cstring>

TDcmConvertData ConvertData;

void InitConvertData(TDcmConvertData& data) { std::memset(&data, 0, sizeof data); }
