// A DICOM object as the writer makes it: the rows of its data set in the order
// of the file, each naming its tag, its value representation, where its value
// comes from and whether it stays in the file when that value is empty. The
// composer walks the rows of the object it is given; a new object is a new
// table of rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command/convert_data.h"
#include "dicom/ophthalmic_photography.h"
#include "dicom/value_representation.h"

struct TInstanceCreation {
  std::string date;  // "yyyyMMdd", or the record's ImageDate when it is no date
  std::string time;  // "hhnnss", or the record's ImageTime
};

// What the value of a row may be drawn from.
struct TObjectInput {
  const TDcmConvertData& record;
  const TInstanceCreation& creation;
  std::string transferSyntax;  // the UID the file meta group states
};

// A row's value, or none when the row is left out of this file altogether.
using TRowText = std::optional<std::string>;
using TTextSource = TRowText (*)(const TObjectInput&);
// The one coded item of a sequence row.
using TCodeSource = const TCodedConcept& (*)(const TObjectInput&);

// A row whose value is empty is left out of the file unless it is Kept: then it
// is written with zero length (a type 2 element of the object).
enum class TWhenEmpty : std::uint8_t { Dropped, Kept };

// Where a row's value comes from. A row with neither function has the fixed
// text; a sequence row without a code function holds no items.
struct TRowSource {
  std::string_view fixed{};
  TTextSource text = nullptr;
  TCodeSource code = nullptr;
};

constexpr TRowSource Fixed(std::string_view text) { return {text, nullptr, nullptr}; }
constexpr TRowSource From(TTextSource text) { return {{}, text, nullptr}; }
constexpr TRowSource ItemOf(TCodeSource code) { return {{}, nullptr, code}; }
// Group lengths, sequences without items, pixel data: the serialiser supplies the value.
constexpr TRowSource NoValue() { return {}; }

struct TObjectRow {
  std::uint16_t group;
  std::uint16_t element;
  TVr vr;
  TRowSource source;
  TWhenEmpty whenEmpty = TWhenEmpty::Dropped;
};

struct TDicomObject {
  std::string_view name;
  // True when the record's SOP class is one this object is written for.
  bool (*writes)(const TDcmConvertData& record);
  // Sets the record's picture attributes the object fixes, before any row is drawn.
  void (*prepare)(TDcmConvertData& record);
  std::span<const TObjectRow> rows;
};
