/*
 * Supplies the rows of the file meta group and picks the object that describes the rest of the
 * file for a given record.
 */
#include "dicom/dicom_objects.h"

#include <string_view>

#include "dicom/object_values.h"

namespace {

constexpr std::string_view ImplementationClassUid = "1.2.9.4.6.305716.2684.30.15.8";
constexpr std::string_view ImplementationVersionName = "1.0";

using namespace ObjectValues;

// Rows are encoded in this order, so they stay ascending by element, with the group length first
// to open the group.
constexpr TObjectRow FileMetaRows[] = {
    {0x0002, 0x0000, TVr::UL, NoValue()},
    {0x0002, 0x0001, TVr::OB, NoValue()},  // the version, 00 01, which the serialiser writes
    {0x0002, 0x0002, TVr::UI, From(&SopClassUid)},
    {0x0002, 0x0003, TVr::UI, From(&SopInstanceUid)},
    {0x0002, 0x0010, TVr::UI, From(&TransferSyntaxUid)},
    {0x0002, 0x0012, TVr::UI, Fixed(ImplementationClassUid)},
    {0x0002, 0x0013, TVr::SH, Fixed(ImplementationVersionName)},
};

}  // namespace

std::span<const TObjectRow> FileMetaInformationRows() { return FileMetaRows; }

const TDicomObject& DicomObjectFor(const TDcmConvertData& record) {
  // The first object that accepts the record wins; an unknown SOP class falls through to Secondary
  // Capture.
  for (const TDicomObject* object : {&VideoPhotographicObject(), &OphthalmicPhotographyObject()}) {
    if (object->writes(record)) return *object;
  }
  return SecondaryCaptureObject();
}
