// The strips of a TIFF picture into bitmap rows: each strip's stored bytes are
// taken from the file in order, expanded and converted (on several threads for a
// big picture), and the bitmap's rows watcher hears of rows in order, once every
// strip above them is done.
//
// Contract: ReadStrips raises what the decoders (EDecodeError), the sample
// conversion (EColorConversionError) and the memory (EOutOfMemory) raise; when
// several strips fail, the error is that of the first of them in the file, as if
// the strips had gone one by one. Strip data that is short raises nothing: the
// rows it leaves unfilled stay black (zero), and one warning says which rows
// were filled and where the data ended or broke. A picture none of whose strips
// holds any data raises EInvalidGraphic: it would be all fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;
class TByteSource;

namespace TiffReader {

struct TTiffLayout;
class TTiffSamples;

// The source's offsets count from `base`; the bitmap has its size and format.
void ReadStrips(TByteSource& source, std::uint64_t base, const TTiffLayout& layout, TTiffSamples& samples,
                TBitmap& bitmap, std::vector<std::string>& warnings);

}  // namespace TiffReader
