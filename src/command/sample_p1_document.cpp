#include "command/sample_p1_document.h"

#include "platform/code_page.h"
#include "util/define_types.h"

namespace {

// Three-character names, the first of which takes six bytes in most code pages:
// two bytes a character in the double-byte Asian code pages, two bytes a letter
// in UTF-8 for the Cyrillic and the Greek one.
const char16_t* const PatientNameCandidates[] = {u"\u738B\u79C0\u82F1", u"\u042F\u043D\u0430", u"\u0396\u03C9\u03AE"};

// The fixed patient name in the code page in force: the first candidate of six
// bytes. A single-byte code page has no three-character name of six bytes; there
// the name is the first candidate that the code page can spell (three bytes), or
// the first one with "?" for the letters it lacks.
std::string SamplePatientName() {
  std::string spellable;
  for (const char16_t* candidate : PatientNameCandidates) {
    std::string name = NarrowToAnsi(candidate);
    bool complete = name.find('?') == std::string::npos;
    if (complete && name.size() == 6) return name;
    if (complete && spellable.empty()) spellable = name;
  }
  return spellable.empty() ? NarrowToAnsi(PatientNameCandidates[0]) : spellable;
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

}  // namespace

std::string RandomSexText() { return RandomInt(2) == 1 ? "M" : "F"; }

std::string BuildSampleP1Xml() {
  RandomizeFromClock();
  std::string date = RandomDateText(5);
  std::string time = RandomTimeText();

  std::string xml = "<XML><VAUN><EXEPIN" + Attribute("DICOMType", "1000") + ">";

  std::string patientId = RandomDigits(8);
  xml += "<Patient" + Attribute("PatientID", patientId) + Attribute("PatientName", SamplePatientName());
  std::string sex = RandomSexText();
  std::string birthDate = RandomDateText(100);
  xml += Attribute("PatientSex", sex) + Attribute("PatientDOB", birthDate) + "></Patient>";

  std::string studyId = RandomDigits(8);
  std::string accessionNumber = RandomDigits(8);
  xml += "<Study" + Attribute("StudyDate", date) + Attribute("StudyTime", time) + Attribute("StudyID", studyId) +
         Attribute("AccessionNumber", accessionNumber) + Attribute("SOPClassUID", " 1.2.840.10008.5.1.4.1.1.7") +
         "></Study>";

  std::string seriesNumber = RandomDigits(8);
  xml += "<Series" + Attribute("SeriesDate", date) + Attribute("SeriesTime", time) +
         Attribute("SeriesNumber", seriesNumber) + Attribute("Modality", "OP") +
         Attribute("InstitutionName", "Sorvell IT Co., Ltd.") + Attribute("ModelName", "Data Convertor") +
         Attribute("Manufacturer", "QX-NAVE") + "></Series>";

  xml += "<Image" + Attribute("InstanceNumber", "1") + Attribute("Laterality", "L") +
         Attribute("ImageLaterality", "B") + Attribute("BurnedInAnnotation", "#NULL#") +
         Attribute("SamplesPerPixel", "1") + Attribute("Rows", "1000") + Attribute("Columns", "512") +
         Attribute("BitAllocated", "16") + Attribute("BitStored", "16") + Attribute("HighBit", "15") + "></Image>";

  xml += "</EXEPIN></VAUN></XML>";
  return xml;
}
