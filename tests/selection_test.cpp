// The value read from the console cannot be seen from outside the program
// (both menu entries are empty), so the reader is tested here, in process.
#include <climits>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h> // sigaction
#include <stdio.h>  // fdopen
#include <sys/ioctl.h>
#include <sys/poll.h> // glibc's home of poll, which include-cleaner asks for
#include <unistd.h>

#include "driver.h" // asleep, errored_socket, close_fd, Clock, patience
#endif

#include <gtest/gtest.h>

#include "selection.h"

namespace
{

// Names a case after the `name` of its row: what its input is.
template <typename Named> std::string named(const testing::TestParamInfo<Named> &row)
{
    return row.param.name;
}

struct Row {
    const char *name;
    std::string input;
    int value;
    int next; // the first character left unread, or EOF
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name << " " << testing::PrintToString(row.input.substr(0, 40)) << " -> "
         << row.value;
}

class Reader : public testing::TestWithParam<Row>
{
};

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE *)>; // closed however the case ends

// What is left after the number is the input's own tail, each byte once,
// from the stop character on.
TEST_P(Reader, TakesOneNumberAndLeavesTheRest)
{
    const Row &row = GetParam();
    const Stream in(std::tmpfile(), std::fclose);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fwrite(row.input.data(), 1, row.input.size(), in.get()), row.input.size());
    ASSERT_EQ(std::fseek(in.get(), 0, SEEK_SET), 0);
    EXPECT_EQ(read_selection(in.get()), row.value);
    std::string rest;
    for (int c = std::fgetc(in.get()); c != EOF; c = std::fgetc(in.get())) {
        rest += static_cast<char>(c);
    }
    ASSERT_LE(rest.size(), row.input.size()) << testing::PrintToString(rest);
    EXPECT_EQ(rest, row.input.substr(row.input.size() - rest.size()));
    EXPECT_EQ(rest.empty() ? EOF : static_cast<unsigned char>(rest[0]), row.next);
}

const std::string long_run(100000, '9');

INSTANTIATE_TEST_SUITE_P(
    Table, Reader,
    testing::Values(
        // The entries and their neighbours.
        Row{"one", "1", 1, EOF}, Row{"two", "2\n", 2, '\n'}, Row{"zero", "0\n", 0, '\n'},
        Row{"three_crlf", "3\r\n", 3, '\r'}, Row{"minus_one", "-1\n", -1, '\n'},
        // Signs.
        Row{"plus_two", "+2", 2, EOF}, Row{"minus_zero", "-0", 0, EOF},
        Row{"sign_then_space", "- 1", 0, ' '}, Row{"two_signs", "+-1", 0, '-'},
        Row{"lone_minus", "-", 0, EOF},
        // White space before the number, line breaks included; none after it.
        Row{"every_blank_first", " \t\n\v\f\r7x", 7, 'x'},
        Row{"spaces_number_letters", "  12abc", 12, 'a'},
        Row{"line_breaks_first", "\n\n\n2 ", 2, ' '}, Row{"space_between_digits", "1 2", 1, ' '},
        // Control characters other than white space (backspace, shift out, unit
        // separator, delete) are no number, and stay unread.
        Row{"backspace_first", std::string{'\x08', '1'}, 0, 0x08},
        Row{"shift_out_first", std::string{'\x0e', '1'}, 0, 0x0e},
        Row{"unit_separator_first", std::string{'\x1f', '1'}, 0, 0x1f},
        Row{"delete_first", std::string{'\x7f', '1'}, 0, 0x7f},
        // Bytes that other readers take for white space or for the end of the
        // input: the file, group and record separators (Python's isspace),
        // no-break space and next line (Latin-1's), Ctrl-Z (Windows' text
        // mode), and 0xFF, which a char holding getc's int makes EOF. Each is
        // a stop character like any other, given back whole.
        Row{"file_separator_first", std::string{'\x1c', '1'}, 0, 0x1c},
        Row{"group_separator_first", std::string{'\x1d', '1'}, 0, 0x1d},
        Row{"record_separator_first", std::string{'\x1e', '1'}, 0, 0x1e},
        Row{"no_break_space_first", std::string{'\xa0', '1', '\n'}, 0, 0xa0},
        Row{"next_line_first", std::string{'\x85', '1', '\n'}, 0, 0x85},
        Row{"ctrl_z_after", std::string{'1', '\x1a'}, 1, 0x1a},
        Row{"ff_after", std::string{'1', '\xff', '2'}, 1, 0xff},
        Row{"ff_first", std::string{'\xff', '1'}, 0, 0xff},
        // The stop character, NUL too: it is a character like any other.
        Row{"decimal_point", "1.5", 1, '.'}, Row{"hex_prefix", "0x10", 0, 'x'},
        Row{"gbk_after", "12\xba\xc5", 12, 0xba}, Row{"letter_after", "12x", 12, 'x'},
        Row{"nul_after", std::string("1\0rest", 6), 1, 0},
        Row{"nul_first",
            std::string("\0"
                        "1",
                        2),
            0, 0},
        // Both ends of the range, and one past each.
        Row{"int_max", "2147483647", INT_MAX, EOF}, Row{"int_min", "-2147483648", INT_MIN, EOF},
        Row{"past_int_max", "2147483648", 0, EOF}, Row{"past_int_min", "-2147483649", 0, EOF},
        // Past the range, then a digit that fits again: a reader that forgot
        // it had passed the range would give 2147483640 and -2147483640.
        Row{"past_int_max_then_fits", "21474836480", 0, EOF},
        Row{"past_int_min_then_fits", "-21474836490", 0, EOF},
        // Numbers that a %d wrapping in 32 bits, or in 64, would take for an entry.
        Row{"wraps_to_user", "4294967297", 0, EOF},
        Row{"wraps_to_administrator", "4294967298\n", 0, '\n'},
        Row{"negative_wraps_to_user", "-4294967295", 0, EOF},
        Row{"wraps_to_user_in_64_bits", "18446744073709551617", 0, EOF},
        // Long digit runs: leading zeros count for nothing, and make no number
        // octal; anything else is out of range.
        Row{"ten_nines", "9999999999", 0, EOF},
        Row{"leading_zeros", "00000000000000000000000000000002;", 2, ';'},
        Row{"leading_zero_eight", "08\n", 8, '\n'}, Row{"leading_zero_nine", "09", 9, EOF},
        Row{"leading_zero_ten", "010", 10, EOF}, Row{"long_digit_run", long_run + "1;", 0, ';'},
        Row{"negative_long_digit_run", "-" + long_run, 0, EOF},
        // Nothing converted.
        Row{"empty", "", 0, EOF}, Row{"blank_lines", " \n \n", 0, EOF},
        Row{"letters", "abc", 0, 'a'}, Row{"gbk", "\xc7\xeb", 0, 0xc7}),
    named<Row>);

#ifndef _WIN32
// The reader's answer, as its own thread saw it.
struct Answer {
    int value;
    bool failed; // the stream's error flag, after
    int error;   // errno, after
};

// glibc declares pthread_t in a header of its own that <pthread.h> includes.
using thread_id = pthread_t; // NOLINT(misc-include-cleaner)

struct Thread {
    thread_id id;
    std::string proc; // its /proc folder
};

// A reader in a thread of its own, of a pipe whose write end is ours.
// However a case ends, the write end is closed before the thread is waited
// for: a reader still waiting would hold the case for ever.
struct Reading {
    int write_end = -1;
    Stream in{nullptr, std::fclose};
    std::promise<Thread> started; // kept until the thread has ended
    Thread thread{};
    std::future<Answer> answer;
    Reading() = default;
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;
    Reading(Reading &&) = delete;
    Reading &operator=(Reading &&) = delete;
    ~Reading()
    {
        close_fd(write_end);
        if (answer.valid()) {
            answer.wait();
        }
    }
};

// Starts `reading` on a pipe, non-blocking or not, that holds `first`, and
// waits until the reader has taken it and sleeps, waiting for more.
testing::AssertionResult begin(Reading &reading, bool non_blocking, const std::string &first)
{
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) {
        return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    }
    reading.write_end = ends[1];
    reading.in.reset(fdopen(ends[0], "r"));
    if (reading.in == nullptr) {
        close(ends[0]);
        return testing::AssertionFailure() << "fdopen: " << std::strerror(errno);
    }
    if ((non_blocking && fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) ||
        write(ends[1], first.data(), first.size()) != static_cast<ssize_t>(first.size())) {
        return testing::AssertionFailure() << "the pipe: " << std::strerror(errno);
    }
    std::FILE *const in = reading.in.get();
    std::future<Thread> thread = reading.started.get_future();
    reading.answer = std::async(std::launch::async, [in, &started = reading.started] {
        started.set_value({pthread_self(), "/proc/self/task/" + std::to_string(gettid())});
        const int value = read_selection(in);
        return Answer{value, std::ferror(in) != 0, errno};
    });
    reading.thread = thread.get();
    int unread = 1;
    for (const auto deadline = Clock::now() + patience; unread > 0 && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Linux defines FIONREAD in an internal header, which include-cleaner asks for.
        // NOLINTNEXTLINE(misc-include-cleaner)
        unread = ioctl(ends[0], FIONREAD, &unread) == 0 ? unread : 0;
    }
    if (unread > 0 || !asleep(reading.thread.proc)) {
        return testing::AssertionFailure()
               << "the reader did not take " << first.size() << " bytes and wait for more";
    }
    return testing::AssertionSuccess();
}

// Standard input that another program left non-blocking: a read between the
// pieces says "no input yet", which must neither end the number nor lose it.
struct Pieces {
    const char *name;
    std::string first;
    std::string second; // written once the reader has taken the first and waits
    int value;
    int next; // the first character left unread, or EOF
};

void PrintTo(const Pieces &row, std::ostream *out)
{
    *out << row.name << " " << testing::PrintToString(row.first) << " then "
         << testing::PrintToString(row.second) << " -> " << row.value;
}

class NonBlockingPipe : public testing::TestWithParam<Pieces>
{
};

TEST_P(NonBlockingPipe, WaitsBetweenPiecesAndReadsThemAsOne)
{
    const Pieces &row = GetParam();
    Reading reading;
    ASSERT_TRUE(begin(reading, true, row.first));
    EXPECT_EQ(write(reading.write_end, row.second.data(), row.second.size()),
              static_cast<ssize_t>(row.second.size()));
    close_fd(reading.write_end);
    EXPECT_EQ(reading.answer.get().value, row.value);
    EXPECT_EQ(std::fgetc(reading.in.get()), row.next);
    EXPECT_NE(fcntl(fileno(reading.in.get()), F_GETFL) & O_NONBLOCK, 0) << "the flag was cleared";
}

INSTANTIATE_TEST_SUITE_P(Split, NonBlockingPipe,
                         testing::Values(Pieces{"digit_then_digit", "1", "2\n", 12, '\n'},
                                         Pieces{"nothing_then_digit", "", "2\n", 2, '\n'},
                                         Pieces{"blank_lines_then_number", "\n \n", " 1 ", 1, ' '},
                                         Pieces{"sign_then_digit", "  -", "7x", -7, 'x'},
                                         Pieces{"int_max_passed_by_last_digit", "214748364", "8", 0,
                                                EOF},
                                         Pieces{"digits_then_letters", "12", "abc", 12, 'a'},
                                         Pieces{"digit_then_end", "1", "", 1, EOF},
                                         Pieces{"sign_then_end", "+", "", 0, EOF},
                                         Pieces{"blank_then_end", " ", "", 0, EOF}),
                         named<Pieces>);

// A read that met a hang-up ends there, and that read alone: the caller's
// next read, of a stream whose input is yet to come, waits for it.
TEST(NonBlockingPipe, WaitsAfterAReadThatMetAHangUp)
{
    std::string why;
    const int socket = errored_socket(why);
    if (socket < 0) {
        GTEST_SKIP() << why;
    }
    const Stream errored(fdopen(socket, "r"), std::fclose);
    ASSERT_NE(errored, nullptr);
    EXPECT_EQ(read_selection(errored.get()), 0);
    Reading reading;
    ASSERT_TRUE(begin(reading, true, ""));
    EXPECT_EQ(write(reading.write_end, "7\n", 2), 2);
    close_fd(reading.write_end);
    EXPECT_EQ(reading.answer.get().value, 7);
}

// A caller's signal handler, and the waits. A handler that returns does
// not end a wait for input or for room, with SA_RESTART or without, where
// poll would end with EINTR either way; the one that then differs is a
// blocking read without SA_RESTART, which the C library ends. Each signal is
// sent once the one before has been handled and the thread sleeps again,
// twice: one retry would not be enough.
volatile std::sig_atomic_t interruptions = 0;

extern "C" void count_interruption(int /*signal*/)
{
    interruptions = interruptions + 1;
}

// SIGALRM counted by a handler installed with SA_RESTART or without, for as
// long as a case holds it; what was there before is put back after. Made
// before the case's thread, so that it outlives it.
struct Handler {
    struct sigaction before = {};
    bool installed = false;
    explicit Handler(bool restart)
    {
        struct sigaction counted = {};
        counted.sa_handler = count_interruption;
        counted.sa_flags = restart ? SA_RESTART : 0;
        interruptions = 0;
        installed = sigaction(SIGALRM, &counted, &before) == 0;
    }
    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;
    Handler(Handler &&) = delete;
    Handler &operator=(Handler &&) = delete;
    ~Handler()
    {
        if (installed) {
            (void)sigaction(SIGALRM, &before, nullptr);
        }
    }
};

bool over(const std::future<Answer> &answer)
{
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Sends SIGALRM to the waiting `thread` (a signal for the process, as
// alarm's, may be taken by another thread, whose wait it does not end), and
// waits until it has been handled, then until the thread sleeps again or its
// `answer` has come: whether the signal ended the wait is the case's to say.
testing::AssertionResult interrupt(const Thread &thread, const std::future<Answer> &answer)
{
    const std::sig_atomic_t handled = interruptions;
    if (pthread_kill(thread.id, SIGALRM) != 0) {
        return testing::AssertionFailure() << "pthread_kill failed";
    }
    const auto deadline = Clock::now() + patience;
    while (interruptions == handled) {
        if (Clock::now() >= deadline) {
            return testing::AssertionFailure() << "the signal was not handled";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (;;) {
        const std::string state = stat_of(thread.proc);
        if (over(answer) || (!state.empty() && state[0] == 'S')) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() >= deadline) {
            return testing::AssertionFailure() << "the thread neither ended nor slept again";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Two signals, each sent once the one before has been handled and the
// thread sleeps again; false once either has ended the wait.
testing::AssertionResult sleeps_through_two_signals(const Thread &thread,
                                                    const std::future<Answer> &answer)
{
    for (int sent = 1; sent <= 2; ++sent) {
        const testing::AssertionResult handled = interrupt(thread, answer);
        if (!handled) {
            return handled;
        }
        if (over(answer)) {
            return testing::AssertionFailure() << "signal " << sent << " ended the wait";
        }
    }
    return testing::AssertionSuccess();
}

struct Handled {
    const char *name;
    bool restart;      // the handler installed with SA_RESTART
    bool non_blocking; // the pipe
    int value;         // of "1", then the signals, then "2\n"
    bool ends;         // the first signal ends the read: error and EINTR left
};

void PrintTo(const Handled &row, std::ostream *out)
{
    *out << row.name << " -> " << row.value;
}

class SignalledReader : public testing::TestWithParam<Handled>
{
};

TEST_P(SignalledReader, WaitsOnOrEndsAsABlockingReadDoes)
{
    const Handled &row = GetParam();
    const Handler handler(row.restart);
    ASSERT_TRUE(handler.installed) << std::strerror(errno);
    Reading reading;
    ASSERT_TRUE(begin(reading, row.non_blocking, "1"));
    if (row.ends) {
        ASSERT_TRUE(interrupt(reading.thread, reading.answer));
        EXPECT_EQ(reading.answer.wait_for(patience), std::future_status::ready)
            << "the signal did not end the read";
    } else {
        ASSERT_TRUE(sleeps_through_two_signals(reading.thread, reading.answer));
    }
    EXPECT_EQ(write(reading.write_end, "2\n", 2), 2);
    close_fd(reading.write_end);
    const Answer answer = reading.answer.get();
    EXPECT_EQ(interruptions, row.ends ? 1 : 2);
    EXPECT_EQ(answer.value, row.value);
    EXPECT_EQ(answer.failed, row.ends) << "the stream's error flag";
    if (row.ends) {
        EXPECT_EQ(answer.error, EINTR) << std::strerror(answer.error);
    }
    std::clearerr(reading.in.get());
    EXPECT_EQ(std::fgetc(reading.in.get()), row.ends ? '2' : '\n') << "the rest of the input";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalledReader,
    testing::Values(Handled{"restart_blocking_pipe", true, false, 12, false},
                    Handled{"restart_non_blocking_pipe", true, true, 12, false},
                    Handled{"no_restart_blocking_pipe", false, false, 1, true},
                    Handled{"no_restart_non_blocking_pipe", false, true, 12, false}),
    named<Handled>);

// A writer in a thread of its own, of a non-blocking pipe that is full, with
// the loop of main.cpp's writing of the menu. However a case ends, the pipe
// is read until the writer has ended, before it is waited for.
struct Writing {
    int read_end = -1;
    Stream out{nullptr, std::fclose};
    std::string held; // what filled the pipe
    std::promise<Thread> started;
    Thread thread{};
    std::future<Answer> answer; // its value: how many bytes fwrite took
    Writing() = default;
    Writing(const Writing &) = delete;
    Writing &operator=(const Writing &) = delete;
    Writing(Writing &&) = delete;
    Writing &operator=(Writing &&) = delete;
    ~Writing();
};

// All that the pipe gives until the writer has ended and its end is closed,
// or until our patience runs out.
std::string drain(Writing &writing)
{
    std::string taken;
    const auto deadline = Clock::now() + patience;
    while (writing.read_end >= 0 && Clock::now() < deadline) {
        if (writing.out != nullptr && writing.answer.valid() && over(writing.answer)) {
            writing.out.reset(); // its end closed: the rest, then the end of input
        }
        pollfd readable = {writing.read_end, POLLIN, 0};
        if (poll(&readable, 1, 10) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = read(writing.read_end, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        taken.append(buffer, static_cast<std::size_t>(count));
    }
    return taken;
}

Writing::~Writing()
{
    if (answer.valid()) {
        (void)drain(*this);
        answer.wait();
    }
    close_fd(read_end);
}

// Starts `writing` of `text` on a non-blocking pipe filled first, and waits
// until the writer has met the full pipe and sleeps, waiting for room.
testing::AssertionResult begin_writing(Writing &writing, const std::string &text)
{
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) {
        return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    }
    writing.read_end = ends[0];
    writing.out.reset(fdopen(ends[1], "w"));
    if (writing.out == nullptr) {
        close(ends[1]);
        return testing::AssertionFailure() << "fdopen: " << std::strerror(errno);
    }
    if (fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
        return testing::AssertionFailure() << "fcntl: " << std::strerror(errno);
    }
    // Pages first, then single bytes, until not one more fits.
    const std::size_t pieces[] = {4096, 1};
    for (const std::size_t piece : pieces) {
        const std::string filler(piece, 'x');
        while (write(ends[1], filler.data(), piece) == static_cast<ssize_t>(piece)) {
            writing.held += filler;
        }
    }
    if (errno != EAGAIN) {
        return testing::AssertionFailure() << "filling the pipe: " << std::strerror(errno);
    }
    // Unbuffered, as standard output is there: each fwrite one write.
    (void)std::setvbuf(writing.out.get(), nullptr, _IONBF, 0);
    std::FILE *const out = writing.out.get();
    std::future<Thread> thread = writing.started.get_future();
    writing.answer = std::async(std::launch::async, [out, &text, &started = writing.started] {
        started.set_value({pthread_self(), "/proc/self/task/" + std::to_string(gettid())});
        std::size_t written = 0;
        bool hung_up = false;
        do {
            written += std::fwrite(text.data() + written, 1, text.size() - written, out);
        } while (written < text.size() && try_again(out, ready_to_write, hung_up));
        return Answer{static_cast<int>(written), std::ferror(out) != 0, errno};
    });
    writing.thread = thread.get();
    int unread = 0;
    // NOLINTNEXTLINE(misc-include-cleaner): FIONREAD, as in begin
    if (!asleep(writing.thread.proc) || ioctl(ends[0], FIONREAD, &unread) != 0 ||
        static_cast<std::size_t>(unread) != writing.held.size()) {
        return testing::AssertionFailure() << "the writer did not wait for room in the full pipe";
    }
    return testing::AssertionSuccess();
}

struct HandledWrite {
    const char *name;
    bool restart; // the handler installed with SA_RESTART
};

void PrintTo(const HandledWrite &row, std::ostream *out)
{
    *out << row.name;
}

class SignalledWriter : public testing::TestWithParam<HandledWrite>
{
};

// Neither signal loses the rest of the write: once the pipe is read, the
// whole text follows what filled it, once.
TEST_P(SignalledWriter, WaitsOnForRoomAndWritesTheWholeTextOnce)
{
    const std::string text = "the whole text, once, in order.\n";
    const Handler handler(GetParam().restart);
    ASSERT_TRUE(handler.installed) << std::strerror(errno);
    Writing writing;
    ASSERT_TRUE(begin_writing(writing, text));
    ASSERT_TRUE(sleeps_through_two_signals(writing.thread, writing.answer));
    const std::string taken = drain(writing);
    ASSERT_TRUE(over(writing.answer)) << "the writer did not end once the pipe was read";
    const Answer answer = writing.answer.get();
    EXPECT_EQ(interruptions, 2);
    EXPECT_EQ(answer.value, static_cast<int>(text.size()));
    EXPECT_FALSE(answer.failed) << std::strerror(answer.error);
    ASSERT_EQ(taken.size(), writing.held.size() + text.size());
    EXPECT_EQ(taken.substr(0, writing.held.size()), writing.held);
    EXPECT_EQ(taken.substr(writing.held.size()), text);
}

INSTANTIATE_TEST_SUITE_P(Table, SignalledWriter,
                         testing::Values(HandledWrite{"restart_non_blocking_pipe", true},
                                         HandledWrite{"no_restart_non_blocking_pipe", false}),
                         named<HandledWrite>);
#endif

} // namespace
