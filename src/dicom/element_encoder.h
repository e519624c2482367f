// The element table and the encoder of one data element in explicit VR little
// endian into the fixed header block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dicom/value_representation.h"

constexpr std::size_t HeaderBufferSize = 10240;
// Every short-form length field fits 16 bits because no element can outgrow the block.
static_assert(HeaderBufferSize <= 0xFFFF);

// Everything from the preamble to the header of the pixel stream's fragment item.
using THeaderBuffer = std::array<std::uint8_t, HeaderBufferSize>;

constexpr std::size_t DcmMetaDataCapacity = 256;

// Rows in the order of the file; groups ascending, the items of a sequence right
// after the sequence row. Values are texts; group lengths, sequences, items and
// pixel data carry none because the serialiser supplies them.
struct TDcmMetaData {
  std::int32_t RowCount = 0;
  std::array<std::int32_t, DcmMetaDataCapacity> Groups{};
  std::array<std::int32_t, DcmMetaDataCapacity> Elements{};
  std::array<TVr, DcmMetaDataCapacity> VRs{};
  std::array<std::string, DcmMetaDataCapacity> Values;
  // Rows written with zero length when their value is empty; other empty rows are left out.
  std::array<bool, DcmMetaDataCapacity> KeepEmpty{};
};

// Encodes one element at position and advances position by its size.
//   integerValue: 0 or more writes its low 16 bits as the value; -1 for none.
//   lengthOrNumber: item length (-1 undefined), UL value, or the Pixel Data
//     length field (-1 undefined); -1 otherwise.
// An element whose value is empty is left out unless keepEmpty. Raises
// EDcmInternalError (nothing written) when the element does not fit the block.
void WriteDicomElement(THeaderBuffer& headerBuffer, std::int32_t integerValue, std::int32_t lengthOrNumber,
                       std::uint32_t& position, std::int32_t group, std::int32_t element, TVr vr,
                       std::string_view value, bool keepEmpty = false);

// The same for a VR given by its two-character name, as a dump shows it; raises
// EDcmInternalError (nothing written) for a name the writer does not emit.
void WriteDicomElement(THeaderBuffer& headerBuffer, std::int32_t integerValue, std::int32_t lengthOrNumber,
                       std::uint32_t& position, std::int32_t group, std::int32_t element, std::string_view vrName,
                       std::string_view value, bool keepEmpty = false);

// Appends raw bytes to the block (the offsets of the Basic Offset Table);
// raises EDcmInternalError when they do not fit.
void WriteHeaderBytes(THeaderBuffer& headerBuffer, std::uint32_t& position, const std::uint8_t* bytes,
                      std::size_t count);
