// The value representations this writer emits and what the encoder needs to
// know of each: how its length is written, what pads a value of odd length, and
// which characters its values may hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum class TVr : std::uint8_t { AT, CS, DA, DS, DT, FL, IS, LO, OB, OW, PN, SH, SQ, TM, UI, UL, US };

enum class TLengthForm : std::uint8_t {
  Short,  // two VR characters, then a 2-byte length
  Long,   // two VR characters, 00 00, then a 4-byte length
};

// The characters a value may hold.
enum class TRepertoire : std::uint8_t {
  Binary,    // bytes, not text
  Default,   // the basic G0 set only: codes, numbers, dates, UIDs
  Extended,  // text that Specific Character Set (0008,0005) may extend: names and descriptions
};

struct TVrFacts {
  std::string_view name;  // the two characters written into the element
  TLengthForm lengthForm;
  std::uint8_t padding;  // appended to a value of odd length
  TRepertoire repertoire;
};

const TVrFacts& FactsOf(TVr vr);

// The VR written as name (exactly two upper-case characters); none for a name
// this writer does not emit.
std::optional<TVr> VrNamed(std::string_view name);

// Whether an element of the VR named so has a 4-byte length in explicit VR data
// sets, for every VR of the standard, those this writer never emits included:
// what a reader of other writers' files needs.
bool HasLongLengthForm(std::string_view name);
