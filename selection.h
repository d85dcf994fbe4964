// Reading of the menu selection, shared by the program and its tests.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#ifndef _WIN32
#include <poll.h>
#endif

// Whether a read of `in` failed only because no input was ready yet, and
// there is some now. Standard input says so when another program left it
// non-blocking; that flag belongs to whoever shares the descriptor (the
// shell, and what set it), so it is waited out here, never changed.
inline bool waited_for_input(std::FILE *in)
{
#ifdef _WIN32
    (void)in; // Windows' consoles and pipes have no such mode
    return false;
#else
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
    pollfd ready{fileno(in), POLLIN, 0};
    while (poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
#endif
}

// The next character of `in`, or EOF once its input has ended or failed.
inline int next_character(std::FILE *in)
{
    for (;;) {
#ifdef _WIN32
        const int c = std::getc(in);
#else
        const int c = getc_unlocked(in); // one thread reads it: no lock for each character
#endif
        if (c != EOF || std::ferror(in) == 0 || !waited_for_input(in)) {
            return c;
        }
        std::clearerr(in);
    }
}

// Reads one integer by the rules of scanf's %d: white space, line breaks
// included, is skipped; then an optional sign and decimal digits are taken;
// the first character that cannot continue the number stays unread. Nothing
// is read past the end of input: a console may wait again for a read there.
//
// %d itself is not used. A number outside int's range is undefined
// behaviour there (the C libraries wrap it, so 4294967297 would select
// entry 1), and a conversion that meets "no input ready yet" halfway through
// a number ends, and cannot be taken up again. Here a digit run of any length
// is read in constant space, and a number outside int's range gives 0, as
// does input with no number: 0 names no menu entry.
inline int read_selection(std::FILE *in)
{
    int c = next_character(in);
    while (c == ' ' || (c >= '\t' && c <= '\r')) { // white space in the C locale
        c = next_character(in);
    }
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        c = next_character(in);
    }
    constexpr long long beyond_int = INT_MAX + 2LL; // outside int's range with either sign
    long long magnitude = 0;
    while (c >= '0' && c <= '9') {
        magnitude = std::min((magnitude * 10) + (c - '0'), beyond_int);
        c = next_character(in);
    }
    if (c != EOF) {
        (void)std::ungetc(c, in);
    }
    const long long value = negative ? -magnitude : magnitude;
    return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}
