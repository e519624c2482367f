// What the migration report shows of a DICOM file: who and what it holds, and
// where its pixels are. Read from the file's bytes as an archive will read them,
// not from the batch's own records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TDicomFacts {
  std::string transferSyntaxUid;
  std::string sopClassUid;
  std::string sopInstanceUid;
  std::string studyInstanceUid;
  std::string patientName;  // UTF-8, from the file's character set
  std::string patientId;
  std::string laterality;   // Image Laterality, else Laterality
  std::string date;         // Study Date, else Content Date, as stored (YYYYMMDD)
  std::string photometric;
  int rows = 0;
  int columns = 0;
  int samplesPerPixel = 1;
  int bitsAllocated = 8;
  int bitsStored = 8;
  int pixelRepresentation = 0;
  int planarConfiguration = 0;
  int frames = 1;
  double frameTimeMs = 0;   // Frame Time, else 1000 / Cine Rate; 0 when neither is given
  // Native pixel data as it lies in the file, or the fragments of the first
  // frame of encapsulated data, in order. Views into the bytes read.
  std::span<const std::uint8_t> nativePixels;
  std::vector<std::span<const std::uint8_t>> fragments;
  bool encapsulated = false;
};

// Reads a Part 10 file (preamble, "DICM", Explicit VR Little Endian meta and
// data set; Implicit VR Little Endian data sets too). Gives false with the
// reason when the bytes are not such a file or end inside an element that
// matters; elements after the pixel data are not read.
bool ReadDicomFacts(std::span<const std::uint8_t> bytes, TDicomFacts& facts, std::string& reason);
