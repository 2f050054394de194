/*
 * Failed reads end in Report, which checks the finished line against a set shared by all callers
 * before printing and forwarding it.
 */
#include "files/file_errors.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "files/paths.h"

namespace FileErrors {

namespace {

// The game reads its files on the main thread only.
struct Reporter {
  Sink sink;
  std::set<std::string> said;
};

Reporter& TheReporter() {
  static Reporter reporter;
  return reporter;
}

}  // namespace

void SetSink(Sink sink) { TheReporter() = {std::move(sink), {}}; }

void Report(std::string_view path, std::string_view reason) {
  std::string line = "cannot read " + std::string(path) + ": " + std::string(reason);
  // The key is the whole line, so the same path with another reason is still said. Inserting first
  // keeps a sink that reports this line again from recursing.
  if (!TheReporter().said.insert(line).second) return;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (TheReporter().sink) TheReporter().sink(line);
}

bool CheckReadable(std::string_view path, std::string_view consequence) {
  std::string text, why;
  if (paths::ReadFile(path, text, &why)) return true;
  // "no such file" becomes "no such file; using the defaults".
  if (!consequence.empty()) why += "; " + std::string(consequence);
  Report(path, why);
  return false;
}

}  // namespace FileErrors
