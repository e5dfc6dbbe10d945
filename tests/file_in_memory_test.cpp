// The glyph file's in-memory stream against real files: what it refuses
// without waiting, how many items a read reports at its end, the zeros that
// stand for what a file lost after its size was taken, and how a failing read
// of the file ends the load. Reads of files fail on demand here: the test
// program is linked with its reads wrapped (-Wl,--wrap=read), and a script
// of errors answers the next reads instead of the file.
#include "gfx/file_in_memory.h"
#include "read_script.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {
class FileInMemoryTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/stopwatch-in-memory-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string write(const char* name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string dir;
};

// Bytes 1, 2, 3, ...
std::vector<std::uint8_t> counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    return bytes;
}

bool alarmRang = false;
void ringAlarm(int) {
    alarmRang = true;
}
} // namespace

// Opened the usual way, a FIFO that nobody writes to waits for a writer for
// ever, before the first frame. The open may not wait: if it did, an alarm
// a few seconds later breaks it off, and the test tells.
TEST_F(FileInMemoryTest, AFifoWithNoWriterIsRefusedAtOnce) {
    const std::string path = dir + "/fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    struct sigaction ring {
    }, saved{};
    ring.sa_handler = ringAlarm; // no SA_RESTART: the waiting open fails
    sigemptyset(&ring.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &ring, &saved), 0);
    itimerval inFiveSeconds{};
    inFiveSeconds.it_value.tv_sec = 5;
    ASSERT_EQ(setitimer(ITIMER_REAL, &inFiveSeconds, nullptr), 0);

    std::int64_t size = -1;
    SDL_RWops* stream = gfxOpenFileInMemory(path.c_str(), 1000, size);

    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
    EXPECT_FALSE(alarmRang) << "the open waited for a writer";
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(size, -1);
}

// SDL's stream contract: a read reports the whole items it gave, the rest of
// what was asked for is zeros, and a read at the end gives nothing.
TEST_F(FileInMemoryTest, AReadReportsTheWholeItemsWithinTheEnd) {
    std::int64_t size = 0;
    SDL_RWops* stream = gfxOpenFileInMemory(write("ten", counting(10)).c_str(), 1000, size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(size, 10);
    std::uint8_t buffer[12];
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(SDL_RWread(stream, buffer, 4, 3), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 12),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(SDL_RWread(stream, buffer, 4, 1), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), std::vector<std::uint8_t>(4, 0));
    SDL_RWclose(stream);
}

// The stream's end is the size the file had when opened; what it lost since
// reads as zeros, not as whatever the memory held before. The memory is
// dirtied first, so that what the stream's block is taken from is not
// already zeros.
TEST_F(FileInMemoryTest, WhatAFileLostAfterItsSizeWasTakenReadsAsZeros) {
    constexpr std::size_t SIZE = 200;
    const std::string path = write("cut", counting(SIZE));
    std::vector<void*> dirty;
    for (std::size_t bytes = SIZE; bytes < SIZE + 256; bytes += 8) {
        for (int i = 0; i < 8; ++i) {
            dirty.push_back(std::malloc(bytes));
            std::memset(dirty.back(), 0xAA, bytes);
        }
    }
    for (void* block : dirty) {
        std::free(block);
    }
    std::int64_t size = 0;
    SDL_RWops* stream = gfxOpenFileInMemory(path.c_str(), 1000, size);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(truncate(path.c_str(), SIZE / 2), 0);

    std::vector<std::uint8_t> read(SIZE, 0xEE);
    EXPECT_EQ(SDL_RWread(stream, read.data(), 1, SIZE), static_cast<int>(SIZE));
    std::vector<std::uint8_t> expected = counting(SIZE / 2);
    expected.resize(SIZE, 0);
    EXPECT_EQ(read, expected);
    SDL_RWclose(stream);
}

namespace {
// Reads of the glyph file that fail: an error that is no interruption ends
// the load at once (the file then reads as zeros, which no decoder takes),
// and an interruption is only a reason to read again.
struct FailingRead {
    const char* name;
    std::deque<int> errors; // of the file's first reads
    bool loads;
    int reads; // how many reads of the file the load makes; 0: any number
};

void PrintTo(const FailingRead& c, std::ostream* os) {
    *os << c.name;
}

class FailingReadTest : public SdlTest, public testing::WithParamInterface<FailingRead> {};
} // namespace

TEST_P(FailingReadTest, EndsTheLoadOnlyWhenItIsNoInterruption) {
    const FailingRead& c = GetParam();
    const std::string path = std::string(STOPWATCH_SOURCE_DIR) + "/data/numbers.png";
    CoutCapture trace;
    readScript = ReadScript{true, c.errors, 0};
    SDL_Surface* image = gfxLoadImage(path.c_str());
    readScript.armed = false;
    EXPECT_EQ(image != nullptr, c.loads);
    EXPECT_EQ(trace.text(),
              "gfxLoadImage(" + path + ") ..." + (c.loads ? "SUCCESS" : "FAILED") + "\n");
    if (c.reads != 0) {
        EXPECT_EQ(readScript.reads, c.reads);
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, FailingReadTest,
                         testing::Values(FailingRead{"None", {}, true, 0},
                                         FailingRead{"IoErrorFailsAtOnce", {EIO}, false, 1},
                                         FailingRead{"OneInterruptionThenData", {EINTR}, true, 0}),
                         [](const testing::TestParamInfo<FailingRead>& info) {
                             return std::string(info.param.name);
                         });
