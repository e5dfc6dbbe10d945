// The debug trace. One static buffer keeps tracing free of allocation; a
// message that does not fit is cut to the buffer's size.
#include "sys/sys.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace {
char traceBuffer[1024];
}

void sysLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(traceBuffer, sizeof traceBuffer, format, args);
    va_end(args);
    std::cout << traceBuffer;
}
