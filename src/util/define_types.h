// Globals and services shared by every module: the log writer and its state,
// the parameter cipher and the small text and date/time helpers.
#pragma once

#include "util/date_time.h"
#include "util/log_settings.h"
#include "util/log_writer.h"
#include "util/param_cipher.h"
#include "util/random_source.h"
#include "util/text_helpers.h"
