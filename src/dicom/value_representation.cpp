/*
 * Keeps the facts of each value representation in one constant table and answers lookups both
 * ways: from enumerator to row, and from two-letter name back to enumerator. Both directions work
 * only while the rows stand in enumerator order. The length-form test has a list of its own,
 * because it must also know names that have no row.
 */
#include "dicom/value_representation.h"

#include <array>

#include "dicom/dcm_messages.h"

namespace {

// In the order of TVr, which FactsOf checks once.
constexpr std::array<TVrFacts, 17> VrTable = {{
    {"AT", TLengthForm::Short, ' ', TRepertoire::Binary},
    {"CS", TLengthForm::Short, ' ', TRepertoire::Default},
    {"DA", TLengthForm::Short, ' ', TRepertoire::Default},
    {"DS", TLengthForm::Short, ' ', TRepertoire::Default},
    {"DT", TLengthForm::Short, ' ', TRepertoire::Default},
    {"FL", TLengthForm::Short, 0x00, TRepertoire::Binary},
    {"IS", TLengthForm::Short, ' ', TRepertoire::Default},
    {"LO", TLengthForm::Short, ' ', TRepertoire::Extended},
    {"OB", TLengthForm::Long, 0x00, TRepertoire::Binary},
    {"OW", TLengthForm::Long, 0x00, TRepertoire::Binary},
    {"PN", TLengthForm::Short, ' ', TRepertoire::Extended},
    {"SH", TLengthForm::Short, ' ', TRepertoire::Extended},
    {"SQ", TLengthForm::Long, 0x00, TRepertoire::Binary},
    {"TM", TLengthForm::Short, ' ', TRepertoire::Default},
    {"UI", TLengthForm::Short, 0x00, TRepertoire::Default},
    {"UL", TLengthForm::Short, ' ', TRepertoire::Binary},
    {"US", TLengthForm::Short, ' ', TRepertoire::Binary},
}};

// US is the last enumerator with value 16, so 17 rows are needed; a VR added to the enum needs its
// row at the same position.
static_assert(VrTable.size() == static_cast<std::size_t>(TVr::US) + 1, "one row per TVr");

}  // namespace

const TVrFacts& FactsOf(TVr vr) {
  const auto index = static_cast<std::size_t>(vr);
  // Every enumerator has a row, so only a number cast to TVr gets here.
  if (index >= VrTable.size()) throw EDcmInternalError(DcmMessages::UnknownValueRepresentation("?"));
  return VrTable[index];
}

bool HasLongLengthForm(std::string_view name) {
  static constexpr std::string_view LongForms[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                   "SV", "UC", "UN", "UR", "UT", "UV"};
  for (std::string_view form : LongForms)
    if (form == name) return true;
  return false;
}

std::optional<TVr> VrNamed(std::string_view name) {
  for (std::size_t index = 0; index < VrTable.size(); ++index) {
    // The row number is the enum value: "DA" is found at index 2, which is TVr::DA.
    if (VrTable[index].name == name) return static_cast<TVr>(index);
  }
  return std::nullopt;
}
