// Options of the DICOM writer, filled from the settings file.
#pragma once

#include <string>
#include <string_view>

// The acquisition device of an ophthalmic photograph unless the settings name another.
inline constexpr std::string_view DefaultAcquisitionDeviceCode = "409898007";  // Fundus Camera

// The root of generated UIDs unless the settings name another. An install that
// keeps it adds a component of its own to every UID it makes (uid_install.h).
inline constexpr std::string_view StartUidPrefix = "1.2.999.0.61.3.6.50";

// The object a still picture is written as.
enum class TDcmStillObject {
  SecondaryCapture,       // Secondary Capture Image Storage, the default
  OphthalmicPhotography,  // Ophthalmic Photography 8 or 16 Bit Image Storage
};

// How a still decoded from a picture is stored. A JPEG source and a video keep
// their own stream whatever this says.
enum class TDcmStillCompression {
  JpegBaseline,    // baseline JPEG of 24-bit colour, the default
  JpegLsLossless,  // lossless JPEG-LS of the picture's own samples
  Uncompressed,    // the picture's own samples, native
};

extern std::string DcmCharacterSet;       // Specific Character Set text, when not blank
extern std::string DcmUIDPreFix;          // root of generated UIDs
extern bool DcmWriteNullPIID;             // write an empty Issuer of Patient ID
extern bool DcmWriteSeriesDescription;    // fall back to the study description
extern TDcmStillObject DcmStillObject;    // what a still becomes
extern TDcmStillCompression DcmStillCompression;  // how a decoded still is stored
extern std::string DcmAcquisitionDevice;  // code value of an ophthalmic photograph's acquisition device

// Sets every option to its start value; the entry routine calls it with InitRunState.
void InitWriterSettings();
