// The OpenGL driver under the leak checker.
#pragma once

// Mesa unloads its driver at exit with a few blocks still allocated; in
// sanitizer builds this keeps the driver mapped, so the leak checker sees the
// blocks as reachable instead of as leaks from an unknown module. Call it
// once a GL context exists; nothing in other builds.
void KeepGlDriverMapped();
