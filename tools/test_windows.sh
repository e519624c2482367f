#!/usr/bin/env bash
# The Windows stage of the tests: cross-builds Tavrune.exe, tavrune_param.exe and
# the Windows test binaries with mingw-w64, checks that the executables import only
# Windows' own DLLs, then runs under Wine the unit tests, the Linux-side tests that
# drive Tavrune.exe (tests/wine) and the Linux end-to-end suite against Tavrune.exe. Needs the normal build in build/release for
# the Linux side (tools/test.sh makes it first; it is built here when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stage_start=$(date +%s)
jobs=$(nproc)

bash tools/install_packages.sh
bash tools/build_windows_deps.sh build/windows-deps

build=build/windows
# One private Wine prefix for the whole run. Under this locale Wine gives Windows
# the Western ANSI code page (1252) and keeps file names as UTF-8 on Linux.
export WINEPREFIX="$root/$build/wineprefix"
export WINEDEBUG=-all
export LANG=C.UTF-8
unset LC_ALL
export TAVRUNE_WINDOWS_BUILD="$root/$build"

# Release: the executables are built as they ship, stripped of symbols, and the
# tests below run against those very files.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DTAVRUNE_WINDOWS_PREFIX="$root/build/windows-deps/prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$build" -j "$jobs"
bash tools/check_windows_imports.sh "$build/Tavrune.exe" "$build/tavrune_param.exe" "$build/tavrune_batch.exe"

if [[ ! -f build/release/CMakeCache.txt ]]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRUNE_BENCH=ON >/dev/null
fi
cmake --build build/release -j "$jobs" --target test_wine test_e2e

# One Wine server for the whole run. Wine's first start creates the prefix and
# starts its services; they must not hold the test runners' output pipes, so that
# start has no output of ours.
mkdir -p "$WINEPREFIX"
# A server left over in the private prefix (an interrupted run) is replaced.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
timeout 900 wine cmd /c exit 0 </dev/null >/dev/null 2>&1

# These tests expect the C locale's UTF-8 as the process code page; their Windows-1252
# counterparts are in tests/command/win32 and tests/dicom/win32.
locale_tests='CodePage.Utf8RoundTripKeepsEveryCharacter:CodePage.LongTextsConvertWhole'
locale_tests+=':InitXMLP2InfoTest.NonAsciiPathsAreNarrowed:InitXMLP1InfoTest.ReferencesAndUtf8AreResolvedAndNarrowed'
locale_tests+=':InitXMLP1InfoTest.EmptyTextReadsTheSampleDocument:SampleP1Document.PatientNameIsThreeCharactersInSixBytes'
locale_tests+=':DeclaredCharacterSet.NonAsciiTextDeclaresTheProcessCodePage:DeclaredCharacterSet.AnyWrittenTextCounts'
(cd "$build" && GTEST_FILTER="-$locale_tests" ctest --output-on-failure -j "$jobs" --timeout 600)

timeout 1800 build/release/test_wine

# The Linux end-to-end suite once more, against Tavrune.exe. The DeclaredText tests
# start the Linux binary through a shell in a UTF-8 locale of their own; the
# Windows code page has its own tests in tests/wine and tests/*/win32.
e2e_skipped='DeclaredText.*'
# So do these two, which read a document's Windows-1252 bytes under UTF-8.
e2e_skipped+=':TruthfulHeader.WindowsTextUnderUtf8KeepsItsLetters:TruthfulHeader.UnreadableTextIsReportedByItsAttribute'
# These start the converter themselves with fork and exec, not through the launcher,
# and meet what only Linux has: a killed run (SIGKILL), a closed console pipe
# (SIGPIPE), the log's flock (the Windows log lock is the named mutex, tested in
# tests/wine), many parallel runs; tests/platform/win32 covers the Windows locks.
e2e_skipped+=':SafeOutput/ParallelConversions.*:SafeOutput.KilledRunLeavesNothingUnderTheFinalName'
e2e_skipped+=':SafeOutput.ClosedConsolePipeStillConverts:SafeOutput.HeldLogLockDelaysButNeverDropsLines'
e2e_skipped+=':SafeOutput.FifoOrFolderSourceEndsAtOnceAndSurvives'
# Wine shows a Linux symbolic link as the file it points to (no reparse point), so
# deleting the planted link there deletes its target; links are Linux-side here.
e2e_skipped+=':SafeOutput.PlantedLinkIsReplacedAndItsTargetUntouched'
# A tmpfs to fill, FIFOs and device nodes at the output path: Linux file system objects.
e2e_skipped+=':SafeOutput.FullDiskLeavesNoFileEvenWhenOnlyTheLastBytesDoNotFit'
e2e_skipped+=':SafeOutput.FolderFifoOrDeviceAtTheOutputPathSurvives'
# It forks Linux converters into network namespaces of their own, standing in for hosts.
e2e_skipped+=':InstallUids.TwoInstallsConvertingAtTheSameMomentsNeverShareAUid'
# Without a CharLS source in the archive the Windows converter stores no JPEG-LS.
if [[ ! -f build/windows-deps/prefix/include/charls/charls.h ]]; then export TAVRUNE_E2E_WITHOUT_JPEG_LS=1; fi
TAVRUNE_E2E_BINARY="$root/$build/Tavrune.exe" TAVRUNE_E2E_LAUNCHER=/usr/bin/wine \
  timeout 1800 build/release/test_e2e --gtest_filter="-$e2e_skipped"

echo "Windows stage took $(($(date +%s) - stage_start)) s"
