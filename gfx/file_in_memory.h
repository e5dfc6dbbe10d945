// A file that is checked, then decoded, read from the file once into
// memory: the checks and the decoder read the same bytes, so a file
// rewritten, grown or cut short between them changes nothing of what the
// decoder sees.
//
// Opened without waiting (a FIFO without a writer, or some devices, would
// block a plain open), and never as a controlling terminal, the file is taken
// only if it is a regular file whose size, as fstat tells it, is 1 byte to
// maxBytes; anything else is refused unread, its descriptor closed. /proc's
// files say 0 whatever they hold, and some of them wait for data
// (/proc/kmsg); a file beyond a 32-bit system's offsets fails fstat.
//
// The stream's end is that size: what the file no longer has of it reads as
// zeros, and whatever it grew beyond it is never read. Bytes come from the
// file in order, as far as a reader of the stream has asked for them, so a
// check that refuses a file early has read little of it; gfxReadRestOfFile
// reads the rest, after which the file is closed and never read again.
// Writing to the stream fails.
#pragma once

#include <cstdint>

struct SDL_RWops;

// Null when refused; size is then left as it was.
SDL_RWops* gfxOpenFileInMemory(const char* path, std::int64_t maxBytes, std::int64_t& size);
void gfxReadRestOfFile(SDL_RWops* file);
