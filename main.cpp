// menu: shows the role menu, reads one selection and goes to its entry.
#include <cstdio>

#include "selection.h"

#ifdef _WIN32
#include <io.h> // _isatty, _fileno
#endif

// The users' records, for the operations to come; nothing reads or writes
// them yet. An optimiser that sees the whole program (link-time
// optimisation) drops such a block, external linkage or not: `used` keeps
// it, with GCC and Clang. Other compilers are not given the attribute.
#ifdef __GNUC__
__attribute__((used))
#endif
unsigned char user[122000]; // NOLINT(misc-use-internal-linkage): the operations to come share it

namespace
{

void user_functions()
{
    // The user's operations go here.
}

void administrator_functions()
{
    // The administrator's operations go here.
}

// Whether standard input is a Windows console, which keeps the C runtime's
// own 4 KiB buffer: Windows 7 and earlier refuse a console read of 64 KiB
// (ERROR_NOT_ENOUGH_MEMORY), so the first read would fail and the menu end
// before anyone typed. _isatty is true of every character device.
bool windows_console()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return false;
#endif
}

} // namespace

int main()
{
    // Input comes in 64 KiB blocks, not stdio's 4 KiB: a long run of blanks
    // or digits takes fewer reads. A terminal still hands over each line.
    static char input_buffer[65536];
    if (!windows_console()) {
        (void)std::setvbuf(stdin, input_buffer, _IOFBF, sizeof input_buffer);
    }

    // GBK (code page 936) bytes, written as escapes so that no compiler's
    // character set can change them; the README shows them decoded. A
    // literal ends wherever a hex digit follows an escape: "\xc51" would be
    // one escape.
    static const char menu[] =
        // "Please choose a number"
        "\xc7\xeb\xd1\xa1\xd4\xf1\xd0\xf2\xba\xc5"
        // "1. user functions, 2 administrator functions"
        "1.\xd3\xc3\xbb\xa7\xb9\xa6\xc4\xdc,2\xb9\xdc\xc0\xed\xd4\xb1\xb9\xa6\xc4\xdc";

    // Standard output unbuffered, so that fwrite goes straight to one write
    // and says how much of it went: a buffered stream whose write fails
    // drops what it held, and a flush after the wait would find nothing.
    // Besides "not ready yet", errors in writing are not examined. The menu
    // is out before the wait for input.
    (void)std::setvbuf(stdout, NULL, _IONBF, 0);
    const std::size_t length = sizeof menu - 1;
    std::size_t written = 0;
    bool hung_up = false;
    do {
        written += std::fwrite(menu + written, 1, length - written, stdout);
    } while (written < length && try_again(stdout, ready_to_write, hung_up));

    switch (read_selection(stdin)) {
    case 1:
        user_functions();
        break;
    case 2:
        administrator_functions();
        break;
    default: // no entry
        break;
    }
    return 0;
}
