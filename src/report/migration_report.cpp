/*
 * Builds the migration report: a folder of HTML pages, an index and thumbnails. Write first turns
 * each input row into a shown row on several threads, reading the output file and making or
 * reusing its thumbnail. Then, on the calling thread, it counts the rows, sorts them and writes
 * the pages. A file that cannot be opened or parsed does not stop the report; its row shows the
 * reason in place of a picture. Shown rows point back to the input rows, which must stay alive
 * until the report is written.
 */
#include "report/migration_report.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <tuple>

#include "dicom/dicom_uids.h"
#include "graphics/jpeg_image.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/mapped_file.h"
#include "platform/output_file.h"
#include "platform/parallel_work.h"
#include "report/dicom_facts.h"
#include "report/html_text.h"
#include "report/report_pages.h"
#include "report/thumbnail.h"

namespace {

constexpr const char* ThumbnailFolder = "thumbs";
constexpr unsigned MaxThumbnailThreads = 8;

// Gives the UID itself when it is not in the list, so an unknown type still shows in the report.
std::string NameOf(std::string_view uid, std::initializer_list<std::pair<std::string_view, const char*>> names) {
  for (const auto& [known, name] : names)
    if (uid == known) return name;
  return std::string(uid);
}

std::string ObjectName(const std::string& uid) {
  return NameOf(uid, {{SecondaryCaptureSopClassUid, "Secondary Capture"},
                      {OphthalmicPhotography8BitSopClassUid, "Ophthalmic Photography 8 Bit"},
                      {OphthalmicPhotography16BitSopClassUid, "Ophthalmic Photography 16 Bit"},
                      {VideoPhotographicSopClassUid, "Video Photographic"}});
}

std::string TransferSyntaxName(const std::string& uid) {
  return NameOf(uid, {{JpegBaselineTransferSyntaxUid, "JPEG Baseline"},
                      {JpegExtendedTransferSyntaxUid, "JPEG Extended"},
                      {JpegFullProgressionTransferSyntaxUid, "JPEG Full Progression"},
                      {JpegLosslessTransferSyntaxUid, "JPEG Lossless"},
                      {JpegLosslessFirstOrderTransferSyntaxUid, "JPEG Lossless, first-order prediction"},
                      {JpegLsLosslessTransferSyntaxUid, "JPEG-LS Lossless"},
                      {Mpeg2MainTransferSyntaxUid, "MPEG-2 Main Profile"},
                      {Mpeg4HighTransferSyntaxUid, "MPEG-4 AVC High Profile"},
                      {ImplicitVrLittleEndianTransferSyntaxUid, "Implicit VR Little Endian"},
                      {ExplicitVrLittleEndianTransferSyntaxUid, "Explicit VR Little Endian"}});
}

// Removes "." and ".." as well, which RelativeHref relies on because it compares segments as plain
// text. If the system cannot resolve the path, it is used as given.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  return error ? path : absolute.lexically_normal().string();
}

// A UID is digits and dots; anything else in a file name is left out.
std::string ThumbnailName(const TDicomFacts& facts, int line) {
  std::string name;
  for (char character : facts.sopInstanceUid)
    if ((character >= '0' && character <= '9') || character == '.') name += character;
  // Falls back to the row's line number, such as "line-12.jpg", when the UID leaves nothing
  // usable. Since only digits and dots pass the filter, no folder delimiter from the file can get
  // into the name.
  if (name.empty() || name.front() == '.') name = "line-" + std::to_string(line);
  return name + ".jpg";
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  TOutputFile file;
  file.Create(path);
  file.Write(bytes.data(), bytes.size());
  file.Commit();
}

// The size of a thumbnail already made; false when there is none to use.
bool ThumbnailSize(const std::string& path, int& width, int& height) {
  if (!FileExists(path)) return false;
  try {
    const TMappedFile file(path);
    TJPEGImage image;
    // Only the header is parsed, as the size is all the page needs. A file that fails here, or
    // whose sides lie outside 1 to ThumbnailSide, counts as absent, and AddPicture then makes the
    // thumbnail anew.
    image.ParseHeader(file.Data(), std::size_t(file.Size()));
    width = image.Width();
    height = image.Height();
    return width > 0 && width <= ThumbnailSide && height > 0 && height <= ThumbnailSide;
  } catch (const Exception&) {
    return false;
  }
}

std::string VideoTile(const TDicomFacts& facts) {
  char text[160];
  if (facts.frameTimeMs > 0)
    std::snprintf(text, sizeof text, "Video %d x %d, %d frames, %.1f s", facts.columns, facts.rows, facts.frames,
                  facts.frames * facts.frameTimeMs / 1000.0);
  else
    std::snprintf(text, sizeof text, "Video %d x %d, %d frames", facts.columns, facts.rows, facts.frames);
  return text;
}

class TReportWriter {
 public:
  TReportWriter(const TReportRun& run, const std::string& folder) : run_(run), folder_(Absolute(folder)) {}

  void Write(const std::vector<TReportRow>& rows) {
    if (!ForceFolders(folder_ + "/" + ThumbnailFolder))
      throw Exception("Cannot create folder \"" + folder_ + "\"");
    // Each row's file is read and its thumbnail made on its own: the rows are
    // shared out over the cores, and counted once all are shown.
    shown_.resize(rows.size());
    std::atomic<std::size_t> next{0};
    RunOnThreads(UsefulThreadCount(MaxThumbnailThreads), [&](unsigned) {
      // The atomic counter hands each index to exactly one thread, so a slow file holds up only
      // the thread that reads it. The lambda uses locals by reference, so RunOnThreads must not
      // return before its threads are done.
      for (std::size_t index = next++; index < rows.size(); index = next++) shown_[index] = Show(rows[index]);
    });
    for (const TShownRow& shown : shown_) Count(shown);
    WritePages();
  }

 private:
  void Count(const TShownRow& shown) {
    // Runs on one thread after the rows are shown, so the counts need no lock.
    ++counts_.byStatus[shown.row->status];
    ++counts_.total;
    if (shown.warned) ++counts_.warned;
  }

  // Runs on several threads at once, so it reads the members but changes none of them; results go
  // into the returned row. Each early return leaves a tile text that says why there is no picture.
  TShownRow Show(const TReportRow& row) const {
    TShownRow shown;
    // Set before any return, because Count and the sort follow this pointer for every row.
    shown.row = &row;
    if (row.output.empty() || (row.status != "converted" && row.status != "skipped")) {
      shown.tile = "Not converted (" + row.status + ")";
      return shown;
    }
    const std::string output = Absolute(row.output);
    shown.outputHref = RelativeHref(folder_, output);
    // A skipped row is never marked as warned, even if its input row carries a warning.
    shown.warned = row.status == "converted" && row.warned;
    // Declared outside the try block because the facts hold views into the mapped bytes, and
    // AddPicture still reads the pixels through them.
    std::unique_ptr<TMappedFile> file;
    try {
      file = std::make_unique<TMappedFile>(output);
    } catch (const Exception& error) {
      shown.tile = std::string("The file cannot be read: ") + error.what();
      return shown;
    }
    TDicomFacts facts;
    std::string reason;
    if (!ReadDicomFacts({file->Data(), std::size_t(file->Size())}, facts, reason)) {
      shown.tile = "Not a readable DICOM file: " + reason;
      return shown;
    }
    TakeFacts(facts, shown);
    AddPicture(facts, row.line, shown);
    return shown;
  }

  static void TakeFacts(const TDicomFacts& facts, TShownRow& shown) {
    shown.patientName = facts.patientName;
    shown.patientId = facts.patientId;
    shown.laterality = facts.laterality;
    shown.date = facts.date;
    shown.object = ObjectName(facts.sopClassUid);
    shown.transferSyntax = TransferSyntaxName(facts.transferSyntaxUid);
    shown.studyUid = facts.studyInstanceUid;
  }

  // Leaves the row with either a thumbnail or a tile text. Videos get a text with size and
  // duration; for other objects an existing thumbnail is tried first, then a new one is made.
  void AddPicture(const TDicomFacts& facts, int line, TShownRow& shown) const {
    if (facts.sopClassUid == VideoPhotographicSopClassUid) {
      shown.tile = VideoTile(facts);
      return;
    }
    const std::string name = std::string(ThumbnailFolder) + "/" + ThumbnailName(facts, line);
    // Kept relative to the report folder and with "/", while the file functions below get the full
    // path.
    shown.thumbnail = name;
    // A file's SOP instance UID names its pixels for good: a thumbnail an
    // earlier report made of it is used again.
    if (ThumbnailSize(folder_ + "/" + name, shown.thumbnailWidth, shown.thumbnailHeight)) return;
    const TThumbnail thumbnail = MakeThumbnail(facts);
    if (thumbnail.jpeg.empty()) {
      // An empty JPEG means that no thumbnail could be made; the name is cleared again so the row
      // does not refer to a file that was not written.
      shown.thumbnail.clear();
      shown.tile = "No thumbnail: " + thumbnail.reason;
      return;
    }
    WriteWholeFile(folder_ + "/" + name,
                   std::string_view(reinterpret_cast<const char*>(thumbnail.jpeg.data()), thumbnail.jpeg.size()));
    shown.thumbnailWidth = thumbnail.width;
    shown.thumbnailHeight = thumbnail.height;
  }

  // Rows that need a look first, in manifest order; then by patient, study and line.
  std::vector<const TShownRow*> Ordered() const {
    std::vector<const TShownRow*> ordered;
    for (const TShownRow& shown : shown_) ordered.push_back(&shown);
    // Both sides are in the same group once the first test has passed, so each later test compares
    // like with like. The line number comes last and settles rows of the same patient and study.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TShownRow* left, const TShownRow* right) {
      if (left->NeedsLook() != right->NeedsLook()) return left->NeedsLook();
      if (left->NeedsLook()) return left->row->line < right->row->line;
      return std::tie(left->patientId, left->patientName, left->studyUid, left->row->line) <
             std::tie(right->patientId, right->patientName, right->studyUid, right->row->line);
    });
    return ordered;
  }

  void WritePages() {
    const std::vector<const TShownRow*> ordered = Ordered();
    // Rounds up: with 100 rows a page, 101 rows give (101 + 99) / 100 = 2 pages. No rows would
    // give 0, so the maximum keeps one empty page.
    const int pages = std::max<int>(1, int((ordered.size() + RowsPerPage - 1) / RowsPerPage));
    std::vector<const TShownRow*> needLook;
    for (const TShownRow* shown : ordered)
      if (shown->NeedsLook()) needLook.push_back(shown);
    for (int page = 1; page <= pages; ++page) {
      const std::size_t first = std::size_t(page - 1) * RowsPerPage;
      // The last page may be short: with 100 rows a page, page 2 of 101 rows covers positions 100
      // to 101, the end not included.
      const std::size_t last = std::min(ordered.size(), first + RowsPerPage);
      const std::vector<const TShownRow*> rows(ordered.begin() + std::ptrdiff_t(first),
                                                ordered.begin() + std::ptrdiff_t(last));
      WriteWholeFile(folder_ + "/" + PageFileName(page), PageHtml(rows, page, pages, run_));
    }
    // Written after the pages, so an exception while writing one of them leaves the index
    // untouched.
    WriteWholeFile(folder_ + "/index.html", IndexHtml(needLook, counts_, pages, run_));
  }

  // A reference, not a copy: the run must outlive the writer.
  const TReportRun& run_;
  std::string folder_;
  std::vector<TShownRow> shown_;
  TReportCounts counts_;
};

}  // namespace

void WriteMigrationReport(const std::vector<TReportRow>& rows, const TReportRun& run, const std::string& folder) {
  // The writer lives only for this statement, so its references to `run` and `rows` cannot outlast
  // the caller's objects.
  TReportWriter(run, folder).Write(rows);
}
