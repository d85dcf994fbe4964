// The value read from the console cannot be seen from outside the program
// (both menu entries are empty), so the reader is tested here, in process.
#include <climits>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h> // sigaction
#include <stdio.h>  // fdopen
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "selection.h"

namespace
{

struct Row {
    std::string input;
    int value;
    int next; // the first character left unread, or EOF
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << testing::PrintToString(row.input.substr(0, 40)) << " -> " << row.value;
}

class Reader : public testing::TestWithParam<Row>
{
};

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE *)>; // closed however the case ends

TEST_P(Reader, TakesOneNumberAndLeavesTheRest)
{
    const Row &row = GetParam();
    const Stream in(std::tmpfile(), std::fclose);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fwrite(row.input.data(), 1, row.input.size(), in.get()), row.input.size());
    ASSERT_EQ(std::fseek(in.get(), 0, SEEK_SET), 0);
    EXPECT_EQ(read_selection(in.get()), row.value);
    EXPECT_EQ(std::fgetc(in.get()), row.next);
}

const std::string long_run(100000, '9');

INSTANTIATE_TEST_SUITE_P(
    Table, Reader,
    testing::Values(
        // The entries and their neighbours.
        Row{"1", 1, EOF}, Row{"2\n", 2, '\n'}, Row{"0\n", 0, '\n'}, Row{"3\r\n", 3, '\r'},
        Row{"-1\n", -1, '\n'},
        // Signs.
        Row{"+2", 2, EOF}, Row{"-0", 0, EOF}, Row{"- 1", 0, ' '}, Row{"+-1", 0, '-'},
        Row{"-", 0, EOF},
        // White space before the number, line breaks included; none after it.
        Row{" \t\n\v\f\r7x", 7, 'x'}, Row{"  12abc", 12, 'a'}, Row{"\n\n\n2 ", 2, ' '},
        Row{"1 2", 1, ' '},
        // Control characters other than white space (backspace, shift out, unit
        // separator, delete) are no number, and stay unread.
        Row{std::string{'\x08', '1'}, 0, 0x08}, Row{std::string{'\x0e', '1'}, 0, 0x0e},
        Row{std::string{'\x1f', '1'}, 0, 0x1f}, Row{std::string{'\x7f', '1'}, 0, 0x7f},
        // The stop character.
        Row{"1.5", 1, '.'}, Row{"0x10", 0, 'x'}, Row{"12\xba\xc5", 12, 0xba},
        // Both ends of the range, and one past each.
        Row{"2147483647", INT_MAX, EOF}, Row{"-2147483648", INT_MIN, EOF},
        Row{"2147483648", 0, EOF}, Row{"-2147483649", 0, EOF},
        // Past the range, then a digit that fits again: a reader that forgot
        // it had passed the range would give 2147483640 and -2147483640.
        Row{"21474836480", 0, EOF}, Row{"-21474836490", 0, EOF},
        // Numbers that a %d wrapping in 32 bits, or in 64, would take for an entry.
        Row{"4294967297", 0, EOF}, Row{"4294967298\n", 0, '\n'}, Row{"-4294967295", 0, EOF},
        Row{"18446744073709551617", 0, EOF},
        // Long digit runs: leading zeros count for nothing; anything else is out of range.
        Row{"9999999999", 0, EOF}, Row{"00000000000000000000000000000002;", 2, ';'},
        Row{long_run + "1;", 0, ';'}, Row{"-" + long_run, 0, EOF},
        // Nothing converted.
        Row{"", 0, EOF}, Row{" \n \n", 0, EOF}, Row{"abc", 0, 'a'}, Row{"\xc7\xeb", 0, 0xc7}));

#ifndef _WIN32
// Standard input that another program left non-blocking: a read between the
// pieces says "no input yet", which must neither end the number nor lose it.
// Nor must a signal that interrupts the wait for the second piece: a caller
// of the reader may have a handler installed without SA_RESTART, and then
// poll gives EINTR, which is no end of input either.
struct Pieces {
    std::string first;
    std::string second; // written once the reader has taken the first and waits
    int value;
    int next; // the first character left unread, or EOF
};

void PrintTo(const Pieces &row, std::ostream *out)
{
    *out << testing::PrintToString(row.first) << " then " << testing::PrintToString(row.second)
         << " -> " << row.value;
}

class NonBlockingPipe : public testing::TestWithParam<Pieces>
{
};

volatile std::sig_atomic_t interruptions = 0;

// glibc declares pthread_t in a header of its own that <pthread.h> includes.
using thread_id = pthread_t; // NOLINT(misc-include-cleaner)

extern "C" void count_interruption(int /*signal*/)
{
    interruptions = interruptions + 1;
}

TEST_P(NonBlockingPipe, WaitsBetweenPiecesAndReadsThemAsOne)
{
    const Pieces &row = GetParam();
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe(ends), 0);
    const Stream in(fdopen(ends[0], "r"), std::fclose);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(write(ends[1], row.first.data(), row.first.size()),
              static_cast<ssize_t>(row.first.size()));
    struct sigaction counted = {};
    counted.sa_handler = count_interruption; // and no SA_RESTART
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGALRM, &counted, &before), 0);
    // The signal is sent to the reader's own thread: one for the process
    // (alarm's) may be taken by another thread, whose wait it does not end.
    std::promise<thread_id> started;
    std::future<thread_id> reader = started.get_future();
    std::future<int> value = std::async(std::launch::async, [&in, &started] {
        started.set_value(pthread_self());
        return read_selection(in.get());
    });

    // Once the first piece is taken, a further read finds nothing yet. From
    // here on the write end is closed whatever happens, or the reader waits.
    int unread = 1;
    for (int tries = 0; tries < 500 && unread > 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Linux defines FIONREAD in an internal header, which include-cleaner asks for.
        // NOLINTNEXTLINE(misc-include-cleaner)
        unread = ioctl(ends[0], FIONREAD, &unread) == 0 ? unread : 0;
    }
    EXPECT_EQ(value.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the reader took \"no input yet\" for the end";
    interruptions = 0;
    EXPECT_EQ(pthread_kill(reader.get(), SIGALRM), 0);
    for (int tries = 0; tries < 500 && interruptions == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(interruptions, 1) << "the signal was not handled once";
    EXPECT_EQ(value.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the reader took an interrupted wait for the end";
    EXPECT_EQ(write(ends[1], row.second.data(), row.second.size()),
              static_cast<ssize_t>(row.second.size()));
    close(ends[1]);
    EXPECT_EQ(value.get(), row.value);
    EXPECT_EQ(sigaction(SIGALRM, &before, nullptr), 0);
    EXPECT_EQ(std::fgetc(in.get()), row.next);
    EXPECT_NE(fcntl(ends[0], F_GETFL) & O_NONBLOCK, 0) << "the flag was cleared";
}

INSTANTIATE_TEST_SUITE_P(Split, NonBlockingPipe,
                         testing::Values(Pieces{"1", "2\n", 12, '\n'}, Pieces{"", "2\n", 2, '\n'},
                                         Pieces{"\n \n", " 1 ", 1, ' '},
                                         Pieces{"  -", "7x", -7, 'x'},
                                         Pieces{"214748364", "8", 0, EOF},
                                         Pieces{"12", "abc", 12, 'a'}, Pieces{"1", "", 1, EOF},
                                         Pieces{"+", "", 0, EOF}, Pieces{" ", "", 0, EOF}));
#endif

} // namespace
