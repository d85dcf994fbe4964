// The promises of the built menu, as its users meet it: through pipes, a
// file and a pseudo-terminal. The command that starts the program follows
// the test options on the command line (menu_test [gtest options]
// COMMAND...), so the same cases run the program directly or under a
// launcher.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h> // setenv
#include <sys/ioctl.h>
#include <sys/poll.h> // glibc's home of poll, which include-cleaner asks for
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h> // ssize_t, off_t
#include <sys/wait.h>  // NOLINT(misc-include-cleaner): POSIX's home of the wait macros
#include <unistd.h>

#include <gtest/gtest.h>

#include "driver.h"

namespace
{

// C7 EB D1 A1 D4 F1 D0 F2 BA C5: 请选择序号
// 31 2E D3 C3 BB A7 B9 A6 C4 DC 2C 32 B9 DC C0 ED D4 B1 B9 A6 C4 DC: 1.用户功能,2管理员功能
const std::string menu_bytes =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xD0\xF2\xBA\xC5"
    "1.\xD3\xC3\xBB\xA7\xB9\xA6\xC4\xDC,2\xB9\xDC\xC0\xED\xD4\xB1\xB9\xA6\xC4\xDC";

// `bytes` with each run of '.' given as its length, "<5620 dots>": a
// terminal's filling, shown so that a failure can be read.
std::string dots_counted(const std::string &bytes)
{
    std::string shown;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t run = std::min(bytes.find_first_not_of('.', at), bytes.size()) - at;
        shown += run > 0 ? "<" + std::to_string(run) + " dots>" : bytes.substr(at, 1);
        at += std::max<std::size_t>(run, 1);
    }
    return shown;
}

TEST(Output, ToAFileIsExactlyTheMenuInGbk)
{
    const int file = scratch_file();
    ASSERT_GE(file, 0);
    const Outcome outcome = run("1\n", {}, [file] { dup2(file, 1); });
    std::string bytes(4096, '\0');
    const ssize_t n = pread(file, bytes.data(), bytes.size(), 0);
    close(file);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);

    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(bytes, menu_bytes);
    EXPECT_EQ(from_gbk(bytes), "请选择序号"
                               "1.用户功能,2管理员功能");
}

TEST(Output, ThroughAPipeArrivesBeforeAnyInput)
{
    Child child = start();
    ASSERT_TRUE(shows(child, menu_bytes));
    const Outcome outcome = finish(child, "2\n");
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

struct Input {
    const char *name;
    std::string bytes;
};

// A failing case names its row, and shows the start of the bytes.
void PrintTo(const Input &row, std::ostream *out)
{
    *out << row.name << " " << testing::PrintToString(row.bytes.substr(0, 40));
}

std::string random_bytes()
{
    std::mt19937 generate(936);
    std::string bytes(65536, '\0');
    for (char &byte : bytes) {
        byte = static_cast<char>(generate());
    }
    return bytes;
}

class AnyInput : public testing::TestWithParam<Input>
{
};

TEST_P(AnyInput, EndsWithStatusZeroAndOnlyTheMenu)
{
    const Outcome outcome = run(GetParam().bytes);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    EXPECT_EQ(outcome.out, menu_bytes);
    EXPECT_EQ(outcome.err, "");
}

const auto input_table = testing::Values(
    Input{"user", "1\n"}, Input{"administrator", "2\n"}, Input{"zero", "0\n"},
    Input{"three", "3\n"}, Input{"minus_one", "-1\n"}, Input{"letters", "abc\n"},
    Input{"spaces_number_letters", "  12abc\n"}, Input{"lone_sign", "-\n"}, Input{"empty", ""},
    Input{"blank_lines", "\n\n   \n"},
    // Line ends as a Windows console delivers them.
    Input{"user_crlf", "1\r\n"}, Input{"administrator_crlf", "2\r\n"},
    Input{"minus_one_crlf", "-1\r\n"}, Input{"letters_crlf", "abc\r\n"},
    Input{"spaces_number_letters_crlf", "  12abc\r\n"}, Input{"blank_lines_crlf", "\r\n \r\n"},
    // Numbers that int cannot hold, and one that no int type can.
    Input{"past_int_max", "2147483648\n"}, Input{"past_int_min", "-2147483649\n"},
    Input{"wraps_to_user", "4294967297\n"}, Input{"wraps_to_administrator", "4294967298\n"},
    Input{"wraps_to_user_in_64_bits", "18446744073709551617\n"},
    Input{"long_digit_run", std::string(1000000, '7') + "\n"},
    Input{"random_bytes", random_bytes()});

INSTANTIATE_TEST_SUITE_P(Table, AnyInput, input_table, name_of<Input>);

class NonBlockingInput : public testing::TestWithParam<Input>
{
};

// Another program (node, for one) may leave the standard input that it
// shares non-blocking: a read then says "no input yet", which is neither
// input nor its end. The program waits as it would for a blocking input,
// and leaves the flag as it found it.
TEST_P(NonBlockingInput, IsWaitedForAndTheFlagLeftSet)
{
    int shared = -1;
    Child child = start_non_blocking(shared);
    ASSERT_GE(shared, 0);
    EXPECT_TRUE(shows(child, menu_bytes));
    EXPECT_TRUE(still_waiting(child.process, Asleep::polling, child.in)) << "before any input came";
    const Outcome outcome = finish(child, GetParam().bytes);
    const int flags = fcntl(shared, F_GETFL);
    close(shared);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(flags & O_NONBLOCK, 0) << "the shared flag was cleared";
}

INSTANTIATE_TEST_SUITE_P(Table, NonBlockingInput, input_table, name_of<Input>);

// However long no input comes, the program waits asleep, neither spinning
// nor giving up, and never touches the shared flag meanwhile; input that
// comes at last ends it at once, though its writer stays open.
TEST(NonBlockingInput, IsWaitedForAsleepForAnyTime)
{
    constexpr auto long_wait = std::chrono::seconds(6); // past any timeout a reader would pick
    int shared = -1;
    Child child = start_non_blocking(shared);
    ASSERT_GE(shared, 0);
    EXPECT_EQ(read_bytes(child.out, menu_bytes.size()), menu_bytes);
    EXPECT_TRUE(asleep(child.process)) << "never waited asleep in " << patience.count() << " s";

    const double cpu_before = cpu_seconds(child.process);
    const auto since = Clock::now();
    bool flag_kept = true;
    // NOLINTNEXTLINE(misc-include-cleaner): <sys/wait.h> is included, for WNOHANG too
    while (Clock::now() - since < long_wait && !collect(child.process, WNOHANG)) {
        flag_kept = flag_kept && (fcntl(shared, F_GETFL) & O_NONBLOCK) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double cpu_after = cpu_seconds(child.process);
    const double waited = std::chrono::duration<double>(Clock::now() - since).count();
    EXPECT_FALSE(child.process.ended) << "gave up waiting after " << waited << " s";
    EXPECT_TRUE(flag_kept) << "the shared flag was cleared while it waited";

    ASSERT_EQ(write(child.in, "1\n", 2), 2);
    const Outcome outcome = finish(child, "", false); // input stays open
    const int flags = fcntl(shared, F_GETFL);
    close(shared);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(flags & O_NONBLOCK, 0) << "the shared flag was cleared";
    if (cpu_before < 0 || cpu_after < 0) {
        GTEST_SKIP() << "no /proc/PID/stat here, so the time it used cannot be measured";
    }
    EXPECT_LT(cpu_after - cpu_before, waited / 10) << "s of processor time in " << waited << " s";
}

// The wait has no timeout: what poll is asked, read off the waiting program
// (/proc/PID/syscall, which a program run under qemu-user shows as qemu's
// own ppoll), tells "for ever" from any wait however long, without waiting
// it out.
TEST(NonBlockingInput, IsWaitedForWithNoTimeout)
{
    int shared = -1;
    Child child = start_non_blocking(shared);
    ASSERT_GE(shared, 0);
    EXPECT_EQ(read_bytes(child.out, menu_bytes.size()), menu_bytes);
    EXPECT_TRUE(asleep(child.process)) << "never waited asleep in " << patience.count() << " s";
    const std::vector<unsigned long long> call = syscall_of(proc_of(child.process));
    ASSERT_EQ(write(child.in, "1\n", 2), 2);
    const Outcome outcome = finish(child, "", false);
    close(shared);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    if (call.empty()) {
        GTEST_SKIP() << "no /proc/PID/syscall to be read here, so what poll is asked is not seen";
    }
    // poll's timeout is an int, in milliseconds; ppoll's a pointer, null for none.
#ifdef SYS_poll
    if (call[0] == SYS_poll) {
        EXPECT_LT(static_cast<int>(call[3]), 0) << "poll asked to wait " << call[3] << " ms";
        return;
    }
#endif
    ASSERT_EQ(call[0], SYS_ppoll) << "waits in system call " << call[0] << ", not poll";
    EXPECT_EQ(call[3], 0U) << "ppoll given a timeout";
}

// Poll itself failing, here for want of descriptors (with RLIMIT_NOFILE 0 it
// refuses even one, EINVAL), reports nothing ready: the input ends at once,
// as on an error, rather than being tried again and again. The limit is
// set while the program waits for room for the menu, as it can start under
// no such limit. LeakSanitizer, where the program is built with it, reads
// /proc at exit, which no descriptor allows: it is told not to look.
TEST(NonBlockingInput, AFailingPollEndsItAtOnce)
{
    std::array<int, 2> output{-1, -1};
    ASSERT_EQ(pipe(output.data()), 0);
    ASSERT_EQ(fcntl(output[1], F_SETFL, O_NONBLOCK), 0);
    const std::size_t filled = fill(output[1]);
    const char *const given = std::getenv("ASAN_OPTIONS");
    const std::string options =
        (given != nullptr ? given + std::string(":") : "") + "detect_leaks=0";
    int shared = -1;
    Child child = start_non_blocking(shared, [&output, &options] {
        if (dup2(output[1], 1) < 0 || setenv("ASAN_OPTIONS", options.c_str(), 1) != 0) {
            _exit(126);
        }
        close(output[0]);
        close(output[1]);
    });
    close(output[1]);
    close_fd(child.out);
    ASSERT_GE(shared, 0);
    EXPECT_TRUE(asleep(child.process)) << "never waited asleep in " << patience.count() << " s";
    const rlimit none{0, 0};
    EXPECT_EQ(prlimit(child.process.pid, RLIMIT_NOFILE, &none, nullptr), 0) << std::strerror(errno);
    EXPECT_EQ(after_dots(output[0], filled, menu_bytes.size()), menu_bytes);
    const Outcome outcome = finish(child, "", false); // input stays open, and empty
    close(shared);
    close(output[0]);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    EXPECT_EQ(outcome.err, "");
}

// A descriptor on which poll reports an error while a read still finds no
// input, as a socket's queued error does: that is the end of the input, not
// a reason to try again and again.
TEST(NonBlockingInput, AnErrorWithNoInputEndsItAtOnce)
{
    std::string why;
    const int socket = errored_socket(why);
    if (socket < 0) {
        GTEST_SKIP() << why;
    }
    Child child = start({}, [socket] { dup2(socket, 0); });
    close(socket);
    const Outcome outcome = finish(child);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    EXPECT_EQ(outcome.out, menu_bytes);
    EXPECT_EQ(outcome.err, "");
}

// Two copies of the program that share one non-blocking standard input,
// both waiting for it, and one line written: poll wakes both, one takes the
// line and ends, and the other, whose read then finds nothing, waits on for
// input of its own rather than ending with none; it ends once the input
// does. Which copy misses the line is a race, run a few times.
TEST(NonBlockingInput, TheCopyThatMissesALineWaitsOn)
{
    constexpr int trials = 5;
    for (int trial = 0; trial < trials && !HasFailure(); ++trial) {
        std::array<int, 2> ends{-1, -1};
        ASSERT_EQ(pipe(ends.data()), 0);
        ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
        const auto shared_input = [&ends] {
            if (dup2(ends[0], 0) < 0) {
                _exit(126);
            }
            close(ends[0]);
            close(ends[1]);
        };
        std::array<Child, 2> copies{start({}, shared_input), start({}, shared_input)};
        close(ends[0]);
        for (const Child &copy : copies) {
            EXPECT_EQ(read_bytes(copy.out, menu_bytes.size()), menu_bytes);
            EXPECT_TRUE(waits_in_poll(proc_of(copy.process))) << "trial " << trial;
        }
        EXPECT_EQ(write(ends[1], "1\n", 2), 2);
        const auto deadline = Clock::now() + patience;
        while (!collect(copies[0].process, WNOHANG) && !collect(copies[1].process, WNOHANG) &&
               Clock::now() < deadline) {
            poll(nullptr, 0, 10);
        }
        const std::size_t took = copies[0].process.ended ? 0 : 1;
        EXPECT_TRUE(copies[took].process.ended) << "trial " << trial << ": neither took the line";
        EXPECT_TRUE(still_waiting(copies[1 - took].process, Asleep::polling, ends[1]))
            << "trial " << trial << ": the copy that missed the line";
        close(ends[1]); // the input ends
        for (Child &copy : copies) {
            const Outcome outcome = finish(copy);
            EXPECT_TRUE(ended_well(outcome)) << "trial " << trial << ": status " << outcome.status;
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, "");
        }
    }
}

// With the whole menu written to the non-blocking terminal, the program
// waits for an answer, then ends with nothing more written and the shared
// flag left set.
void answer_and_close(Terminal &terminal)
{
    EXPECT_TRUE(still_waiting(terminal.process, Asleep::polling, terminal.slave));
    ASSERT_EQ(write(terminal.master, "1\n", 2), 2);
    const Outcome outcome = close_terminal(terminal);
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, ""); // nothing more written
    EXPECT_NE(outcome.input_flags & O_NONBLOCK, 0) << "the shared flag was cleared";
}

// Standard output that another program left non-blocking, and that has no
// room yet when the menu comes: the menu is held until there is, then
// written whole, once, and the flag left as it was.
TEST(NonBlockingOutput, AStoppedTerminalGetsTheWholeMenuOnceResumed)
{
    bool no_terminal = false;
    Terminal terminal = open_terminal(no_terminal, true, stop_output);
    if (no_terminal) {
        GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    }
    ASSERT_GT(terminal.process.pid, 0) << "the program did not start";
    EXPECT_TRUE(asleep(terminal.process)) << "never waited asleep in " << patience.count() << " s";
    EXPECT_TRUE(still_waiting(terminal.process, Asleep::polling)) << "while its output was stopped";
    EXPECT_EQ(pending(terminal.master), "") << "written while its output was stopped";
    EXPECT_NE(fcntl(terminal.slave, F_GETFL) & O_NONBLOCK, 0) << "cleared while it waited";
    ASSERT_EQ(write(terminal.master, "\x11", 1), 1); // Ctrl-Q
    EXPECT_EQ(read_bytes(terminal.master, menu_bytes.size()), menu_bytes);
    answer_and_close(terminal);
}

// Readies a terminal for `rooms`, as measured on throwaway terminals: fills
// it, with `held` bytes of '.', and makes the first piece of room. All that
// its master gives, the room's making too, goes onto `seen`.
Preparation first_room(std::vector<Room> &rooms, std::string &seen, std::size_t &held)
{
    return [&rooms, &seen, &held](int master, int slave) {
        const testing::AssertionResult measured = measure_rooms(rooms);
        held = measured ? fill_terminal(master, slave) : 0;
        if (held < terminal_block ||
            make_room(master, slave, rooms[0].back, seen) != rooms[0].back) {
            return measured ? testing::AssertionFailure()
                                  << "the terminal did not take what its throwaway did"
                            : measured;
        }
        return testing::AssertionSuccess();
    };
}

// The job's end: an answer, the program ending well, and nothing more written.
void answer_job(Job &job)
{
    EXPECT_EQ(write(job.in, "1\n", 2), 2);
    Outcome outcome;
    reap(job.leader, outcome, Clock::now() + patience);
    close_fd(job.in);
    close_fd(job.slave);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    EXPECT_EQ(read_bytes(job.master, 4096), ""); // nothing more written
    close_fd(job.master);
}

// A terminal that makes room for the menu in three pieces while the
// program waits: 10 bytes, then 12 of the 22 left, then all. Each write
// goes on from where the last one ended, and no byte comes twice; room for
// part once and then all cannot tell a write that starts again from one
// that goes on. Linux's terminal reports room (POLLOUT) only where a write
// would take all of 22 bytes, so a room of 12 has to be made after poll
// has reported and before the write: the program runs as a background
// job, and with TOSTOP set its write stops it (SIGTTOU), before it writes
// a byte, until the room is made. Nor does room that a read from the
// master makes always wake the wait: a stop and a continue do, as poll
// starts again. A pipe cannot show this: it takes a write of the menu's
// size whole or not at all.
TEST(NonBlockingOutput, ATerminalWithRoomInPiecesGetsEachByteOnce)
{
    std::vector<Room> rooms{{10, menu_bytes.size()}, {12, menu_bytes.size() - 10}};
    std::string seen;     // all that the terminal's master gives
    std::size_t held = 0; // the terminal's own bytes, ahead of the menu
    bool no_terminal = false;
    Job job = start_job(no_terminal, first_room(rooms, seen, held));
    if (no_terminal) {
        GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    }
    const std::string proc = proc_of(Process{job.program});
    EXPECT_TRUE(waits_in_poll(proc)) << "never waited in poll in " << patience.count() << " s";
    EXPECT_TRUE(stop_background_writes(job.slave, true));
    bool stopped = false;
    const std::size_t back = make_room(job.master, job.slave, rooms[1].back, seen, [&] {
        stopped = kill(job.program, SIGSTOP) == 0 && reaches(proc, 'T') &&
                  kill(job.program, SIGCONT) == 0 && reaches(proc, 'T');
    });
    EXPECT_TRUE(stopped) << "its write after the wait did not stop it";
    EXPECT_EQ(back, rooms[1].back);
    EXPECT_TRUE(stop_background_writes(job.slave, false));
    if (stopped) {
        EXPECT_EQ(kill(job.program, SIGCONT), 0);
    }
    EXPECT_TRUE(waits_in_poll(proc))
        << "never waited in poll again in " << patience.count() << " s";
    EXPECT_TRUE(still_waiting(job.leader, Asleep::polling, -1, job.program))
        << "with part of the menu written";
    const std::string expected = std::string(held + rooms[0].back, '.') + menu_bytes.substr(0, 10) +
                                 std::string(rooms[1].back, '.') + menu_bytes.substr(10);
    seen += read_bytes(job.master, expected.size() - std::min(seen.size(), expected.size()));
    EXPECT_EQ(dots_counted(seen), dots_counted(expected));
    answer_job(job);
}

// A terminal with room for all of the menu but its last byte: that byte
// waits for room, and comes once, the last GBK character whole. A write
// loop that ended a byte early would end there.
TEST(NonBlockingOutput, ATerminalWithRoomForAllButOneByteGetsItToo)
{
    std::vector<Room> rooms{{menu_bytes.size() - 1, menu_bytes.size()}};
    std::string seen;
    std::size_t held = 0;
    bool no_terminal = false;
    Job job = start_job(no_terminal, first_room(rooms, seen, held));
    if (no_terminal) {
        GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    }
    const std::string proc = proc_of(Process{job.program});
    EXPECT_TRUE(waits_in_poll(proc)) << "never waited in poll in " << patience.count() << " s";
    EXPECT_TRUE(still_waiting(job.leader, Asleep::polling, -1, job.program))
        << "with part of the menu written";
    const std::string expected = std::string(held + rooms[0].back, '.') + menu_bytes;
    seen += read_bytes(job.master, expected.size() - std::min(seen.size(), expected.size()));
    EXPECT_EQ(dots_counted(seen), dots_counted(expected));
    answer_job(job);
}

TEST(NonBlockingOutput, AFullPipeGetsTheWholeMenuOnceDrained)
{
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe(ends.data()), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    const std::size_t filled = fill(ends[1]);
    Child child = start({}, [&ends] {
        if (dup2(ends[1], 1) < 0) {
            _exit(126);
        }
        close(ends[0]);
        close(ends[1]);
    });
    close_fd(child.out); // ours is the pipe's read end, kept below
    EXPECT_TRUE(asleep(child.process)) << "never waited asleep in " << patience.count() << " s";
    EXPECT_TRUE(still_waiting(child.process, Asleep::polling, child.in))
        << "while its output was full";
    EXPECT_NE(fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0) << "cleared while it waited";
    // The pipe's own bytes first, then the menu.
    EXPECT_EQ(after_dots(ends[0], filled, menu_bytes.size()), menu_bytes);
    EXPECT_TRUE(still_waiting(child.process, Asleep::reading, child.in));
    const Outcome outcome = finish(child, "1\n");
    const int flags = fcntl(ends[1], F_GETFL);
    close(ends[1]);
    EXPECT_EQ(read_bytes(ends[0], 1), ""); // nothing more written
    close(ends[0]);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(flags & O_NONBLOCK, 0) << "the shared flag was cleared";
}

struct Unread {
    const char *name;
    std::string bytes;
    off_t stop; // where the first character left unread stands
};

void PrintTo(const Unread &row, std::ostream *out)
{
    *out << row.name << " " << testing::PrintToString(row.bytes.substr(0, 40)) << ", stop at "
         << row.stop;
}

class FromAFile : public testing::TestWithParam<Unread>
{
};

// The C library gives back what it read ahead of a seekable input at exit,
// so whoever reads the file next starts at the character that stopped the
// number: (menu; cat) <file hands the rest of the line on.
TEST_P(FromAFile, LeavesTheInputAtTheStopCharacter)
{
    const int file = scratch_file();
    ASSERT_GE(file, 0);
    const std::string &bytes = GetParam().bytes;
    ASSERT_EQ(pwrite(file, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    const Outcome outcome = run("", {}, [file] { dup2(file, 0); });
    const off_t stop = lseek(file, 0, SEEK_CUR);
    close(file);
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(stop, GetParam().stop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FromAFile,
    testing::Values(Unread{"user", "1\nrest\n", 1}, Unread{"letters_after", "  12abc\n", 4},
                    Unread{"blank_lines_first", "\n\n 7 x", 4}, Unread{"letters", "abc", 0},
                    Unread{"lone_sign", "- 1", 1},
                    Unread{"long_digit_run", std::string(200000, '9') + ";", 200000},
                    Unread{"all_blank", std::string(100000, ' '), 100000},
                    Unread{"leading_zero_eight", "08\n", 2},
                    Unread{"nul_after", std::string("1\0rest", 6), 1},
                    // Bytes that other readers take for white space or the end
                    // of the input (see the reader's table): each stops the
                    // number, or is no number, and is left for the next reader.
                    Unread{"file_separator_first", std::string{'\x1c', '1'}, 0},
                    Unread{"group_separator_first", std::string{'\x1d', '1'}, 0},
                    Unread{"record_separator_first", std::string{'\x1e', '1'}, 0},
                    Unread{"no_break_space_first", std::string{'\xa0', '1', '\n'}, 0},
                    Unread{"next_line_first", std::string{'\x85', '1', '\n'}, 0},
                    Unread{"ctrl_z_after", std::string{'1', '\x1a'}, 1},
                    Unread{"ff_after", std::string{'1', '\xff', '2'}, 1}),
    name_of<Unread>);

// Input comes in reads of 64 KiB, no more and no fewer: from a pipe
// holding 128 KiB, one read takes half and leaves half, though the number
// stopped at its second byte. What is read ahead of a pipe is lost to the
// next reader.
TEST(Reading, TakesAt64KiBOfAPipeInOneRead)
{
    constexpr int block = 65536;
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe(ends.data()), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    const int size = fcntl(ends[1], F_SETPIPE_SZ, 4 * block);
    const std::string input = "1x" + std::string((2 * block) - 2, 'x');
    const ssize_t held = size >= 2 * block ? write(ends[1], input.data(), input.size()) : 0;
    close(ends[1]);
    if (held != static_cast<ssize_t>(input.size())) {
        close(ends[0]);
        GTEST_SKIP() << "a pipe here holds only " << held << " bytes, of " << 2 * block;
    }
    const Outcome outcome = run("", {}, [&ends] { dup2(ends[0], 0); });
    int left = -1;
    // Linux defines FIONREAD in an internal header, which include-cleaner asks for.
    // NOLINTNEXTLINE(misc-include-cleaner)
    const int asked = ioctl(ends[0], FIONREAD, &left);
    close(ends[0]);
    EXPECT_TRUE(ended_well(outcome));
    ASSERT_EQ(asked, 0) << std::strerror(errno);
    EXPECT_EQ(left, block) << "bytes left in the pipe";
}

TEST(Waiting, BlankLinesKeepItWaitingAndANumberEndsIt)
{
    Child child = start();
    ASSERT_TRUE(shows(child, menu_bytes));
    ASSERT_EQ(write(child.in, "\n  \n\r\n", 6), 6);
    EXPECT_TRUE(still_waiting(child.process, Asleep::reading, child.in));
    const Outcome outcome = finish(child, "1\n", false); // input stays open
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, "");
}

struct Words {
    const char *name;
    std::vector<std::string> words;
};

void PrintTo(const Words &row, std::ostream *out)
{
    *out << row.name << " " << testing::PrintToString(row.words);
}

class Arguments : public testing::TestWithParam<Words>
{
};

TEST_P(Arguments, ChangeNothing)
{
    const Outcome outcome = run("1\n", GetParam().words);
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, menu_bytes);
    EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments,
                         testing::Values(Words{"help", {"--help"}},
                                         Words{"short_help_and_version", {"-h", "--version"}},
                                         Words{"an_entry", {"2"}}, Words{"an_empty_word", {""}},
                                         Words{"words_after_dashes", {"--", "x", "\xC7\xEB"}},
                                         Words{"a_long_word", {std::string(10000, 'a')}}),
                         name_of<Words>);

struct Surrounding {
    const char *name;
    void (*adjust)(); // run in the child before exec
};

void PrintTo(const Surrounding &row, std::ostream *out)
{
    *out << row.name;
}

class Surroundings : public testing::TestWithParam<Surrounding>
{
};

TEST_P(Surroundings, EndWithStatusZeroAndNothingOnStandardError)
{
    const Outcome outcome = run("", {}, GetParam().adjust);
    EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Surroundings,
    testing::Values(Surrounding{"input_closed", [] { close(0); }},
                    Surrounding{"input_a_directory", [] { put(0, "/", O_RDONLY); }},
                    Surrounding{"input_dev_zero", [] { put(0, "/dev/zero", O_RDONLY); }},
                    Surrounding{"input_dev_urandom", [] { put(0, "/dev/urandom", O_RDONLY); }},
                    Surrounding{"output_closed", [] { close(1); }},
                    Surrounding{"output_dev_full", [] { put(1, "/dev/full", O_WRONLY); }}),
    name_of<Surrounding>);

TEST(Surroundings, AReaderGoneAwayEndsItByTheDefaultSigpipe)
{
    const Outcome outcome = run("1\n", {}, [] {
        std::array<int, 2> ends{};
        if (pipe(ends.data()) == 0) {
            dup2(ends[1], 1);
            close(ends[0]);
            close(ends[1]);
        }
    });
    ASSERT_TRUE(outcome.exited);
    // glibc defines the wait macros in <stdlib.h> too, and include-cleaner asks for that.
    // NOLINTNEXTLINE(misc-include-cleaner)
    EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGPIPE)
        << "status " << outcome.status;
    EXPECT_EQ(outcome.err, "");
}

struct Disposition {
    const char *name;
    void (*sigpipe)(int); // as the program inherits it
    int ending_signal;    // or 0 for an exit with status 0
};

void PrintTo(const Disposition &row, std::ostream *out)
{
    *out << row.name;
}

class OutputGone : public testing::TestWithParam<Disposition>
{
};

// Standard output a full non-blocking pipe whose reader goes away while the
// program waits for room: the wait ends, and one more write meets the
// broken pipe as any write would. SIGPIPE at its default ends the program;
// ignored, the write fails, and the program goes on and ends with status 0,
// as on a blocking pipe.
TEST_P(OutputGone, WhileItWaitsForRoom)
{
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe(ends.data()), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    (void)fill(ends[1]);
    void (*const sigpipe)(int) = GetParam().sigpipe;
    Child child = start({}, [&ends, sigpipe] {
        if (dup2(ends[1], 1) < 0) {
            _exit(126);
        }
        close(ends[0]);
        close(ends[1]);
        (void)std::signal(SIGPIPE, sigpipe);
    });
    close(ends[1]);
    close_fd(child.out);
    EXPECT_TRUE(asleep(child.process)) << "never waited asleep in " << patience.count() << " s";
    close(ends[0]); // the reader goes
    const Outcome outcome = finish(child, "1\n");
    ASSERT_TRUE(outcome.exited);
    const int signal = GetParam().ending_signal;
    if (signal == 0) {
        EXPECT_TRUE(ended_well(outcome)) << "status " << outcome.status;
    } else {
        // NOLINTNEXTLINE(misc-include-cleaner): <sys/wait.h> is included, for these too
        EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == signal)
            << "status " << outcome.status;
    }
    EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, OutputGone,
                         testing::Values(Disposition{"sigpipe_default", SIG_DFL, SIGPIPE},
                                         Disposition{"sigpipe_ignored", SIG_IGN, 0}),
                         name_of<Disposition>);

class EndlessInput : public testing::TestWithParam<Input>
{
};

// Neither a blank run nor a digit run ends the number, so it reads on; what
// it holds must not grow with what it has read.
TEST_P(EndlessInput, KeepsItReadingInConstantMemory)
{
    constexpr std::size_t mebibyte = 1 << 20;
    const char byte = GetParam().bytes[0];
    Child child = start();
    ASSERT_TRUE(shows(child, menu_bytes));
    ASSERT_TRUE(pour(child.in, byte, mebibyte));
    const long before = peak_kilobytes(child.process);
    ASSERT_TRUE(pour(child.in, byte, 64 * mebibyte));
    const long after = peak_kilobytes(child.process);
    const testing::AssertionResult waiting =
        still_waiting(child.process, Asleep::reading, child.in);
    const Outcome outcome = finish(child, "\n1\n");
    if (before < 0 || after < 0) {
        GTEST_SKIP() << "no /proc/PID/status here, so what it holds cannot be measured";
    }
    EXPECT_TRUE(waiting);
    EXPECT_LT(after - before, 4096) << "kB more held after 64 MiB read";
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, EndlessInput,
                         testing::Values(Input{"blanks", " "}, Input{"digits", "7"}),
                         name_of<Input>);

struct Keys {
    const char *name;
    std::string bytes;
    bool non_blocking; // the terminal left so by another program that shares it
};

void PrintTo(const Keys &row, std::ostream *out)
{
    *out << row.name;
}

class OnATerminal : public testing::TestWithParam<Keys>
{
  protected:
    void SetUp() override
    {
        bool no_terminal = false;
        terminal = open_terminal(no_terminal, GetParam().non_blocking);
        if (no_terminal) {
            GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
        }
        ASSERT_GT(terminal.process.pid, 0) << "the program did not start";
    }
    Terminal terminal;
};

TEST_P(OnATerminal, ShowsTheMenuAndWaitsUntilAnswered)
{
    const Asleep call = GetParam().non_blocking ? Asleep::polling : Asleep::reading;
    EXPECT_EQ(read_bytes(terminal.master, menu_bytes.size()), menu_bytes);
    EXPECT_TRUE(still_waiting(terminal.process, call, terminal.slave));
    ASSERT_EQ(write(terminal.master, "\n", 1), 1); // an empty line
    EXPECT_TRUE(still_waiting(terminal.process, call, terminal.slave));
    const std::string &keys = GetParam().bytes;
    ASSERT_EQ(write(terminal.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    const Outcome outcome = close_terminal(terminal);
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, ""); // nothing more written
    if (GetParam().non_blocking) {
        EXPECT_NE(outcome.input_flags & O_NONBLOCK, 0) << "the shared flag was cleared";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, OnATerminal,
                         testing::Values(Keys{"one_enter", "1\n", false},
                                         Keys{"ctrl_d", "\x04", false},
                                         Keys{"letters_enter", "abc\n", false},
                                         Keys{"one_enter_non_blocking", "1\n", true},
                                         Keys{"ctrl_d_non_blocking", "\x04", true},
                                         Keys{"letters_enter_non_blocking", "abc\n", true}),
                         name_of<Keys>);

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    command.assign(argv + 1, argv + argc);
#ifdef GTEST_FLAG_GET
    const bool listing = GTEST_FLAG_GET(list_tests);
#else // an older GoogleTest (Debian 11's 1.10) names its flags directly
    const bool listing = ::testing::GTEST_FLAG(list_tests);
#endif
    if (command.empty() && !listing) {
        (void)std::fprintf(stderr, "usage: %s [gtest options] COMMAND...\n", argv[0]);
        return 2;
    }
    (void)std::signal(SIGPIPE, SIG_IGN); // a program that stops reading must not end the tests
    return RUN_ALL_TESTS();
}
