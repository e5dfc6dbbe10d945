// Writes out the trace that standard output still buffers, for sysShutdown
// just before the exec, which would otherwise discard it. It never keeps the
// hand-over waiting: a reader that has gone costs the trace, and one that
// reads nothing gets half a second before the rest is dropped.
#pragma once

void flushTraceBeforeExec();
