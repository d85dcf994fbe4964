// The plumbing that drives the built program: pipes, a file, a
// pseudo-terminal, and the reaping of what was started. CI runs as root, so
// no pid is signalled unless it is one we made and have not yet reaped: a
// reaped pid may already be another process's, and kill(-1) ends them all.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

inline std::vector<std::string> command; // what starts the program

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(5); // to catch a hang, not to time anything

// A process we started. Its pid is kept only until it is reaped.
struct Process {
    pid_t pid = -1;     // -1 once reaped, or when none was made
    bool ended = false; // reaped after it ended by itself
    int status = -1;    // as waitpid gives it, once ended
};

struct Child {
    Process process;
    int in = -1;  // our end of its standard input
    int out = -1; // our end of its standard output
    int err = -1; // our end of its standard error
};

struct Outcome {
    bool exited = false; // within our patience
    int status = -1;     // as waitpid gives it
    std::string out;
    std::string err;
    int input_flags = -1; // of a standard input shared with us, after the run
};

// Reaps `process` if it has ended (or, with `options` 0, once it ends), and
// keeps its status. True once it has been reaped so.
inline bool collect(Process &process, int options)
{
    int status = 0;
    if (process.pid > 0 && waitpid(process.pid, &status, options) == process.pid) {
        process.pid = -1;
        process.ended = true;
        process.status = status;
    }
    return process.ended;
}

// Waits for `process` to end until `deadline`, then kills it; `outcome`
// says whether it ended in time, and how.
inline void reap(Process &process, Outcome &outcome, Clock::time_point deadline)
{
    while (process.pid > 0 && !collect(process, WNOHANG) && Clock::now() < deadline) {
        poll(nullptr, 0, 10);
    }
    if (process.pid > 0) {
        kill(process.pid, SIGKILL);
        waitpid(process.pid, nullptr, 0);
        process.pid = -1;
    }
    outcome.exited = process.ended;
    outcome.status = process.status;
}

// The words of `words` as exec takes them; they live as long as `words`.
inline std::vector<char *> argv_of(std::vector<std::string> &words)
{
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

inline void close_fd(int &fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// In the child: the program, with SIGPIPE as a program normally finds it,
// unless `adjust`, run just before exec, puts something else in place.
[[noreturn]] inline void exec_program(const std::vector<char *> &argv,
                                      const std::function<void()> &adjust = nullptr)
{
    (void)std::signal(SIGPIPE, SIG_DFL); // we ignore it; the program must not inherit that
    if (adjust) {
        adjust();
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

// Starts the program with pipes on all three streams; `adjust` runs in the
// child just before exec, to put other things in their place.
inline Child start(const std::vector<std::string> &args = {},
                   const std::function<void()> &adjust = nullptr)
{
    std::array<int, 6> ends{-1, -1, -1, -1, -1, -1}; // in, out, err: read end, write end
    const auto close_all = [&ends] {
        for (int &fd : ends) {
            close_fd(fd);
        }
    };
    for (std::size_t at = 0; at < ends.size(); at += 2) {
        if (pipe(&ends[at]) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            close_all();
            return {};
        }
    }
    std::vector<std::string> words = command;
    words.insert(words.end(), args.begin(), args.end());
    const std::vector<char *> argv = argv_of(words);

    Child child;
    child.process.pid = fork();
    if (child.process.pid == 0) {
        dup2(ends[0], 0);
        dup2(ends[3], 1);
        dup2(ends[5], 2);
        close_all();
        exec_program(argv, adjust);
    }
    if (child.process.pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close_all();
        return {};
    }
    close_fd(ends[0]);
    close_fd(ends[3]);
    close_fd(ends[5]);
    child.in = ends[1];
    child.out = ends[2];
    child.err = ends[4];
    return child;
}

// Reads what is there on `fd` onto `text`, closing `fd` at its end.
inline void take(int &fd, std::string &text)
{
    std::array<char, 65536> buffer{};
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
    } else {
        close_fd(fd);
    }
}

// Writes `input`, closes standard input if `close_input`, and collects both
// outputs until the program ends, or kills it once our patience runs out.
inline Outcome finish(Child &child, const std::string &input = "", bool close_input = true)
{
    Outcome outcome;
    const auto deadline = Clock::now() + patience;
    std::size_t written = 0;
    while (child.out >= 0 || child.err >= 0) {
        if (written == input.size() && close_input) {
            close_fd(child.in);
        }
        std::array<pollfd, 3> fds{{{child.out, POLLIN, 0},
                                   {child.err, POLLIN, 0},
                                   {written < input.size() ? child.in : -1, POLLOUT, 0}}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 ||
            poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) {
            break;
        }
        if (fds[0].revents != 0) {
            take(child.out, outcome.out);
        }
        if (fds[1].revents != 0) {
            take(child.err, outcome.err);
        }
        if (fds[2].revents != 0) {
            const ssize_t n = write(child.in, &input[written], input.size() - written);
            // On EPIPE it has stopped reading: the rest is not for it.
            written = n > 0 ? written + static_cast<std::size_t>(n) : input.size();
        }
    }
    reap(child.process, outcome, deadline);
    close_fd(child.in);
    close_fd(child.out);
    close_fd(child.err);
    return outcome;
}

// Starts the program with standard input a pipe that another program has
// left non-blocking. Its read end stays open here too, in `shared`, as the
// shell keeps its own: what the program does to its flags shows there. Our
// write end is non-blocking as well, since a program that ends early leaves
// the pipe a reader, this one, and a blocking write would wait for it.
// `adjust`, if given, runs in the child after, as start's does.
inline Child start_non_blocking(int &shared, const std::function<void()> &adjust = nullptr)
{
    std::array<int, 2> ends{-1, -1};
    if (pipe(ends.data()) != 0 || fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
        ADD_FAILURE() << "a non-blocking pipe: " << std::strerror(errno);
        close_fd(ends[0]);
        close_fd(ends[1]);
        return {};
    }
    Child child = start({}, [&ends, &adjust] {
        if (dup2(ends[0], 0) < 0) {
            _exit(126); // rather than run on the blocking pipe
        }
        close(ends[0]);
        close(ends[1]);
        if (adjust) {
            adjust();
        }
    });
    close_fd(child.in);
    child.in = ends[1];
    shared = ends[0];
    return child;
}

inline Outcome run(const std::string &input, const std::vector<std::string> &args = {},
                   const std::function<void()> &adjust = nullptr)
{
    Child child = start(args, adjust);
    return finish(child, input);
}

// Reads until `count` bytes have come, the stream ends, or patience runs out.
inline std::string read_bytes(int fd, std::size_t count)
{
    std::string got;
    const auto deadline = Clock::now() + patience;
    while (got.size() < count && Clock::now() < deadline) {
        pollfd polled{fd, POLLIN, 0};
        if (poll(&polled, 1, 50) <= 0) {
            continue;
        }
        std::array<char, 256> buffer{};
        const ssize_t n = read(fd, buffer.data(), std::min(buffer.size(), count - got.size()));
        if (n <= 0) {
            break; // end of output; a pseudo-terminal says EIO
        }
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
}

// Writes `count` bytes of `byte`, until the program stops taking them: a
// hang is no progress, so what runs out is our patience with one write, not
// with the whole pour, which a busy machine may stretch.
inline testing::AssertionResult pour(int fd, char byte, std::size_t count)
{
    const std::string chunk(65536, byte);
    auto deadline = Clock::now() + patience;
    for (std::size_t poured = 0; poured < count;) {
        pollfd polled{fd, POLLOUT, 0};
        if (Clock::now() >= deadline) {
            return testing::AssertionFailure()
                   << "no byte taken for " << patience.count() << " s after " << poured << " of "
                   << count << " bytes";
        }
        if (poll(&polled, 1, 50) < 0) {
            return testing::AssertionFailure() << "poll: " << std::strerror(errno);
        }
        if ((polled.revents & POLLOUT) == 0) {
            continue;
        }
        const ssize_t n = write(fd, chunk.data(), std::min(chunk.size(), count - poured));
        if (n <= 0) {
            return testing::AssertionFailure() << "write after " << poured << " of " << count
                                               << " bytes: " << std::strerror(errno);
        }
        poured += static_cast<std::size_t>(n);
        deadline = Clock::now() + patience;
    }
    return testing::AssertionSuccess();
}

// What can be read from `fd` now, without waiting for more.
inline std::string pending(int fd)
{
    std::string got;
    pollfd polled{fd, POLLIN, 0};
    std::array<char, 256> buffer{};
    while (poll(&polled, 1, 0) > 0 && (polled.revents & POLLIN) != 0) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
}

// Fills the pipe whose non-blocking write end is `fd` until it takes no
// more; how many bytes that took.
inline std::size_t fill(int fd)
{
    const std::string chunk(65536, '.');
    std::size_t filled = 0;
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
        ssize_t n = 0;
        while ((n = write(fd, chunk.data(), size)) > 0) {
            filled += static_cast<std::size_t>(n);
        }
    }
    return filled;
}

// Reads what comes from `fd` after the `held` bytes of '.' that stood there
// before the program wrote, `count` bytes of it at the most; a case whose
// bytes of '.' do not all come first fails.
inline std::string after_dots(int fd, std::size_t held, std::size_t count)
{
    const std::string got = read_bytes(fd, held + count);
    const std::size_t own = std::min(held, got.size());
    EXPECT_EQ(own, held);
    EXPECT_EQ(got.substr(0, own).find_first_not_of('.'), std::string::npos);
    return got.substr(own);
}

// A pseudo-terminal with echo off, so that all that comes back is the program's.
struct Terminal {
    Process process;
    int master = -1;
    int slave = -1; // kept here too: its flags are read after the run, what waits unread during it
};

// What readies a terminal, given its master and slave, before the program
// starts on it; a failure says what could not be done.
using Preparation = std::function<testing::AssertionResult(int master, int slave)>;

// Stops output to the terminal whose ends these are, as Ctrl-S does with
// IXON on: the slave then has no room for a byte.
inline testing::AssertionResult stop_output(int master, int slave)
{
    termios modes{};
    if (tcgetattr(slave, &modes) != 0) {
        return testing::AssertionFailure() << "tcgetattr: " << std::strerror(errno);
    }
    modes.c_iflag |= IXON;
    const char ctrl_s = '\x13';
    if (tcsetattr(slave, TCSANOW, &modes) != 0 || write(master, &ctrl_s, 1) != 1) {
        return testing::AssertionFailure() << "Ctrl-S not typed: " << std::strerror(errno);
    }
    // The line discipline takes the key in its own time.
    const auto deadline = Clock::now() + patience;
    pollfd polled{slave, POLLOUT, 0};
    while (poll(&polled, 1, 0) == 1 && (polled.revents & POLLOUT) != 0) {
        if (Clock::now() >= deadline) {
            return testing::AssertionFailure() << "Ctrl-S did not stop the terminal's output";
        }
        poll(nullptr, 0, 10);
    }
    return testing::AssertionSuccess();
}

// A read of this many bytes from the master of a full terminal makes room.
constexpr std::size_t terminal_block = 4096;
// What the master's line discipline holds for reading at the most: of its
// buffer of 4096 bytes, Linux's n_tty always leaves one byte free.
constexpr std::size_t master_most = terminal_block - 1;

// Waits until the master of a terminal holds `count` bytes for reading
// (FIONREAD), as many as its line discipline takes: the output written to
// the slave is moved along from the terminal's buffer to it in the
// kernel's own time, and the buffer's room for the slave's writes, which
// that move frees, is final only once it holds them. False if that does
// not come within our patience.
inline bool master_holds(int master, std::size_t count)
{
    const auto deadline = Clock::now() + patience;
    for (;; poll(nullptr, 0, 1)) {
        int held = -1;
        // Linux defines FIONREAD in an internal header, which include-cleaner asks for.
        // NOLINTNEXTLINE(misc-include-cleaner)
        if (ioctl(master, FIONREAD, &held) != 0) {
            return false;
        }
        if (held >= 0 && static_cast<std::size_t>(held) >= count) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
    }
}

// Makes the terminal whose ends these are raw and non-blocking, and fills
// it until it takes no more; how many bytes of '.' that took. Each pass
// of filling waits for the master to hold what it takes of them: then the
// next pass has all the room that the move made.
inline std::size_t fill_terminal(int master, int slave)
{
    termios modes{};
    if (tcgetattr(slave, &modes) != 0) {
        return 0;
    }
    cfmakeraw(&modes);
    if (tcsetattr(slave, TCSANOW, &modes) != 0 || fcntl(slave, F_SETFL, O_NONBLOCK) != 0) {
        return 0;
    }
    std::size_t held = 0;
    for (std::size_t more = fill(slave); more > 0; more = fill(slave)) {
        held += more;
        if (!master_holds(master, std::min(held, master_most))) {
            return 0;
        }
    }
    return held;
}

// Reads `terminal_block` bytes from the master of the full terminal whose
// ends these are, onto `seen`, and once the master holds all it takes
// again (the room that the read made is final then) and `meanwhile` has
// run, if given, writes `back` bytes of '.' to it again in one write: what
// that write took, or 0.
inline std::size_t make_room(int master, int slave, std::size_t back, std::string &seen,
                             const std::function<void()> &meanwhile = nullptr)
{
    const std::string got = read_bytes(master, terminal_block);
    seen += got;
    if (got.size() != terminal_block || !master_holds(master, master_most)) {
        return 0;
    }
    if (meanwhile) {
        meanwhile();
    }
    const std::string dots(back, '.');
    const ssize_t n = write(slave, dots.data(), dots.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// One piece of room that a full terminal is given while the program waits:
// `terminal_block` bytes read from its master, then `back` bytes of '.'
// written again, which leave room for `room` bytes of the program's next
// write, of `coming` bytes; a write of the rest then finds no room.
struct Room {
    std::size_t room;
    std::size_t coming;
    std::size_t back = 0; // measured by measure_rooms
};

// Plays `rooms` on a throwaway terminal, filled first: for each piece its
// room made and its `coming` bytes written. Where `last` is given, the last
// piece is cut short: room is made with a write of 64 KiB instead, and what
// that write took is put in `last`. A failure says which piece went other
// than measured.
inline testing::AssertionResult play_rooms(const std::vector<Room> &rooms, std::size_t *last)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return testing::AssertionFailure() << "a throwaway terminal: " << std::strerror(errno);
    }
    testing::AssertionResult played = testing::AssertionSuccess();
    std::string seen;
    const std::size_t held = fill_terminal(master, slave);
    for (std::size_t at = 0; at < rooms.size() && played; ++at) {
        const Room &piece = rooms[at];
        if (last != nullptr && at + 1 == rooms.size()) {
            *last = make_room(master, slave, 65536, seen);
            break;
        }
        const std::string some(piece.coming, '.');
        const bool made =
            held >= terminal_block && make_room(master, slave, piece.back, seen) == piece.back;
        const ssize_t taken = made ? write(slave, some.data(), some.size()) : -1;
        const ssize_t more = taken > 0 ? write(slave, some.data(), some.size() - piece.room) : 0;
        if (taken != static_cast<ssize_t>(piece.room) || more != -1 || errno != EAGAIN) {
            played = testing::AssertionFailure()
                     << "piece " << at << ": " << piece.back
                     << " bytes written back after a read of " << terminal_block
                     << " from a full terminal, a write of " << piece.coming << " took " << taken
                     << " bytes, not " << piece.room << ", and the rest " << more;
        }
    }
    close(master);
    close(slave);
    return played;
}

// Measures what each piece of `rooms` writes back, on throwaway terminals.
// Linux accounts a terminal's buffer in blocks of its own, not in bytes: the
// room that a read from the master makes is measured first, after the
// pieces before, and then that a write of `coming` bytes takes `room` of it,
// no more and no fewer.
inline testing::AssertionResult measure_rooms(std::vector<Room> &rooms)
{
    for (std::size_t count = 1; count <= rooms.size(); ++count) {
        std::vector<Room> played(rooms.begin(), rooms.begin() + static_cast<std::ptrdiff_t>(count));
        std::size_t freed = 0;
        const testing::AssertionResult before = play_rooms(played, &freed);
        if (!before) {
            return before;
        }
        Room &piece = rooms[count - 1];
        if (freed <= piece.room) {
            return testing::AssertionFailure()
                   << "a read of " << terminal_block << " bytes from a full terminal made room for "
                   << freed << " bytes, not more than " << piece.room;
        }
        piece.back = freed - piece.room;
        played.back().back = piece.back;
        const testing::AssertionResult measured = play_rooms(played, nullptr);
        if (!measured) {
            return measured;
        }
    }
    return testing::AssertionSuccess();
}

// With `skipped` set when the machine has no pseudo-terminal to give. A
// `non_blocking` terminal is one that another program sharing it has left
// so; the slave stays open here too, as that program's would, and for
// FIONREAD of what the program has not yet read. `prepare`, if given,
// readies the terminal before the program starts.
inline Terminal open_terminal(bool &skipped, bool non_blocking = false,
                              const Preparation &prepare = nullptr)
{
    Terminal terminal;
    int slave = -1;
    skipped = openpty(&terminal.master, &slave, nullptr, nullptr, nullptr) != 0;
    if (skipped) {
        return terminal;
    }
    if (non_blocking && fcntl(slave, F_SETFL, O_NONBLOCK) != 0) {
        ADD_FAILURE() << "O_NONBLOCK: " << std::strerror(errno);
    }
    if (prepare) {
        const testing::AssertionResult ready = prepare(terminal.master, slave);
        if (!ready) {
            ADD_FAILURE() << ready.message();
        }
    }
    const std::vector<char *> argv = argv_of(command);
    terminal.process.pid = fork();
    if (terminal.process.pid == 0) {
        close(terminal.master);
        if (login_tty(slave) != 0) {
            _exit(126);
        }
        termios modes{};
        tcgetattr(0, &modes);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSANOW, &modes);
        exec_program(argv);
    }
    terminal.slave = slave;
    if (terminal.process.pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close_fd(terminal.master);
        close_fd(terminal.slave);
    }
    return terminal;
}

// The program as a background job on a pseudo-terminal, as a shell starts
// `menu <pipe &`: standard output and error the terminal, standard input a
// pipe, since a read from the terminal in the background would stop it.
// Its parent, made here, is the session's leader, holds the terminal as its
// controlling terminal, in the foreground, and ends as the program does;
// the program's process group, of its own, has that parent in the session,
// so it is no orphan, and a write with TOSTOP set stops it (SIGTTOU).
struct Job {
    Process leader;
    pid_t program = -1; // the leader's child, signalled only while the leader waits for it
    int master = -1;
    int slave = -1; // kept here, as the terminal's modes are set through it
    int in = -1;    // our end of its standard input
};

// With `skipped` set when the machine has no pseudo-terminal to give.
// `prepare`, if given, readies the terminal before the program starts.
inline Job start_job(bool &skipped, const Preparation &prepare = nullptr)
{
    Job job;
    skipped = openpty(&job.master, &job.slave, nullptr, nullptr, nullptr) != 0;
    std::array<int, 2> input{-1, -1};
    std::array<int, 2> report{-1, -1}; // the leader's, of the program's pid
    if (skipped || pipe(input.data()) != 0 || pipe(report.data()) != 0) {
        for (std::array<int, 2> *ends : {&input, &report}) {
            close_fd((*ends)[0]);
            close_fd((*ends)[1]);
        }
        return job;
    }
    if (prepare) {
        const testing::AssertionResult ready = prepare(job.master, job.slave);
        if (!ready) {
            ADD_FAILURE() << ready.message();
        }
    }
    const std::vector<char *> argv = argv_of(command);
    job.leader.pid = fork();
    if (job.leader.pid == 0) {
        // Linux defines TIOCSCTTY in an internal header, which include-cleaner asks for.
        // NOLINTNEXTLINE(misc-include-cleaner)
        if (setsid() < 0 || ioctl(job.slave, TIOCSCTTY, 0) != 0) {
            _exit(126);
        }
        const pid_t program = fork();
        if (program == 0) {
            (void)setpgid(0, 0);
            dup2(input[0], 0);
            dup2(job.slave, 1);
            dup2(job.slave, 2);
            for (const int fd : {input[0], input[1], report[0], report[1], job.master, job.slave}) {
                close(fd);
            }
            exec_program(argv);
        }
        (void)setpgid(program, program); // before the report, whichever runs first
        const bool reported = write(report[1], &program, sizeof program) == sizeof program;
        int status = 0;
        while (program > 0 && waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(!reported || program < 0 || !WIFEXITED(status) ? 125 : WEXITSTATUS(status));
    }
    close_fd(input[0]);
    close_fd(report[1]);
    job.in = input[1];
    if (job.leader.pid < 0 || read(report[0], &job.program, sizeof job.program) !=
                                  static_cast<ssize_t>(sizeof job.program)) {
        ADD_FAILURE() << "the job did not start: " << std::strerror(errno);
        job.program = -1;
    }
    close_fd(report[0]);
    return job;
}

// Sets or clears TOSTOP on the terminal whose slave this is.
inline testing::AssertionResult stop_background_writes(int slave, bool stop)
{
    termios modes{};
    if (tcgetattr(slave, &modes) != 0) {
        return testing::AssertionFailure() << "tcgetattr: " << std::strerror(errno);
    }
    modes.c_lflag = stop ? modes.c_lflag | TOSTOP : modes.c_lflag & ~static_cast<tcflag_t>(TOSTOP);
    if (tcsetattr(slave, TCSANOW, &modes) != 0) {
        return testing::AssertionFailure() << "tcsetattr: " << std::strerror(errno);
    }
    return testing::AssertionSuccess();
}

// Waits for the program to end, then takes the rest of its output; our own
// slave, if kept, is closed in between, once its flags are read, so that the
// output ends.
inline Outcome close_terminal(Terminal &terminal)
{
    Outcome outcome;
    reap(terminal.process, outcome, Clock::now() + patience);
    if (terminal.slave >= 0) {
        outcome.input_flags = fcntl(terminal.slave, F_GETFL);
    }
    close_fd(terminal.slave);
    outcome.out = read_bytes(terminal.master, 4096); // to the end of its output
    close_fd(terminal.master);
    return outcome;
}

// How the program of `outcome` ended, with what it wrote to standard error:
// where a launcher failed to start it (wine, now and then), that says why.
inline std::string how_it_ended(const Outcome &outcome)
{
    std::string how;
    if (!outcome.exited) {
        how = "it did not end within " + std::to_string(patience.count()) + " s, and was killed";
    } else if (WIFEXITED(outcome.status)) {
        how = "it exited with status " + std::to_string(WEXITSTATUS(outcome.status));
    } else if (WIFSIGNALED(outcome.status)) {
        how = "it was ended by signal " + std::to_string(WTERMSIG(outcome.status));
    } else {
        how = "it ended with wait status " + std::to_string(outcome.status);
    }
    return how + (outcome.err.empty()
                      ? ", with nothing on standard error"
                      : ", writing to standard error " + testing::PrintToString(outcome.err));
}

inline testing::AssertionResult ended_well(const Outcome &outcome)
{
    if (outcome.exited && WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << how_it_ended(outcome);
}

// True once the program has written `bytes` first on standard output.
// Otherwise it is finished, its input closed, and the failure says what
// came and how it ended: a program that never started says so there.
inline testing::AssertionResult shows(Child &child, const std::string &bytes)
{
    const std::string got = read_bytes(child.out, bytes.size());
    if (got == bytes) {
        return testing::AssertionSuccess();
    }
    const Outcome outcome = finish(child);
    return testing::AssertionFailure()
           << "it wrote " << testing::PrintToString(got + outcome.out) << ", not "
           << testing::PrintToString(bytes) << " first; " << how_it_ended(outcome);
}

inline std::string from_gbk(std::string bytes)
{
    iconv_t convert = iconv_open("UTF-8", "GBK");
    if (convert == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr): its API
        return "(no GBK converter)";
    }
    std::string text(bytes.size() * 2, '\0');
    char *in = bytes.data();
    char *out = text.data();
    std::size_t in_left = bytes.size();
    std::size_t out_left = text.size();
    const std::size_t done = iconv(convert, &in, &in_left, &out, &out_left);
    iconv_close(convert);
    if (done == static_cast<std::size_t>(-1) || in_left != 0) {
        return "(not GBK)";
    }
    text.resize(text.size() - out_left);
    return text;
}

// An empty file of our own, already unlinked: it goes when its descriptor is closed.
inline int scratch_file()
{
    char path[] = "/tmp/menu-test-XXXXXX";
    const int file = mkstemp(path);
    if (file >= 0) {
        unlink(path);
    }
    return file;
}

// In the child: puts `path`, opened with `flags`, in the place of descriptor
// `fd`. Should that fail, the program is not started at all, rather than on
// whatever `fd` was.
inline void put(int fd, const char *path, int flags)
{
    const int opened = open(path, flags);
    if (opened < 0 || dup2(opened, fd) < 0) {
        _exit(126);
    }
    close(opened);
}

// The most memory the process has held, in kB, from Linux's /proc.
inline long peak_kilobytes(const Process &process)
{
    if (process.pid <= 0) {
        return -1;
    }
    std::FILE *status =
        std::fopen(("/proc/" + std::to_string(process.pid) + "/status").c_str(), "r");
    long peak = -1;
    std::array<char, 256> line{};
    while (status != nullptr && std::fgets(line.data(), line.size(), status) != nullptr) {
        if (std::sscanf(line.data(), "VmHWM: %ld", &peak) == 1) { // NOLINT(cert-err34-c)
            break;
        }
    }
    if (status != nullptr) {
        (void)std::fclose(status);
    }
    return peak;
}

// Linux's /proc folder of the process, or "" once it is reaped.
inline std::string proc_of(const Process &process)
{
    return process.pid > 0 ? "/proc/" + std::to_string(process.pid) : "";
}

// The first line of the file `name` in the /proc folder `proc` (a
// process's, or a thread's: /proc/self/task/TID); empty where there is none.
inline std::string proc_line(const std::string &proc, const char *name)
{
    std::string text;
    std::FILE *file = proc.empty() ? nullptr : std::fopen((proc + "/" + name).c_str(), "r");
    std::array<char, 1024> line{};
    if (file != nullptr && std::fgets(line.data(), line.size(), file) != nullptr) {
        text = line.data();
    }
    if (file != nullptr) {
        (void)std::fclose(file);
    }
    return text;
}

// The fields of /proc/PID/stat after the command's name, which may hold
// spaces and parentheses itself; empty where there is none.
inline std::string stat_of(const std::string &proc)
{
    std::string fields = proc_line(proc, "stat");
    const std::size_t name_end = fields.rfind(')');
    fields.erase(0, name_end == std::string::npos ? fields.size() : name_end + 2);
    return fields;
}

// The system call that the process of the /proc folder `proc` is in, from
// /proc/PID/syscall: its number, then its six arguments; empty while it
// runs, or where Linux does not say (or lets no one else read it).
inline std::vector<unsigned long long> syscall_of(const std::string &proc)
{
    std::vector<unsigned long long> fields;
    const std::string line = proc_line(proc, "syscall");
    const char *at = line.c_str();
    for (int field = 0; field < 7; ++field) {
        char *end = nullptr;
        const unsigned long long value = std::strtoull(at, &end, 0);
        if (end == at) {
            return {};
        }
        fields.push_back(value);
        at = end;
    }
    return fields;
}

// The numbers of the system calls a waiting program is looked for in, as
// /proc/PID/syscall shows them for the process of the /proc folder `proc`:
// ours, but for a 32-bit x86 program (32-bit wine's) on x86-64 Linux,
// which is shown i386's numbers (read is 3 there, 0 here). `none` for a
// call the ABI lacks.
struct Calls {
    static constexpr unsigned long long none = ~0ULL;
    unsigned long long read;
    unsigned long long poll;
    unsigned long long ppoll;
    unsigned long long ppoll_time64;
};
inline Calls calls_of(const std::string &proc)
{
#if !defined(__x86_64__)
    static_cast<void>(proc); // one ABI: nothing to read
#else
    std::array<unsigned char, 5> ident{};
    std::FILE *const exe = std::fopen((proc + "/exe").c_str(), "rb");
    const bool read =
        exe != nullptr && std::fread(ident.data(), 1, ident.size(), exe) == ident.size();
    if (exe != nullptr) {
        (void)std::fclose(exe);
    }
    if (read && std::memcmp(ident.data(), "\177ELF", 4) == 0 && ident[4] == 1) { // ELFCLASS32
        return Calls{3, 168, 309, 414};
    }
#endif
#ifdef SYS_poll
    return Calls{SYS_read, SYS_poll, SYS_ppoll, Calls::none};
#else
    return Calls{SYS_read, Calls::none, SYS_ppoll, Calls::none};
#endif
}

inline bool polls(const Calls &calls, unsigned long long call)
{
    return call == calls.poll || call == calls.ppoll || call == calls.ppoll_time64;
}

// True once the process (or thread) of the /proc folder `proc` is in
// `state`, as /proc/PID/stat has it: 'S' asleep in the kernel, waiting for
// something, which a program that spins never is; 'T' stopped. Waits for
// that until our patience runs out.
inline bool reaches(const std::string &proc, char state)
{
    const auto deadline = Clock::now() + patience;
    for (;;) {
        const std::string fields = stat_of(proc);
        if (!fields.empty() && fields[0] == state) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        poll(nullptr, 0, 10);
    }
}

inline bool asleep(const std::string &proc)
{
    return reaches(proc, 'S');
}

inline bool asleep(const Process &process)
{
    return asleep(proc_of(process));
}

// True once the process of the /proc folder `proc` sleeps in poll (or
// ppoll, which is what qemu-user makes of it), as /proc/PID/syscall shows;
// waits for that until our patience runs out. Asleep alone proves no wait:
// exec sleeps too while the program's file comes from a slow file system
// (disorderfs, a FUSE one, as reprotest varies a build), as does a page
// fault there. Where the system call cannot be read, asleep is all that is
// seen.
inline bool waits_in_poll(const std::string &proc)
{
    const auto deadline = Clock::now() + patience;
    for (;; poll(nullptr, 0, 10)) {
        if (proc_line(proc, "syscall").empty()) { // "running" while it runs
            return asleep(proc);
        }
        const std::vector<unsigned long long> call = syscall_of(proc);
        const bool polling = !call.empty() && polls(calls_of(proc), call[0]);
        const std::string fields = polling ? stat_of(proc) : "";
        if (!fields.empty() && fields[0] == 'S') {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
    }
}

// What a waiting program is seen asleep in, in one of its threads.
enum class Asleep : std::uint8_t {
    reading, // read, of the very file (pipe, terminal) that a descriptor of ours names
    polling, // poll, or ppoll (what qemu-user and newer C libraries make of it)
};

// The /proc folders of the threads of the process of the /proc folder
// `proc`: under wine, or qemu-user, the call that waits may be another
// thread's than the first.
inline std::vector<std::string> threads_of(const std::string &proc)
{
    std::vector<std::string> threads;
    DIR *const tasks = proc.empty() ? nullptr : opendir((proc + "/task").c_str());
    for (const dirent *entry = tasks != nullptr ? readdir(tasks) : nullptr; entry != nullptr;
         entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            threads.push_back(proc + "/task/" + entry->d_name);
        }
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return threads;
}

// True when descriptor `fd` of the process of the /proc folder `proc` is
// the file that our descriptor `ours` is: wine reads a console's or a
// pipe's input through a copy of descriptor 0 of its own.
inline bool same_file(const std::string &proc, unsigned long long fd, int ours)
{
    using Status = struct stat; // the type, not the function
    Status theirs{};
    Status mine{};
    return stat((proc + "/fd/" + std::to_string(fd)).c_str(), &theirs) == 0 &&
           fstat(ours, &mine) == 0 && theirs.st_dev == mine.st_dev && theirs.st_ino == mine.st_ino;
}

// What the threads of a process were seen in, once.
struct Threads {
    bool any = false;      // it has threads: it has not been reaped
    bool readable = false; // the system call of one at least could be read
    bool asleep = false;   // one sleeps in the call looked for
    std::string shown;     // each one's state and system call, for a failure to show
};

// Whether a thread of the process of the /proc folder `proc` sleeps in
// `call`; `input` is as still_waiting's.
inline Threads threads_in(const std::string &proc, Asleep call, int input)
{
    Threads seen;
    for (const std::string &task : threads_of(proc)) {
        const std::string state = stat_of(task).substr(0, 1);
        std::string line = proc_line(task, "syscall");
        line = line.substr(0, line.find('\n'));
        seen.any = true;
        seen.readable = seen.readable || !line.empty();
        seen.shown.append("\n  ").append(task).append(": state ").append(state);
        seen.shown.append(", system call \"").append(line).append("\"");
        const std::vector<unsigned long long> at = syscall_of(task);
        if (at.empty() || state != "S") {
            continue;
        }
        const Calls calls = calls_of(proc);
        const bool polling = polls(calls, at[0]);
        const bool reading = at[0] == calls.read && input >= 0 && same_file(proc, at[1], input);
        seen.asleep = seen.asleep || (call == Asleep::reading && reading) ||
                      (call == Asleep::polling && polling);
    }
    return seen;
}

// Waits until the program has taken all of its input that was written
// (`input`: a descriptor of ours on its standard input, the pipe's or the
// terminal's slave, on which FIONREAD counts what is still unread; -1 when
// none was written) and a thread of the process `waiting` (`process`'s own
// pid by default; another, as a job's program, where `process` is its
// parent) sleeps in `call`, waiting for more, as /proc/PID/task/*/syscall
// shows; then says whether `process` is still running. A program that has
// not yet read what it was sent, that spins, or that ends, fails; a time
// bound only catches a hang. Where no thread's system call can be read,
// the case is marked skipped: what it checks cannot be seen there.
inline testing::AssertionResult still_waiting(Process &process, Asleep call, int input = -1,
                                              pid_t waiting = -1)
{
    const std::string proc = waiting > 0 ? "/proc/" + std::to_string(waiting) : proc_of(process);
    const auto deadline = Clock::now() + patience;
    for (;; poll(nullptr, 0, 10)) {
        int unread = 0;
        // Linux defines FIONREAD in an internal header, which include-cleaner asks for.
        // NOLINTNEXTLINE(misc-include-cleaner)
        if (input >= 0 && ioctl(input, FIONREAD, &unread) != 0) {
            return testing::AssertionFailure() << "FIONREAD: " << std::strerror(errno);
        }
        const Threads seen = threads_in(proc, call, input);
        // Asked after the threads were read, as it may have ended meanwhile.
        if (collect(process, WNOHANG) || !seen.any) {
            return testing::AssertionFailure() << "it ended, wait status " << process.status
                                               << ", where it should wait for more";
        }
        if (unread == 0 && seen.asleep) {
            return testing::AssertionSuccess();
        }
        if (!seen.readable) {
            // Marked skipped, unless another check of the case fails.
            const std::string why = "no thread's system call can be read in " + proc +
                                    "/task, so that it waits for input cannot be seen";
            GTEST_MESSAGE_(why.c_str(), testing::TestPartResult::kSkip);
            return testing::AssertionSuccess();
        }
        if (Clock::now() >= deadline) {
            const char *const looked_for = call == Asleep::reading ? "a read of its input" : "poll";
            return testing::AssertionFailure()
                   << unread << " bytes of its input left unread, and no thread asleep in "
                   << looked_for << " after " << patience.count() << " s:" << seen.shown;
        }
    }
}

// The processor time the process has used, user and system, in seconds;
// negative where it cannot be read.
inline double cpu_seconds(const Process &process)
{
    unsigned long user = 0;
    unsigned long system = 0;
    const int fields = std::sscanf( // NOLINT(cert-err34-c): both counts checked below
        stat_of(proc_of(process)).c_str(), "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
        &user, &system);
    const long ticks = sysconf(_SC_CLK_TCK);
    if (fields != 2 || ticks <= 0) {
        return -1;
    }
    return static_cast<double>(user + system) / static_cast<double>(ticks);
}

// A connected, non-blocking UDP socket on the loopback interface with an
// error queued for it (IP_RECVERR) and no datagram: poll says POLLERR, and
// a read says "no input yet". `why` says why not, if it could not be made.
inline int errored_socket(std::string &why)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto *const general = reinterpret_cast<sockaddr *>(&address);
    // A port that no one listens on: one just given to us, and given back.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    const bool port_found = probe >= 0 && bind(probe, general, length) == 0 &&
                            getsockname(probe, general, &length) == 0;
    if (probe >= 0) {
        close(probe);
    }
    const int on = 1;
    const int fd = port_found ? socket(AF_INET, SOCK_DGRAM, 0) : -1;
    if (fd < 0 || setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0 ||
        connect(fd, general, length) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0 ||
        send(fd, "x", 1, 0) != 1) {
        why = std::string("a loopback UDP socket: ") + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    // The port's "unreachable" comes back as the socket's pending error,
    // which the first read takes, and as an entry on its error queue, which
    // reads leave.
    pollfd polled{fd, POLLIN, 0};
    std::array<char, 16> buffer{};
    const bool refused =
        poll(&polled, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) == 1 &&
        read(fd, buffer.data(), 1) < 0 && errno == ECONNREFUSED;
    polled.revents = 0;
    const bool errored = poll(&polled, 1, 0) == 1 && polled.revents == POLLERR &&
                         read(fd, buffer.data(), 1) < 0 && errno == EAGAIN;
    if (!refused || !errored) {
        why = "no loopback \"port unreachable\" queued for the socket as an error";
        close(fd);
        return -1;
    }
    return fd;
}

// Names a case after the `name` of its row.
template <typename Row> std::string name_of(const testing::TestParamInfo<Row> &row)
{
    return row.param.name;
}
