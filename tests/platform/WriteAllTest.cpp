// Whole buffers reach the reader although signals keep interrupting the
// writes, and a gone reader is a failure, never a SIGPIPE.
#include "platform/WriteAll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Pushes a large buffer through a pipe and a socket pair while the reading side keeps signalling
// the writing thread, then compares what arrived. The handler is empty because it only has to
// exist: the default action of SIGUSR2 would end the process. Two smaller tests cover a closed
// peer and an empty write.
void Nothing(int) {}

// Must be alive for as long as signals are sent; the destructor puts the previous handling back.
struct Interrupting {
    struct sigaction old {};
    Interrupting() {
        struct sigaction sa {};
        sa.sa_handler = Nothing;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no SA_RESTART: a blocked write returns EINTR
        sigaction(SIGUSR2, &sa, &old);
    }
    ~Interrupting() { sigaction(SIGUSR2, &old, nullptr); }
};

std::vector<char> Pattern(std::size_t size) {
    std::vector<char> bytes(size);
    // Keeps the low 8 bits of the shifted product: byte 1 is 7919 >> 3 = 989, stored as 221.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919U) >> 3);
    return bytes;
}

struct Way {
    const char* name;
    bool (*put)(int, const void*, std::size_t) noexcept;
    bool socket;
};

const Way kWays[] = {{"WriteAll on a pipe", orv::WriteAll, false},
                     {"SendAll on a socket", orv::SendAll, true}};

TEST(WriteAll, EveryByteArrivesInOrderThroughInterruptions) {
    const Interrupting interrupting;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        int fds[2];
        ASSERT_EQ(way.socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds), 0);
        // 4 MiB is far more than a pipe holds by default, so the writer has to block and can be
        // interrupted there.
        const std::vector<char> sent = Pattern(4U << 20);
        std::atomic<bool> done{false};
        // A plain bool will do because it is read only after join; done is polled while the writer
        // runs and so is atomic.
        bool ok = false;
        std::thread writer([&] {
            ok = way.put(fds[1], sent.data(), sent.size());
            done = true;
            ::close(fds[1]); // a writer that gave up ends the reading
        });
        const pthread_t target = writer.native_handle();
        std::vector<char> got;
        char buffer[4096];
        for (;;) {
            // Sends at most one signal per read of up to 4096 bytes, aimed at the writer's thread
            // so that its own call is interrupted.
            if (!done)
                pthread_kill(target, SIGUSR2);
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
            if (got.size() == sent.size())
                break;
        }
        writer.join();
        ::close(fds[0]);
        EXPECT_TRUE(ok);
        // Has to stop the test on a mismatch, since memcmp below would read past a shorter buffer.
        ASSERT_EQ(got.size(), sent.size());
        EXPECT_TRUE(std::memcmp(got.data(), sent.data(), sent.size()) == 0);
    }
}

TEST(WriteAll, SendToAGoneReaderFailsWithoutASignal) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(fds[0]);
    const char bytes[] = "abc";
    EXPECT_FALSE(orv::SendAll(fds[1], bytes, sizeof bytes)); // a SIGPIPE would end the test
    ::close(fds[1]);
}

TEST(WriteAll, NothingToWriteIsDone) {
    // Descriptor -1 would fail any real write, so success must come from the zero size.
    EXPECT_TRUE(orv::WriteAll(-1, nullptr, 0));
}

} // namespace
