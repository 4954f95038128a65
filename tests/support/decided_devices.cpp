/*
 * Reads a text file line by line and splits each fact line at its semicolons into trimmed fields.
 */
#include "tests/support/decided_devices.h"

#include <fstream>

namespace testsupport {

namespace {

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t cut = line.find(';', start);
    std::string f = line.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    while (!f.empty() && f.front() == ' ') f.erase(f.begin());
    while (!f.empty() && f.back() == ' ') f.pop_back();
    // Empty fields are kept so that positions hold: "a; ;b;" gives "a", "", "b" and a last ""
    // after the closing semicolon.
    out.push_back(f);
    if (cut == std::string::npos) return out;
    start = cut + 1;
  }
}

}  // namespace

std::vector<std::vector<std::string>> decided_facts(const std::string& path) {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') out.push_back(fields_of(line));
  return out;
}

}  // namespace testsupport
