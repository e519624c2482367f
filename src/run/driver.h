#pragma once

// Converts the source named by the second command document into the DICOM file;
// true when the writer reported that it wrote the file.
bool ProcessImgRVX();
