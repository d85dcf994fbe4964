// measure INPUT PROGRAM: runs PROGRAM with INPUT on its standard input and its
// output thrown away, then prints its peak resident memory in KiB and its
// wall time in seconds. A launcher of its own keeps the figure the program's:
// the kernel counts what the process held before exec, and a copy of a
// Python interpreter holds far more than the menu.
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: measure INPUT PROGRAM\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int input = open(argv[1], O_RDONLY);
        const int nothing = open("/dev/null", O_WRONLY);
        if (input < 0 || nothing < 0 || dup2(input, 0) < 0 || dup2(nothing, 1) < 0) {
            _exit(126);
        }
        execl(argv[2], argv[2], static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%ld %.3f %d\n", usage.ru_maxrss, took.count(), status);
    return 0;
}
