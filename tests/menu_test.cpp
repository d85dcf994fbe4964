// Drives the built menu as its users meet it: through pipes, a file and a
// pseudo-terminal. The command that starts the program follows the test
// options on the command line (menu_test [gtest options] COMMAND...), so the
// same cases run the program directly or under a launcher.
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{

// C7 EB D1 A1 D4 F1 D0 F2 BA C5: 请选择序号
// 31 2E D3 C3 BB A7 B9 A6 C4 DC 2C 32 B9 DC C0 ED D4 B1 B9 A6 C4 DC: 1.用户功能,2管理员功能
const std::string menu_bytes =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xD0\xF2\xBA\xC5"
    "1.\xD3\xC3\xBB\xA7\xB9\xA6\xC4\xDC,2\xB9\xDC\xC0\xED\xD4\xB1\xB9\xA6\xC4\xDC";

std::vector<std::string> command; // what starts the program

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(5); // to catch a hang, not to time anything

struct Child {
    pid_t pid = -1;
    int in = -1;  // our end of its standard input
    int out = -1; // our end of its standard output
    int err = -1; // our end of its standard error
};

struct Outcome {
    bool exited = false; // within our patience
    int status = -1;     // as waitpid gives it
    std::string out;
    std::string err;
};

// The words of `words` as exec takes them; they live as long as `words`.
std::vector<char *> argv_of(std::vector<std::string> &words)
{
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Starts the program with pipes on all three streams; `adjust` runs in the
// child just before exec, to put other things in their place.
Child start(const std::vector<std::string> &args = {},
            const std::function<void()> &adjust = nullptr)
{
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    if (pipe(in.data()) != 0 || pipe(out.data()) != 0 || pipe(err.data()) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    std::vector<std::string> words = command;
    words.insert(words.end(), args.begin(), args.end());
    const std::vector<char *> argv = argv_of(words);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        (void)std::signal(SIGPIPE, SIG_DFL); // we ignore it; the program must not inherit that
        if (adjust) {
            adjust();
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return {pid, in[1], out[0], err[0]};
}

void close_fd(int &fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Reads what is there on `fd` onto `text`, closing `fd` at its end.
void take(int &fd, std::string &text)
{
    std::array<char, 65536> buffer{};
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
    } else {
        close_fd(fd);
    }
}

// Waits for the program to end until `deadline`, then kills it.
void reap(pid_t pid, Outcome &outcome, Clock::time_point deadline)
{
    while (!outcome.exited && Clock::now() < deadline) {
        outcome.exited = waitpid(pid, &outcome.status, WNOHANG) == pid;
        poll(nullptr, 0, 10);
    }
    if (!outcome.exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Writes `input`, closes standard input if `close_input`, and collects both
// outputs until the program ends, or kills it once our patience runs out.
Outcome finish(Child &child, const std::string &input = "", bool close_input = true)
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
    reap(child.pid, outcome, deadline);
    close_fd(child.in);
    close_fd(child.out);
    close_fd(child.err);
    return outcome;
}

Outcome run(const std::string &input, const std::vector<std::string> &args = {},
            const std::function<void()> &adjust = nullptr)
{
    Child child = start(args, adjust);
    return finish(child, input);
}

// Reads until `count` bytes have come, the stream ends, or patience runs out.
std::string read_bytes(int fd, std::size_t count)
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

// True when the program is still running after a short while.
bool still_waiting(pid_t pid)
{
    poll(nullptr, 0, 300);
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

bool ended_well(const Outcome &outcome)
{
    return outcome.exited && WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0;
}

std::string from_gbk(std::string bytes)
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
int scratch_file()
{
    char path[] = "/tmp/menu-test-XXXXXX";
    const int file = mkstemp(path);
    if (file >= 0) {
        unlink(path);
    }
    return file;
}

// Names a case after the `name` of its row.
template <typename Row> std::string name_of(const testing::TestParamInfo<Row> &row)
{
    return row.param.name;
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
    EXPECT_EQ(read_bytes(child.out, menu_bytes.size()), menu_bytes);
    const Outcome outcome = finish(child, "2\n");
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

struct Input {
    const char *name;
    std::string bytes;
};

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

INSTANTIATE_TEST_SUITE_P(
    Table, AnyInput,
    testing::Values(Input{"user", "1\n"}, Input{"administrator", "2\n"}, Input{"zero", "0\n"},
                    Input{"three", "3\n"}, Input{"minus_one", "-1\n"}, Input{"letters", "abc\n"},
                    Input{"spaces_number_letters", "  12abc\n"}, Input{"lone_sign", "-\n"},
                    Input{"empty", ""}, Input{"blank_lines", "\n\n   \n"},
                    // Line ends as a Windows console delivers them.
                    Input{"user_crlf", "1\r\n"}, Input{"administrator_crlf", "2\r\n"},
                    Input{"minus_one_crlf", "-1\r\n"}, Input{"letters_crlf", "abc\r\n"},
                    Input{"spaces_number_letters_crlf", "  12abc\r\n"},
                    Input{"blank_lines_crlf", "\r\n \r\n"},
                    // Numbers that int cannot hold, and one that no int type can.
                    Input{"past_int_max", "2147483648\n"}, Input{"past_int_min", "-2147483649\n"},
                    Input{"wraps_to_user", "4294967297\n"},
                    Input{"wraps_to_administrator", "4294967298\n"},
                    Input{"long_digit_run", std::string(1000000, '7') + "\n"},
                    Input{"random_bytes", random_bytes()}),
    name_of<Input>);

struct Unread {
    const char *name;
    std::string bytes;
    off_t stop; // where the first character left unread stands
};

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
                    Unread{"all_blank", std::string(100000, ' '), 100000}),
    name_of<Unread>);

TEST(Waiting, BlankLinesKeepItWaitingAndANumberEndsIt)
{
    Child child = start();
    ASSERT_EQ(read_bytes(child.out, menu_bytes.size()), menu_bytes);
    ASSERT_EQ(write(child.in, "\n  \n\r\n", 6), 6);
    EXPECT_TRUE(still_waiting(child.pid));
    const Outcome outcome = finish(child, "1\n", false); // input stays open
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, "");
}

class Arguments : public testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(Arguments, ChangeNothing)
{
    const Outcome outcome = run("1\n", GetParam());
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, menu_bytes);
    EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments,
                         testing::Values(std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"-h", "--version"},
                                         std::vector<std::string>{"2"},
                                         std::vector<std::string>{""},
                                         std::vector<std::string>{"--", "x", "\xC7\xEB"},
                                         std::vector<std::string>{std::string(10000, 'a')}));

// Puts `path`, opened with `flags`, in the place of descriptor `fd`.
void put(int fd, const char *path, int flags)
{
    const int opened = open(path, flags);
    dup2(opened, fd);
    close(opened);
}

struct Surrounding {
    const char *name;
    void (*adjust)(); // run in the child before exec
};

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
    EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGPIPE)
        << "status " << outcome.status;
    EXPECT_EQ(outcome.err, "");
}

// The most memory the process has held, in kB, from Linux's /proc.
long peak_kilobytes(pid_t pid)
{
    std::FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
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

// Writes `count` bytes of `byte`, or fewer if the program stops reading or our patience runs out.
bool pour(int fd, char byte, std::size_t count)
{
    const std::string chunk(65536, byte);
    const auto deadline = Clock::now() + patience;
    for (std::size_t poured = 0; poured < count;) {
        pollfd polled{fd, POLLOUT, 0};
        if (Clock::now() >= deadline || poll(&polled, 1, 50) < 0) {
            return false;
        }
        if ((polled.revents & POLLOUT) == 0) {
            continue;
        }
        const ssize_t n = write(fd, chunk.data(), std::min(chunk.size(), count - poured));
        if (n <= 0) {
            return false;
        }
        poured += static_cast<std::size_t>(n);
    }
    return true;
}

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
    ASSERT_EQ(read_bytes(child.out, menu_bytes.size()), menu_bytes);
    ASSERT_TRUE(pour(child.in, byte, mebibyte));
    const long before = peak_kilobytes(child.pid);
    ASSERT_TRUE(pour(child.in, byte, 64 * mebibyte));
    const long after = peak_kilobytes(child.pid);
    EXPECT_TRUE(still_waiting(child.pid));
    EXPECT_LT(after - before, 4096) << "kB more held after 64 MiB read";
    const Outcome outcome = finish(child, "\n1\n");
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, EndlessInput,
                         testing::Values(Input{"blanks", " "}, Input{"digits", "7"}),
                         name_of<Input>);

// A pseudo-terminal with echo off, so that all that comes back is the program's.
struct Terminal {
    pid_t pid = -1;
    int master = -1;
};

Terminal open_terminal()
{
    Terminal terminal;
    const std::vector<char *> argv = argv_of(command);
    terminal.pid = forkpty(&terminal.master, nullptr, nullptr, nullptr);
    if (terminal.pid == 0) {
        termios modes{};
        tcgetattr(0, &modes);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSANOW, &modes);
        (void)std::signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return terminal;
}

Outcome close_terminal(Terminal &terminal)
{
    Outcome outcome;
    outcome.out = read_bytes(terminal.master, 4096); // to the end of its output
    reap(terminal.pid, outcome, Clock::now() + patience);
    close_fd(terminal.master);
    return outcome;
}

class OnATerminal : public testing::TestWithParam<Input>
{
  protected:
    void SetUp() override
    {
        terminal = open_terminal();
        if (terminal.pid < 0) {
            GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
        }
    }
    Terminal terminal;
};

TEST_P(OnATerminal, ShowsTheMenuAndWaitsUntilAnswered)
{
    EXPECT_EQ(read_bytes(terminal.master, menu_bytes.size()), menu_bytes);
    EXPECT_TRUE(still_waiting(terminal.pid));
    ASSERT_EQ(write(terminal.master, "\n", 1), 1); // an empty line
    EXPECT_TRUE(still_waiting(terminal.pid));
    const std::string &keys = GetParam().bytes;
    ASSERT_EQ(write(terminal.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    const Outcome outcome = close_terminal(terminal);
    EXPECT_TRUE(ended_well(outcome));
    EXPECT_EQ(outcome.out, ""); // nothing more written
}

INSTANTIATE_TEST_SUITE_P(Keys, OnATerminal,
                         testing::Values(Input{"one_enter", "1\n"}, Input{"ctrl_d", "\x04"},
                                         Input{"letters_enter", "abc\n"}),
                         name_of<Input>);

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    command.assign(argv + 1, argv + argc);
    if (command.empty() && !testing::GTEST_FLAG(list_tests)) {
        (void)std::fprintf(stderr, "usage: %s [gtest options] COMMAND...\n", argv[0]);
        return 2;
    }
    (void)std::signal(SIGPIPE, SIG_IGN); // a program that stops reading must not end the tests
    return RUN_ALL_TESTS();
}
