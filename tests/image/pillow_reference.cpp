/*
 * Runs the script pillow_decode.py once over the given files and turns its output, one line per
 * file, into a map from path to picture. A line holds the path, then either "error" and a message
 * or the width and height. The pixels themselves come from PATH.rgba.
 */
#include "image/pillow_reference.h"

#include <sstream>

#include "support/test_support.h"

namespace pillow_testing {

std::map<std::string, TPillowImage> DecodeWithPillow(const std::vector<std::filesystem::path>& files) {
  std::string command = "/usr/bin/python3 " + std::string(TAVRUNE_SOURCE_DIR) + "/tests/image/pillow_decode.py";
  for (const auto& file : files) command += " '" + file.string() + "'";
  testing_support::ProcessResult result = testing_support::RunShell(command);
  std::map<std::string, TPillowImage> images;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string path, first;
    fields >> path >> first;
    TPillowImage image;
    if (first == "error") {
      std::getline(fields, image.error);
    } else {
      image.width = std::stoi(first);
      fields >> image.height;
      image.rgba = testing_support::ReadFileBytes(path + ".rgba");
      // A 2 by 3 picture needs exactly 24 bytes; any other size leaves ok false.
      image.ok = image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4;
    }
    images[path] = image;
  }
  return images;
}

}  // namespace pillow_testing
