// The objects the writer makes, each a table of rows (object_table.h), and the
// file meta information every file starts with.
#pragma once

#include <span>

#include "dicom/object_table.h"

// Group 0002, in front of every object's data set.
std::span<const TObjectRow> FileMetaInformationRows();

// Secondary Capture Image Storage: every still unless another object takes it.
const TDicomObject& SecondaryCaptureObject();
// Ophthalmic Photography 8 Bit and 16 Bit Image Storage.
const TDicomObject& OphthalmicPhotographyObject();
// Video Photographic Image Storage: an MPEG stream wrapped whole.
const TDicomObject& VideoPhotographicObject();

// The object whose SOP class the record names; Secondary Capture for any other.
const TDicomObject& DicomObjectFor(const TDcmConvertData& record);
