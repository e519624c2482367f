// A hostile or unlucky caller against the real binary: parallel runs, outputs
// that are the source, links, folders, FIFOs and devices at the output path, a
// full disk, a killed run, non-file sources, a closed console and a held log lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;
using e2e::WaitForExit;
using testing_support::ReadFileBytes;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Starts the converter in its folder without waiting; standard output goes to
// consoleDescriptor (or nowhere), standard error nowhere.
pid_t StartTavrune(const TavruneFolder& folder, const std::vector<std::string>& arguments, int consoleDescriptor = -1) {
  // Element 0 is both the program to run and the name it sees itself under; the caller's encoded
  // options follow unchanged. The list is built before the fork, so parent and child hold the same
  // one.
  std::vector<std::string> command{(folder / "Tavrune").string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  pid_t child = fork();
  if (child == 0) {
    // The converter must meet a broken pipe as a caller's process would start it.
    signal(SIGPIPE, SIG_DFL);
    // The streams are redirected in the child alone, so the test's own output stays where it was.
    // Any descriptor from 0 up counts as a console; the default of -1 selects /dev/null. The
    // parent skips this block and goes straight to returning the child's process id.
    int nothing = open("/dev/null", O_RDWR);
    dup2(consoleDescriptor >= 0 ? consoleDescriptor : nothing, 1);
    dup2(nothing, 2);
    testing_support::ExecInFolder(command, folder.path());
  }
  // The caller has to collect this process, by WaitForExit or waitpid, or it stays behind as a
  // zombie for the rest of the test program.
  return child;
}

// The exit status of a run that ends within the deadline; -3 for one that had to be killed.
int RunWithDeadline(const TavruneFolder& folder, const std::vector<std::string>& arguments,
                    std::chrono::seconds deadline) {
  pid_t child = StartTavrune(folder, arguments);
  // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended, so the loop
  // asks every 5 ms rather than blocking. A child ended by a signal gives -1. Both -1 and the -3
  // below lie outside the exit codes 0 to 255, so neither can be mistaken for one.
  for (auto end = Clock::now() + deadline; Clock::now() < end;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  // The killed child still has to be collected; its status is dropped because -3 already tells the
  // caller what happened.
  WaitForExit(child);
  return -3;
}

// Gives the bare names in sorted order. A directory iterator promises no order, so without the
// sort a comparison with a written-out list could fail by chance.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Encodes the second argument of a run. With deleteSource the converter is also told to delete the
// source, which lets a test check that a refused run keeps it and a successful one removes it.
std::string Second(const std::string& source, const std::string& output, bool deleteSource = false) {
  std::vector<std::string> options{"--source", source, "--output", output};
  if (deleteSource) options.push_back("--delete");
  return TavruneFolder::EncodeSecond(options);
}

// A device node where one can be made (as root), else none.
bool MakeDevice(const fs::path& path) { return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }

// ---- 1. Parallel runs without caller UIDs --------------------------------

class ParallelConversions : public testing::TestWithParam<int> {};

// All runs share one source and one output pattern, and only the patient ID differs. Each file
// name comes from the UID its run generated, so two runs with the same UID would meet at one path
// and leave fewer files than successes.
TEST_P(ParallelConversions, GiveDistinctUidsAndOneFileEach) {
  const int runCount = GetParam();
  TavruneFolder folder;
  fs::create_directory(folder / "out");
  fs::copy_file(SourceFile("samples/sample.jpg"), folder / "eye.jpg");
  const std::string second = Second((folder / "eye.jpg").string(), (folder / "out" / "%ImageInstanceUID%.dcm").string());
  // The arguments are encoded before the first start, so the loop of starts has little else to do
  // and the runs overlap as much as possible. For the same reason no child is waited for until all
  // are started.
  std::vector<std::string> firsts;
  for (int run = 0; run < runCount; ++run)
    firsts.push_back(TavruneFolder::EncodeFirst({"--patient-id", "P" + std::to_string(run)}));

  std::vector<pid_t> children;
  for (int run = 0; run < runCount; ++run) children.push_back(StartTavrune(folder, {firsts[run], second}));
  int successes = 0;
  for (pid_t child : children) successes += WaitForExit(child) == StatusConverted ? 1 : 0;
  EXPECT_EQ(successes, runCount) << folder.LogText();

  // The script's output is read as one line per file with six fields separated by tabs: name, sop,
  // metaSop, study, series and patient. A line with fewer fields ends the test.
  auto summary = testing_support::RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/uid_summary.py").string() +
                                           " '" + (folder / "out").string() + "'");
  ASSERT_EQ(summary.exitStatus, 0) << summary.output;
  std::set<std::string> sopUids, studyUids, seriesUids, patients;
  std::istringstream lines(summary.output);
  std::string line;
  int files = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, sop, metaSop, study, series, patient;
    ASSERT_TRUE(std::getline(fields, name, '\t') && std::getline(fields, sop, '\t') &&
                std::getline(fields, metaSop, '\t') && std::getline(fields, study, '\t') &&
                std::getline(fields, series, '\t') && std::getline(fields, patient, '\t'))
        << line;
    ++files;
    EXPECT_EQ(name, sop + ".dcm");
    EXPECT_EQ(metaSop, sop);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(sop.rfind("1.2.999.0.61.3.6.50.", 0), 0u) << sop;
    sopUids.insert(sop);
    // One study and one series per run: no study or series holds two patients.
    EXPECT_TRUE(studyUids.insert(study).second) << "study shared: " << study;
    EXPECT_TRUE(seriesUids.insert(series).second) << "series shared: " << series;
    patients.insert(patient);
  }
  // Every successful run must have left its own file. The set sizes then show that no two files
  // share a SOP instance UID, and that no patient's file was lost to another's: with 32 runs, P0
  // to P31 must all appear.
  EXPECT_EQ(files, successes);
  EXPECT_EQ(static_cast<int>(sopUids.size()), files);
  EXPECT_EQ(static_cast<int>(patients.size()), files);
  // Nothing but the DICOM files in the output folder: no temporary file remains.
  EXPECT_EQ(static_cast<int>(FolderEntries(folder / "out").size()), files);
}

INSTANTIATE_TEST_SUITE_P(SafeOutput, ParallelConversions, testing::Values(32, 64));

// ---- 2. Output path that is the source ------------------------------------

TEST(SafeOutput, OutputThatIsTheSourceIsRefusedAndTheSourceKept) {
  // An empty imageUid means that no --image-uid option is passed. The placeholder row sets it to
  // "eye", which turns "%ImageInstanceUID%.jpg" into "eye.jpg", the source's own name.
  struct TCase {
    std::string name, output, imageUid;
  };
  const TCase cases[] = {
      {"same path", "eye.jpg", ""},
      {"other spelling", "sub/../eye.jpg", ""},
      {"symbolic link", "link.dcm", ""},
      {"hard link", "hard.dcm", ""},
      {"placeholder", "%ImageInstanceUID%.jpg", "eye"},
  };
  const auto original = ReadFileBytes(SourceFile("samples/sample.jpg"));
  for (const auto& row : cases) {
    TavruneFolder folder;
    // The folder "sub" must exist, or the system could not resolve "sub/../eye.jpg" to the source.
    // The hard link made below is the hardest row to recognise: its path has nothing in common
    // with the source's, and only the file's identity gives it away.
    fs::create_directory(folder / "sub");
    fs::copy_file(SourceFile("samples/sample.jpg"), folder / "eye.jpg");
    fs::create_symlink(folder / "eye.jpg", folder / "link.dcm");
    fs::create_hard_link(folder / "eye.jpg", folder / "hard.dcm");
    std::vector<std::string> firstOptions{"--patient-id", "X"};
    if (!row.imageUid.empty()) firstOptions.insert(firstOptions.end(), {"--image-uid", row.imageUid});
    auto run = folder.Run({TavruneFolder::EncodeFirst(firstOptions),
                           Second((folder / "eye.jpg").string(), (folder / row.output).string(), true)});
    EXPECT_EQ(run.exitStatus, StatusFailed) << row.name;
    // The run was given --delete as well, so unchanged bytes show both that nothing was written
    // over the source and that the refusal stopped the deletion.
    EXPECT_EQ(ReadFileBytes(folder / "eye.jpg"), original) << row.name;
    EXPECT_TRUE(fs::is_symlink(folder / "link.dcm")) << row.name;
    // The log shows the output path as the caller spelled it, "sub/../" included, but with the
    // placeholder already replaced. That is why only the row with an imageUid expects a different
    // text.
    std::string shownOutput = (folder / row.output).string();
    if (!row.imageUid.empty()) shownOutput = (folder / "eye.jpg").string();
    EXPECT_TRUE(Contains(folder.LogText(), "| E | Output file(" + shownOutput + ") is the source file, not replaced"))
        << row.name << "\n" << folder.LogText();
  }
}

// ---- 3. Links at the output path and UIDs that leave the folder -----------

TEST(SafeOutput, PlantedLinkIsReplacedAndItsTargetUntouched) {
  for (const std::string output : {"out/%ImageInstanceUID%.dcm", "out/plain.dcm"}) {
    TavruneFolder folder;
    fs::create_directory(folder / "out");
    fs::copy_file(SourceFile("samples/sample.jpg"), folder / "eye.jpg");
    testing_support::WriteFileText(folder / "victim.txt", "precious");
    // The link is planted exactly where the run will write: the pattern with image UID 1.2.3
    // becomes "out/1.2.3.dcm", while the plain name is used as it stands.
    const fs::path planted = folder / (output == "out/plain.dcm" ? "out/plain.dcm" : "out/1.2.3.dcm");
    fs::create_symlink(folder / "victim.txt", planted);
    auto run = folder.Run({TavruneFolder::EncodeFirst({"--patient-id", "X", "--image-uid", "1.2.3"}),
                           Second((folder / "eye.jpg").string(), (folder / output).string())});
    ASSERT_EQ(run.exitStatus, StatusConverted) << output << folder.LogText();
    // Writing through the link would have changed this text. Together with the next two checks it
    // shows that the link itself gave way to a regular DICOM file.
    EXPECT_EQ(testing_support::ReadFileText(folder / "victim.txt"), "precious") << output;
    EXPECT_FALSE(fs::is_symlink(planted)) << output;
    EXPECT_TRUE(Contains(e2e::ProbeDicom(planted), "\"PatientID\": \"X\"")) << output;
  }
}

// Put into the pattern, "../../escaped" leads to the test folder, "../escaped" to "a", "sub/x" to
// a subfolder of "out", and ".." to "a" itself. The pattern has no extension, because ".."
// followed by ".dcm" would be an ordinary file name.
TEST(SafeOutput, UidThatLeavesTheOutputFolderIsRefused) {
  for (const std::string uid : {"../../escaped", "../escaped", "sub/x", ".."}) {
    TavruneFolder folder;
    fs::create_directories(folder / "a" / "out");
    fs::copy_file(SourceFile("samples/sample.jpg"), folder / "eye.jpg");
    const std::string output = (folder / "a" / "out" / "%ImageInstanceUID%").string();
    auto run = folder.Run({TavruneFolder::EncodeFirst({"--patient-id", "X", "--image-uid", uid}),
                           Second((folder / "eye.jpg").string(), output, true)});
    EXPECT_EQ(run.exitStatus, StatusFailed) << uid;
    EXPECT_TRUE(fs::exists(folder / "eye.jpg")) << uid;
    EXPECT_TRUE(FolderEntries(folder / "a" / "out").empty()) << uid;
    // "../escaped" would land beside "out", so "a" must still hold that one entry and nothing
    // else.
    EXPECT_EQ(FolderEntries(folder / "a"), std::vector<std::string>{"out"}) << uid;
    EXPECT_FALSE(fs::exists(folder / "escaped"));
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escaped"));
    EXPECT_TRUE(Contains(folder.LogText(),
                         "| E | SOP instance UID(" + uid + ") would leave the output file name, not written"))
        << folder.LogText();
  }
}

// ---- 4. A full disk: a 1 MiB tmpfs -----------------------------------------

// A 1 MiB tmpfs mounted on a fresh folder for one test; not mounted where the
// system does not allow it.
class TSmallFileSystem {
 public:
  // A failed mount is not an error here: the folder stays an ordinary one and Mounted() gives
  // false. The test must ask before it relies on the size limit.
  explicit TSmallFileSystem(const fs::path& mountPoint) : mountPoint_(mountPoint) {
    fs::create_directory(mountPoint_);
    mounted_ = testing_support::RunShell("mount -t tmpfs -o size=1m,mode=0700 tmpfs '" + mountPoint_.string() + "'")
                   .exitStatus == 0;
  }
  ~TSmallFileSystem() {
    // If the plain unmount fails, for instance because something still uses the file system, the
    // lazy one detaches it from the folder at once.
    if (mounted_) testing_support::RunShell("umount '" + mountPoint_.string() + "' || umount -l '" + mountPoint_.string() + "'");
  }
  bool Mounted() const { return mounted_; }
  // Counts in whole pages because a tmpfs hands out its space that way. Free blocks times block
  // size gives bytes, and the division gives pages: 256 free blocks of 4096 bytes are 256 pages of
  // 4096.
  std::uint64_t FreePages() const {
    struct statvfs info {};
    statvfs(mountPoint_.c_str(), &info);
    return info.f_bavail * info.f_frsize / PageSize();
  }
  static std::uint64_t PageSize() { return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)); }

 private:
  fs::path mountPoint_;
  bool mounted_ = false;
};

// Writes real bytes rather than setting a length, so the file takes up its full space on the disk.
// The cast keeps the low eight bits: index 37 gives 259, stored as 3.
void WriteSizedFile(const fs::path& path, std::uint64_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint64_t index = 0; index < size; ++index) bytes[index] = static_cast<std::uint8_t>(index * 7);
  testing_support::WriteFileBytes(path, bytes);
}

TEST(SafeOutput, FullDiskLeavesNoFileEvenWhenOnlyTheLastBytesDoNotFit) {
  TavruneFolder folder;
  // Declared after folder and so destroyed before it: the file system is unmounted by the time the
  // folder's own destructor runs.
  TSmallFileSystem disk(folder / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::uint64_t page = TSmallFileSystem::PageSize();
  const std::string first = TavruneFolder::EncodeFirst(
      {"--patient-id", "FULL", "--image-uid", "1.2.3.4", "--study-uid", "1.2.3.5", "--series-uid", "1.2.3.6"});

  // The same attributes always give the same header; a reference run measures it.
  WriteSizedFile(folder / "reference.mp4", 1000);
  ASSERT_EQ(folder.Run({first, Second((folder / "reference.mp4").string(), (folder / "reference.dcm").string())})
                .exitStatus,
            StatusConverted);
  // A finished file is the header, the video's bytes and the 8-byte delimiter. The reference video
  // has 1000 bytes, an even number, so no padding byte enters the sum: a file of 2008 bytes would
  // mean a header of 1000.
  const std::uint64_t headerSize = fs::file_size(folder / "reference.dcm") - 1000 - 8;

  // A video that fills exactly `pages` pages, so the 8-byte delimiter needs one more.
  const std::uint64_t pages = 100;
  // With 4096-byte pages and a header of 1000 bytes this is 409600 - 1000 = 408600. Header and
  // video then end exactly at a page boundary, and the complete file of 409608 bytes needs page
  // 101.
  const std::uint64_t videoSize = pages * page - headerSize;
  ASSERT_EQ(videoSize % 2, 0u);
  WriteSizedFile(folder / "video.mp4", videoSize);
  // The filler takes everything except the 100 pages: of 256 free pages it uses 156. The assertion
  // after it confirms that the disk really counts this way before any case depends on it.
  const std::uint64_t fillerPages = disk.FreePages() - pages;
  WriteSizedFile(folder / "disk" / "filler", fillerPages * page);
  ASSERT_EQ(disk.FreePages(), pages);

  struct TCase {
    std::string name;
    std::uint64_t freePages;
    bool fits;
  };
  // One page short: only the delimiter's 8 bytes do not fit. Half: the stream stops midway.
  const TCase cases[] = {{"last bytes", pages, false}, {"midway", pages / 2, false}, {"room enough", pages + 1, true}};
  // The fitting case has to come last, since it leaves its output on the disk and deletes the
  // source video. With 256 pages in all, the filler takes 156, 206 and then 155 of them.
  for (const auto& row : cases) {
    // Written, not resized: a tmpfs gives a hole no page.
    WriteSizedFile(folder / "disk" / "filler", (fillerPages + pages - row.freePages) * page);
    ASSERT_EQ(disk.FreePages(), row.freePages) << row.name;
    const fs::path output = folder / "disk" / "video.dcm";
    auto run = folder.Run({first, Second((folder / "video.mp4").string(), output.string(), true)});
    if (row.fits) {
      EXPECT_EQ(run.exitStatus, StatusConverted) << row.name << folder.LogText();
      EXPECT_EQ(fs::file_size(output), pages * page + 8);
      EXPECT_FALSE(fs::exists(folder / "video.mp4"));
    } else {
      EXPECT_EQ(run.exitStatus, StatusFailed) << row.name << folder.LogText();
      EXPECT_FALSE(fs::exists(output)) << row.name;
      // A failed write must not lead to the deletion asked for by --delete; the source keeps its
      // full length.
      EXPECT_EQ(fs::file_size(folder / "video.mp4"), videoSize) << row.name;
      EXPECT_TRUE(Contains(folder.LogText(), "| E | Write DICOM file error : No space left on device")) << folder.LogText();
    }
    // Only the filler and, on success, the output: no temporary file remains.
    const std::vector<std::string> expected =
        row.fits ? std::vector<std::string>{"filler", "video.dcm"} : std::vector<std::string>{"filler"};
    EXPECT_EQ(FolderEntries(folder / "disk"), expected) << row.name;
  }
}

// ---- 4. A killed run ------------------------------------------------------

TEST(SafeOutput, KilledRunLeavesNothingUnderTheFinalName) {
  TavruneFolder folder;
  fs::create_directory(folder / "out");
  // A sparse video: made at once, yet every byte must be copied and flushed.
  {
    // Extending an empty file with ftruncate stores no data, so 160 MiB appear at once. The run
    // still reads and writes all of it, which leaves time to catch it halfway.
    int descriptor = open((folder / "video.mp4").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, off_t{160} << 20), 0);
    close(descriptor);
  }
  const fs::path output = folder / "out" / "video.dcm";
  const std::vector<std::string> arguments{TavruneFolder::EncodeFirst({"--patient-id", "KILL"}),
                                           Second((folder / "video.mp4").string(), output.string())};
  // A run left alone gives the size of a complete file.
  ASSERT_EQ(WaitForExit(StartTavrune(folder, arguments)), StatusConverted);
  const auto completeSize = fs::file_size(output);
  // The loop below takes any entry in the output folder as the sign that writing has begun, so the
  // folder must be empty before each attempt.
  fs::remove(output);

  int killedWhileWriting = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    pid_t child = StartTavrune(folder, arguments);
    // Killed as soon as anything appears in the output folder.
    bool writing = false;
    for (auto deadline = Clock::now() + std::chrono::seconds(20); !writing && Clock::now() < deadline;) {
      writing = !fs::is_empty(folder / "out");
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // SIGKILL cannot be caught, so the run has no chance to tidy up. A temporary file may
    // therefore remain, and only the final name is checked. A run that ended before the signal
    // reports its own status instead of -1 and is not counted.
    kill(child, SIGKILL);
    if (WaitForExit(child) == -1) ++killedWhileWriting;
    // Either nothing under the final name, or the complete file of a run that ended first.
    if (fs::exists(output)) {
      EXPECT_EQ(fs::file_size(output), completeSize);
      fs::remove(output);
    }
    // The names are collected before the first removal, so no directory is being read while its
    // entries disappear.
    for (const auto& name : FolderEntries(folder / "out")) fs::remove(folder / "out" / name);
  }
  // Without this the test would also pass if every run finished before its signal and nothing had
  // been interrupted.
  EXPECT_GT(killedWhileWriting, 0) << "no run was caught while writing";
}

// ---- 5. Non-files at the output path --------------------------------------

TEST(SafeOutput, FolderFifoOrDeviceAtTheOutputPathSurvives) {
  struct TCase {
    std::string name, output;
  };
  TavruneFolder folder;
  fs::copy_file(SourceFile("samples/sample.jpg"), folder / "eye.jpg");
  fs::create_directory(folder / "folder.dcm");
  ASSERT_EQ(mkfifo((folder / "fifo.dcm").c_str(), 0600), 0);
  std::vector<TCase> cases{{"empty folder", "folder.dcm"}, {"folder with a slash", "folder.dcm/"}, {"fifo", "fifo.dcm"}};
  // Making a device node needs privileges; without them only this row is left out and the others
  // still run.
  if (MakeDevice(folder / "device.dcm")) cases.push_back({"device", "device.dcm"});
  for (const auto& row : cases) {
    // The value is never used as a UID, only as a switch: empty passes the path directly, anything
    // else reaches the same path through the placeholder.
    for (const std::string uid : {"", "placeholder"}) {
      std::string output = (folder / row.output).string();
      std::vector<std::string> firstOptions{"--patient-id", "X"};
      if (!uid.empty()) {
        // The placeholder leads to the same name through the caller's SOP instance UID.
        std::string stem = row.output.substr(0, row.output.find('.'));
        // For "folder.dcm/" the stem is "folder" and the pattern becomes
        // "%ImageInstanceUID%.dcm/", which leads back to "folder.dcm/" with its slash kept.
        firstOptions.insert(firstOptions.end(), {"--image-uid", stem});
        output = (folder / ("%ImageInstanceUID%" + row.output.substr(stem.size()))).string();
      }
      auto run = folder.Run({TavruneFolder::EncodeFirst(firstOptions), Second((folder / "eye.jpg").string(), output, true)});
      EXPECT_EQ(run.exitStatus, StatusFailed) << row.name << " " << uid;
      EXPECT_TRUE(fs::exists(folder / "eye.jpg"));
      EXPECT_TRUE(Contains(folder.LogText(), "| E | Output file(" + (folder / row.output).string() +
                                                  ") is not a regular file, not replaced"))
          << row.name << folder.LogText();
    }
  }
  EXPECT_TRUE(fs::is_directory(folder / "folder.dcm"));
  // An empty folder also shows that no run placed its output or a temporary file inside it.
  EXPECT_TRUE(fs::is_empty(folder / "folder.dcm"));
  EXPECT_TRUE(fs::is_fifo(folder / "fifo.dcm"));
  if (fs::exists(folder / "device.dcm")) {
    EXPECT_TRUE(fs::is_character_file(folder / "device.dcm"));
  }
}

// ---- 6. Sources that are not regular files --------------------------------

TEST(SafeOutput, FifoOrFolderSourceEndsAtOnceAndSurvives) {
  TavruneFolder folder;
  folder.WriteSettings("[Tavrune]\nLogLevel=10\n");
  ASSERT_EQ(mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  fs::create_directory(folder / "clip.mp4");
  fs::create_directory(folder / "photo.jpg");
  fs::create_directory(folder / "scan.png");
  fs::create_symlink(folder / "clip.mp4", folder / "link.mpg");
  for (const std::string name : {"pipe.jpg", "clip.mp4", "photo.jpg", "scan.png", "link.mpg"}) {
    // Opening a FIFO for reading normally blocks until a writer comes, and here none does. A plain
    // wait could hang the whole suite; with the deadline a stuck run gives -3 and fails the check
    // below.
    const int status = RunWithDeadline(folder, {TavruneFolder::EncodeFirst({"--patient-id", "X"}),
                                                Second((folder / name).string(), (folder / "out.dcm").string(), true)},
                                       std::chrono::seconds(10));
    EXPECT_EQ(status, StatusFailed) << name;
    // symlink_status looks at the entry itself. For "link.mpg" a plain exists would follow the
    // link and ask about the folder behind it.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / name))) << name;
    EXPECT_TRUE(Contains(folder.LogText(), "| W | ESFile(" + (folder / name).string() + ") not exists\r\n")) << name;
  }
  EXPECT_TRUE(fs::is_fifo(folder / "pipe.jpg"));
  EXPECT_TRUE(fs::is_directory(folder / "clip.mp4"));
  EXPECT_FALSE(fs::exists(folder / "out.dcm"));
}

// ---- 7. A console nobody reads ---------------------------------------------

TEST(SafeOutput, ClosedConsolePipeStillConverts) {
  for (const std::string how : {"switch", "settings"}) {
    TavruneFolder folder;
    if (how == "settings") folder.WriteSettings("[Tavrune]\nLogLevel=44\n");
    fs::copy_file(SourceFile("samples/sample.jpg"), folder / "eye.jpg");
    std::vector<std::string> arguments{TavruneFolder::EncodeFirst({"--patient-id", "PIPE"}),
                                       Second((folder / "eye.jpg").string(), (folder / "out.dcm").string())};
    if (how == "switch") arguments.push_back("/DEBUGOUTPUT");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // With the only read end closed before the start, every write to the pipe fails from the first
    // byte. StartTavrune restores the default SIGPIPE action, which ends a process, so the
    // converter has to cope by itself.
    close(ends[0]);
    pid_t child = StartTavrune(folder, arguments, ends[1]);
    // The child has its own copy as standard output; the test's copy is of no further use.
    close(ends[1]);
    EXPECT_EQ(WaitForExit(child), StatusConverted) << how;
    EXPECT_TRUE(Contains(e2e::ProbeDicom(folder / "out.dcm"), "\"PatientID\": \"PIPE\"")) << how;
  }
}

// ---- 8. A log lock held by someone else ------------------------------------

TEST(SafeOutput, HeldLogLockDelaysButNeverDropsLines) {
  TavruneFolder folder;
  // A first run makes today's log file.
  folder.Run({});
  fs::path logFile;
  for (const auto& entry : fs::recursive_directory_iterator(folder / "Logs"))
    if (entry.is_regular_file()) logFile = entry.path();
  ASSERT_FALSE(logFile.empty());
  // Read access is all it takes to hold the lock.
  int reader = open(logFile.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // A shared lock keeps other processes from taking an exclusive one on the same file. LOCK_NB
  // makes the test fail at once, rather than hang, if the lock is not free.
  ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
  // The earlier run was started the same way and can have logged the same warning, so only text
  // added after this point counts.
  const std::size_t before = folder.LogText().size();
  const auto start = Clock::now();
  auto run = folder.Run({});
  const auto took = Clock::now() - start;
  // The lock is given up only after the run has ended, so the run cannot have written its lines by
  // waiting for the release.
  close(reader);
  EXPECT_EQ(run.exitStatus, StatusFailed);
  const std::string added = folder.LogText().substr(before);
  EXPECT_TRUE(Contains(added, "| W | JPEG image data not ready\r\n")) << added;
  // The lower bound shows that the run did wait for the lock, the upper one that it stopped
  // waiting and went on. The line found above shows that it was written all the same.
  EXPECT_GE(took, std::chrono::milliseconds(950));
  EXPECT_LT(took, std::chrono::seconds(8));
}

}  // namespace
