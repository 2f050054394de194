// Every file the game fails to read or decode is said once, in one line that
// names the file and the reason ("cannot read ..\art\weather\rain.ini: no such
// file"), on standard error and wherever the application points the sink (its
// console). Each loader reports from the one place its kind of file goes
// through, and a line already said is not said again: a weapon file that a
// dozen gunmen carry fails once in the log, not a dozen times.
#pragma once

#include <functional>
#include <string_view>

namespace FileErrors {

using Sink = std::function<void(std::string_view line)>;

// Where the lines go besides standard error; empty: standard error only.
// Forgets the lines said so far.
void SetSink(Sink sink);

// Says "cannot read PATH: REASON".
void Report(std::string_view path, std::string_view reason);

// Whether the whole file can be read; when not, reports why, with the
// consequence after the reason when given ("using the defaults").
bool CheckReadable(std::string_view path, std::string_view consequence = {});

}  // namespace FileErrors
