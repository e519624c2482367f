/*
 * Turns the source file named by the shared run state into one DICOM file, in two phases. Loading
 * picks a path by file extension, fills a buffer holder and sets a ready flag; completing then
 * derives the record's fields from what was loaded and gives the writer a raw pointer to the
 * bytes. The second phase tells the paths apart by the SOP class and by which optional members are
 * set, so a failed load must leave none of them behind. Exceptions while loading a source become
 * log lines; those from completing or writing reach the caller.
 */
#include "run/driver.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "command/convert_data.h"
#include "command/run_state.h"
#include "dicom/dcm_writer.h"
#include "dicom/dicom_uids.h"
#include "dicom/ophthalmic_photography.h"
#include "dicom/output_target.h"
#include "dicom/uid_generator.h"
#include "dicom/writer_settings.h"
#include "image/file_to_image.h"
#include "image/format_registry.h"
#include "graphics/bitmap.h"
#include "graphics/deep_samples.h"
#include "platform/exception.h"
#include "platform/file_checks.h"
#include "platform/file_system.h"
#include "graphics/jpeg_image.h"
#include "graphics/jpeg_ls_encoder.h"
#include "graphics/still_samples.h"
#include "platform/mapped_file.h"
#include "platform/output_file.h"
#include "platform/stream.h"
#include "graphics/streamed_jpeg.h"
#include "run/jpeg_source.h"
#include "run/test_picture.h"
#include "run/video_facts.h"
#include "util/define_types.h"

namespace {

// The record's size field is a signed 32-bit number and the writer adds up to 41
// bytes of padding and item headers to it in the 32-bit group length.
const std::uint64_t MaxPixelDataSize = std::numeric_limits<std::int32_t>::max() - 41;

// The encoded picture or video the writer wraps: a compressed picture in memory,
// or a JPEG or video source file mapped whole, so it is held only once; for a
// lossless still, its samples and, under JPEG-LS, their stream.
struct TEncodedData {
  // Holds a JPEG this program produced: a compressed picture, or a source that had to be mended or
  // rewritten.
  TMemoryStream stream;
  std::unique_ptr<TMappedFile> sourceFile;
  std::optional<TStillSamples> samples;
  std::optional<TJpegLsStream> jpegLs;

  // The latest form wins: a JPEG-LS stream comes before the samples it was made from, because the
  // samples object stays set after its pixels are released. Size tests in the same order, or
  // pointer and length would describe different buffers.
  const std::uint8_t* Data() const {
    if (jpegLs) return jpegLs->Data();
    if (samples) return samples->Data();
    return sourceFile ? sourceFile->Data() : stream.Data();
  }
  std::uint64_t Size() const {
    if (jpegLs) return jpegLs->Size();
    if (samples) return samples->Size();
    return sourceFile ? sourceFile->Size() : static_cast<std::uint64_t>(stream.Size());
  }
};

// The limit is 2147483647 - 41 = 2147483606 bytes: a source of exactly that size passes, one byte
// more throws. The callers run inside the loaders' handlers, so the throw ends as a log line and a
// source without data.
void CheckPixelDataLimit(std::uint64_t size) {
  if (size > MaxPixelDataSize)
    throw Exception("source of " + std::to_string(size) + " bytes exceeds the 32-bit pixel data limit of " +
                    std::to_string(MaxPixelDataSize) + " bytes");
}

namespace Lines {
inline std::string Refused(const std::string& fileName, const std::string& reason) {
  return "Picture(" + fileName + ") not loaded : " + reason;
}
inline std::string Filled(const std::string& fileName, const std::string& warning) {
  return "Picture(" + fileName + ") converted with damaged data : " + warning;
}
}  // namespace Lines

std::string NowText(const char* pattern) { return FormatLocalTime(pattern, ReadLocalClock()); }

// Serves a single Run: the flags and buffers are filled on the way and are not put back for a
// second one.
class TConversion {
 public:
  bool Run();

 private:
  void LoadSource();
  void LoadSourceByExtension();
  void LoadVideoSource(TSourceKind kind);
  void LoadJpegSource();
  void LoadPicture(const std::string& extension);
  void LoadLosslessPicture(const std::string& extension);
  bool TakeLoadedPicture(TBitmap& bitmap, const TImageLoadReport& report);
  void CompleteLosslessRecord();
  void MakeTestPicture();
  bool CompleteRecordAndWrite();
  void CompleteRecord(std::int32_t width, std::int32_t height);
  void ChooseStillObject();
  bool WriteOutput();

  // The record's PixelDataPtr points in here once CompleteRecord has run, so nothing in it may
  // change or go before the write is over.
  TEncodedData data_;
  // Set from the start for the paths that compress a bitmap, and destroyed before the write to
  // free it. The picture size must be read from it before that.
  std::optional<TJPEGImage> jpeg_{std::in_place};
  // Set for a JPEG source: what its frame header says it holds.
  std::optional<TJpegSource> jpegSource_;
  // For a video this says only that its size was accepted; the file is mapped later, in
  // CompleteRecordAndWrite.
  bool dataReady_ = false;
  // Set when the log already says why a picture gave no data.
  bool reasonGiven_ = false;
};

// A load reports failure by leaving dataReady_ false. Under DebugConvert the test picture then
// takes the place of the missing source, so such a run still goes on to write; otherwise the
// result is false.
bool TConversion::Run() {
  WriteLog(44, "I", "ESFileName = [" + ESFileName + "]");
  if (!ESFileName.empty()) LoadSource();
  if (!dataReady_ && DebugConvert) MakeTestPicture();
  bool result = false;
  if (dataReady_) {
    result = CompleteRecordAndWrite();
  } else if (!reasonGiven_) {
    // A picture the reader refused has had its reason; no JPEG was involved.
    WriteLog(10, "W", "JPEG image data not ready");
  }
  return result;
}

void TConversion::LoadSource() {
  // A folder, FIFO or device is no source: reading one would fail late or never end.
  if (!IsRegularFile(ESFileName)) {
    WriteLog(10, "W", "ESFile(" + ESFileName + ") not exists");
    return;
  }
  // Handlers are tried in order, so the specific one stands first to keep its second line, which
  // names the file and the reason. None of them sets reasonGiven_, so Run adds its general line
  // after them.
  try {
    LoadSourceByExtension();
  } catch (const EJpegSourceUnreadable& error) {
    WriteLog(0, "E", std::string("Load ESFile image error : ") + error.what());
    WriteLog(10, "W", JpegSourceUnreadableText(ESFileName, error.Reason()));
  } catch (const std::exception& error) {
    WriteLog(0, "E", std::string("Load ESFile image error : ") + error.what());
  } catch (...) {
    WriteLog(0, "E", "Load ESFile image error : unknown error");
  }
}

void TConversion::LoadSourceByExtension() {
  ConvertData.ESFileData = nullptr;
  std::int32_t typeCode = 0;
  // A type that does not parse as a number is recorded as 0 and does not stop the load.
  ConvertData.ESFileTypeCode = TryParseInt32(ESFileType, typeCode) ? typeCode : 0;
  ConvertData.ESFileSize = GetFileSizeByName(ESFileName);
  WriteLog(44, "I", "Loading image from ESFile(" + ESFileName + "), file size : " +
                        std::to_string(ConvertData.ESFileSize) + " bytes");
  std::string extension = ExtractFileExt(ESFileName);
  switch (const TSourceKind kind = SourceKindOfExtension(extension)) {
    case TSourceKind::Mpeg2Video:
    case TSourceKind::Mpeg4Video:
      LoadVideoSource(kind);
      break;
    case TSourceKind::JpegStream:
      // Tested before the file is opened, so an oversized source is refused without being mapped
      // or searched for markers.
      CheckPixelDataLimit(RegularFileSize(ESFileName));
      LoadJpegSource();
      break;
    case TSourceKind::Picture:
      LoadPicture(extension);
      break;
    case TSourceKind::NotSupported:
      WriteLog(10, "E", "Image type [" + extension + "] not supported");
      // The line above is the whole reason: no JPEG was ever involved.
      reasonGiven_ = true;
      break;
  }
}

void TConversion::LoadVideoSource(TSourceKind kind) {
  std::uint64_t videoSize = RegularFileSize(ESFileName);
  // An empty file would become a DICOM file without any pixel data.
  if (videoSize == 0) throw Exception("the video file is empty");
  CheckPixelDataLimit(videoSize);
  // This class is also the mark by which CompleteRecordAndWrite and CompleteRecord later recognise
  // a video.
  ConvertData.SOPClassUID = VideoPhotographicSopClassUid;
  ConvertData.TransferSyntaxUID = kind == TSourceKind::Mpeg2Video ? Mpeg2MainTransferSyntaxUid : Mpeg4HighTransferSyntaxUid;
  dataReady_ = true;
}

// A refused source leaves reasonGiven_ false, so Run's line about missing JPEG data follows the
// refusal.
void TConversion::LoadJpegSource() {
  TJpegSource source = OpenJpegSource(ESFileName, WriteYBRColor);
  if (!source.label.refusal.empty()) {
    WriteLog(10, "E", JpegSourceRefusedText(ESFileName, source.label.refusal));
    return;
  }
  // A source that still has its mapping is written byte for byte from the file. Without one, the
  // bytes are in the rewritten buffer, whose size the check on the file did not cover, so it is
  // tested again.
  if (source.file) {
    data_.sourceFile = std::move(source.file);
  } else {
    CheckPixelDataLimit(source.rewritten.size());
    data_.stream.WriteBuffer(source.rewritten.data(), source.rewritten.size());
    source.rewritten = {};
  }
  // From here on only the label and the picture size are read from this; the pixel bytes are
  // already in data_.
  jpegSource_ = std::move(source);
  dataReady_ = true;
}

void TConversion::LoadPicture(const std::string& extension) {
  if (DcmStillCompression != TDcmStillCompression::JpegBaseline) {
    LoadLosslessPicture(extension);
    return;
  }
  TBitmap bitmap;
  try {
    // Rows the reader has finished are compressed while it reads the next ones.
    TStreamedJpeg streamed(*jpeg_);
    TImageLoadReport report;
    GetImageFromFile(ESFileName, bitmap, &streamed, &report);
    // False means the rows were not compressed on the way, and the whole bitmap is then compressed
    // below. Either way the JPEG ends up in data_.stream.
    const bool compressed = streamed.Finish(bitmap, data_.stream);
    // A reader can fail without throwing, so the bitmap's size decides: 2 x 2 passes, 1 x 500 is
    // refused.
    if (bitmap.Width() > 1 && bitmap.Height() > 1) {
      if (!compressed) jpeg_->Compress(bitmap, data_.stream);
      dataReady_ = true;
      for (const std::string& warning : report.warnings) WriteLog(10, "W", Lines::Filled(ESFileName, warning));
    } else {
      WriteLog(10, "W", "Load GetImageFromFile(" + ESFileName + ") failed");
      // The reader's own reason goes first; the size is given as the reason only when the reader
      // left none.
      if (report.refusal.empty())
        report.refusal = "a picture of " + std::to_string(bitmap.Width()) + " x " + std::to_string(bitmap.Height()) +
                         " pixels; a conversion needs at least 2 x 2";
      WriteLog(10, "W", Lines::Refused(ESFileName, report.refusal));
      reasonGiven_ = true;
    }
  } catch (const std::exception& error) {
    WriteLog(0, "E", "Load ESFile image(" + extension + ") error : " + error.what());
  }
}

// The picture's own samples, stored natively or compressed to JPEG-LS; the
// pixels move into the samples, so the picture is held once.
void TConversion::LoadLosslessPicture(const std::string& extension) {
  try {
    TBitmap bitmap;
    TImageLoadReport report;
    SetDeepSamplesWanted(true);
    // No row receiver is passed, since this path builds no JPEG while reading.
    GetImageFromFile(ESFileName, bitmap, nullptr, &report);
    SetDeepSamplesWanted(false);
    if (!TakeLoadedPicture(bitmap, report)) return;
    data_.samples.emplace(std::move(bitmap));
    if (data_.samples->DeepSamplesDropped())
      WriteLog(44, "I", "Picture(" + ESFileName + ") stored with 8-bit samples : its reader changed them in 8 bits");
    // The samples are measured before any JPEG-LS compression, so a picture too large in raw form
    // is refused even if its stream would fit. For example, 30000 x 30000 pixels with three 8-bit
    // samples take 2,700,000,000 bytes and throw.
    CheckPixelDataLimit(data_.samples->Size());
    if (DcmStillCompression == TDcmStillCompression::JpegLsLossless) {
      data_.jpegLs = EncodeJpegLsLossless(*data_.samples);
      // Only the stream's bytes are needed now, but the object itself must stay: width, height and
      // sample layout are still read from it when the record is completed.
      data_.samples->Release();
    }
    dataReady_ = true;
  } catch (const std::exception& error) {
    // Both must be empty again after a failure. The later steps take the lossless path whenever
    // samples are set, and Data would prefer them to the test picture that DebugConvert may put in
    // data_.stream.
    data_.samples.reset();
    data_.jpegLs.reset();
    WriteLog(0, "E", "Load ESFile image(" + extension + ") error : " + error.what());
  }
}

// Whether a loaded picture can be converted; logs its warnings when it can and
// the reason when it cannot.
bool TConversion::TakeLoadedPicture(TBitmap& bitmap, const TImageLoadReport& report) {
  if (bitmap.Width() > 1 && bitmap.Height() > 1) {
    for (const std::string& warning : report.warnings) WriteLog(10, "W", Lines::Filled(ESFileName, warning));
    return true;
  }
  WriteLog(10, "W", "Load GetImageFromFile(" + ESFileName + ") failed");
  std::string refusal = report.refusal;
  if (refusal.empty())
    refusal = "a picture of " + std::to_string(bitmap.Width()) + " x " + std::to_string(bitmap.Height()) +
              " pixels; a conversion needs at least 2 x 2";
  WriteLog(10, "W", Lines::Refused(ESFileName, refusal));
  reasonGiven_ = true;
  return false;
}

void TConversion::MakeTestPicture() {
  // The inner block frees the bitmap as soon as it is compressed. The same JPEG bytes that go into
  // the DICOM file are also saved beside the executable, for comparison.
  WriteLog(44, "I", "DebugConvert : Converting temp image");
  {
    TBitmap bitmap;
    DrawTestPicture(bitmap);
    jpeg_->Compress(bitmap, data_.stream);
  }
  dataReady_ = true;
  TOutputFile sideFile;
  sideFile.Create(ExePath + "DCMOUT_" + NowText("yyyyMMdd_hhnnss_zzz") + ".jpg");
  sideFile.Write(data_.stream.Data(), data_.stream.Size());
  sideFile.Commit();
}

bool TConversion::CompleteRecordAndWrite() {
  std::int32_t width, height;
  if (ConvertData.SOPClassUID.view() == VideoPhotographicSopClassUid) {
    // Mapped only now, after the size check. Data and Size answer from this mapping, so it must
    // come before the headers are read.
    data_.sourceFile = std::make_unique<TMappedFile>(ESFileName);
    // The settings give the size only as a fallback; the size stated in the stream replaces both
    // numbers when the headers can be read.
    width = VideoWidth;
    height = VideoHeight;
    const TVideoContainer container = ConvertData.TransferSyntaxUID.view() == Mpeg4HighTransferSyntaxUid
                                          ? TVideoContainer::Mp4
                                          : TVideoContainer::Mpeg;
    if (const auto facts = ReadVideoFacts({data_.Data(), data_.Size()}, container)) {
      DeclareVideoFacts(ConvertData, *facts);
      width = facts->width;
      height = facts->height;
    } else {
      WriteLog(10, "W", "Video headers of ESFile(" + ESFileName +
                            ") cannot be read : picture size from the settings, frames and frame time assumed");
    }
    WriteLog(44, "I", "Processing video with picture size : " + std::to_string(width) + "x" +
                          std::to_string(height) + ", data size : " + std::to_string(data_.Size()) + " bytes");
  } else if (data_.samples) {
    width = data_.samples->Width();
    height = data_.samples->Height();
    WriteLog(44, "I", "Processing image with picture size : " + std::to_string(width) + "x" +
                          std::to_string(height) + ", data size : " + std::to_string(data_.Size()) + " bytes");
    jpeg_.reset();
  } else {
    // A JPEG source never passed through jpeg_, so its size comes from its frame header. For a
    // picture compressed here, jpeg_ knows the size and has to be asked before the reset below.
    width = jpegSource_ ? jpegSource_->width : jpeg_->Width();
    height = jpegSource_ ? jpegSource_->height : jpeg_->Height();
    WriteLog(44, "I", "Processing image with picture size : " + std::to_string(width) + "x" +
                          std::to_string(height) + ", data size : " + std::to_string(data_.Size()) + " bytes");
    jpeg_.reset();
  }
  if (data_.Size() > MaxPixelDataSize) {
    // A file that grew after it was checked: never hand the writer a wrapped size.
    WriteLog(10, "E", "Pixel data of " + std::to_string(data_.Size()) + " bytes exceeds the 32-bit length limit");
    return false;
  }
  CompleteRecord(width, height);
  return WriteOutput();
}

// The later assignments win: first the layout of a JPEG compressed here, then the label of a JPEG
// source, then the layout of lossless samples. For a video the first layout stays, with the
// transfer syntax set at loading. The choice of still object comes last because it judges the
// completed record.
void TConversion::CompleteRecord(std::int32_t width, std::int32_t height) {
  ConvertData.SamplesPerPixel = 3;
  ConvertData.BitsAllocated = 8;
  ConvertData.HighBit = 7;
  ConvertData.Columns = width;
  ConvertData.Rows = height;
  ConvertData.PhotometricInterpretation = WriteYBRColor == 1 ? "YBR_FULL_422" : "RGB";
  if (jpegSource_) {
    const TJpegSourceLabel& label = jpegSource_->label;
    ConvertData.SamplesPerPixel = label.samplesPerPixel;
    ConvertData.BitsAllocated = label.bitsAllocated;
    ConvertData.HighBit = label.highBit;
    ConvertData.PhotometricInterpretation = label.photometricInterpretation;
    ConvertData.TransferSyntaxUID = label.transferSyntaxUid;
  }
  if (data_.samples) CompleteLosslessRecord();
  // A negative number counts as not given: -1 becomes 1, while 0 is kept and gives acquisition
  // number "0".
  if (ConvertData.InstanceNumber < 0) ConvertData.InstanceNumber = 1;
  ConvertData.AcquisitionNumber = std::to_string(ConvertData.InstanceNumber);
  ConvertData.PixelDataPtr = data_.Data();
  // The cast cannot change the value, because the caller has refused every size above
  // MaxPixelDataSize.
  ConvertData.PixelDataSize = static_cast<std::int32_t>(data_.Size());
  // Native data is the one case of samples without a JPEG-LS stream; JPEG, video and JPEG-LS all
  // count as compressed.
  ConvertData.Compressed = !data_.samples.has_value() || data_.jpegLs.has_value();
  if (ConvertData.Modality.empty()) ConvertData.Modality = "OP";
  // The study's date is settled first because the series and image dates copy it. With a given
  // study date of 20200101 and no others, all three become 20200101 and not today. The times below
  // follow the same rule.
  if (ConvertData.StudyDate.empty()) ConvertData.StudyDate = NowText("yyyyMMdd");
  if (ConvertData.SeriesDate.empty()) ConvertData.SeriesDate = ConvertData.StudyDate.view();
  if (ConvertData.ImageDate.empty()) ConvertData.ImageDate = ConvertData.StudyDate.view();
  if (ConvertData.StudyTime.empty()) ConvertData.StudyTime = NowText("hhnnss");
  if (ConvertData.SeriesTime.empty()) ConvertData.SeriesTime = ConvertData.StudyTime.view();
  if (ConvertData.ImageTime.empty()) ConvertData.ImageTime = ConvertData.StudyTime.view();
  if (ConvertData.SOPClassUID.view() != VideoPhotographicSopClassUid) ChooseStillObject();
}

// The samples as they are stored: their layout, and the transfer syntax that
// tells a native block from a JPEG-LS stream.
void TConversion::CompleteLosslessRecord() {
  const TStillSamples& samples = *data_.samples;
  ConvertData.SamplesPerPixel = samples.SamplesPerPixel();
  ConvertData.BitsAllocated = samples.BitsAllocated();
  // Bits are counted from zero, so 12 stored bits in a 16-bit cell give a high bit of 11.
  ConvertData.HighBit = samples.BitsStored() - 1;
  ConvertData.PhotometricInterpretation = samples.PhotometricInterpretation();
  ConvertData.TransferSyntaxUID =
      data_.jpegLs ? JpegLsLosslessTransferSyntaxUid : ExplicitVrLittleEndianTransferSyntaxUid;
}

// A still stays a Secondary Capture unless the settings ask for an ophthalmic
// photograph and the picture can be one.
void TConversion::ChooseStillObject() {
  if (DcmStillObject != TDcmStillObject::OphthalmicPhotography) return;
  // An empty text means the picture qualifies. A refusal is only a warning: the class already in
  // the record stays and the file is still written.
  const std::string refusal = OphthalmicPhotographyRefusal(ConvertData);
  if (!refusal.empty()) {
    WriteLog(10, "W", "Picture written as Secondary Capture, not as Ophthalmic Photography : " + refusal);
    return;
  }
  ConvertData.SOPClassUID = OphthalmicPhotographySopClassUid(ConvertData);
  if (ConvertData.Modality.view() != "OP") {
    WriteLog(10, "W",
             "Modality [" + ConvertData.Modality.str() + "] written as OP, the only one of Ophthalmic Photography");
  }
}

// False covers both a writer that failed and a run that was not to write at all.
bool TConversion::WriteOutput() {
  if (!OutputFile.empty()) {
    WriteLog(44, "I", "Start convert target file [" + ReplaceImageInstanceUidPlaceholder(OutputFile, SopInstanceUidLogPlaceholder) + "]");
    // A path with the placeholder is not yet the final name, so there is nothing to clear at this
    // point. If clearing fails, the run ends before the writer is called.
    if (!HasImageInstanceUidPlaceholder(OutputFile) && !ClearOutputPath(OutputFile, ESFileName))
      return false;
    return SaveDicomFile(OutputFile, ConvertData);
  }
  // Without a configured name, a file is written only under DebugConvert, into the executable's
  // folder. Otherwise the writer is not called and the conversion counts as failed.
  OutputFile = "DCMOUT_" + NowText("yyyyMMdd_hhnnss_zzz") + ".dcm";
  WriteLog(44, "I", "Start convert target file [" + OutputFile + "]");
  return DebugConvert && SaveDicomFile(ExePath + OutputFile, ConvertData);
}

}  // namespace

bool ProcessImgRVX() {
  WriteLog(44, "I", "Start ProcessImgRVX");
  bool result;
  {
    // The block ends the conversion, and with it the mapping of the source, before the caller may
    // delete that file. ConvertData.PixelDataPtr is left pointing at released memory and must not
    // be read afterwards.
    TConversion conversion;
    result = conversion.Run();
  }
  WriteLog(44, "I", "ProcessImgRVX done");
  return result;
}
