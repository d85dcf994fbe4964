// Reading of the menu selection, shared by the program and its tests; and
// the wait for a standard stream that another program left non-blocking,
// which the program's writing of the menu shares too.
//
// Valid C++98 as well as every later standard: students' compilers still
// default to it, and this header is one they did not write.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdio>

#ifndef _WIN32
#include <poll.h>
#endif

// C++98 gives an enum no smaller base type.
enum Readiness { ready_to_read, ready_to_write }; // NOLINT(performance-enum-size)

// Whether an operation on `stream` that has just failed is worth another
// try: it failed only because no input (or no room for output) was ready
// yet, on a descriptor another program left non-blocking, and poll, asked
// with no timeout, has since reported it ready. That flag belongs to whoever
// shares the descriptor (the shell, and what set it), so it is waited out
// here, never changed. Should poll report an error or a hang-up instead, one
// more try meets it; if that try still finds nothing ready, `hung_up` is set
// and there is no further try: that is the end, not a reason to spin.
//
// A signal whose handler returns while poll waits does not end the wait:
// poll, which Linux never restarts after a handler, SA_RESTART or not, is
// asked again, each time, as a blocking read is restarted for a handler
// installed with SA_RESTART (glibc's signal() installs it so). Otherwise a
// caller's handler of SIGCHLD or SIGWINCH would end its selection whenever a
// child ended or the terminal was resized. The one case that then differs
// is a handler installed without SA_RESTART: it ends a blocking read, which
// the C library does not retry (the stream's error and errno's EINTR are
// left for the caller, and a number being read ends with the digits read so
// far, as scanf's %d ends there), but not a wait here. Whether the stream
// blocks is up to whoever shares it, poll cannot say which kind of handler
// ran, and a spurious end is worse than a wait that an alarm cannot bound.
// The same holds for the wait to write. The program itself installs no
// handler; a stop and a continue (Ctrl-Z and fg), or a debugger attaching,
// restart poll in the kernel, with no EINTR.
inline bool try_again(std::FILE *stream, Readiness readiness, bool &hung_up)
{
#ifdef _WIN32
    (void)stream; // Windows' consoles and pipes have no such mode
    (void)readiness;
    (void)hung_up;
    return false;
#else
    if (hung_up || std::ferror(stream) == 0) {
        return false;
    }
#if EWOULDBLOCK != EAGAIN
    const bool not_ready = errno == EAGAIN || errno == EWOULDBLOCK;
#else
    const bool not_ready = errno == EAGAIN; // EWOULDBLOCK too: the same number, here tested once
#endif
    if (!not_ready) {
        return false;
    }
    const short wanted = readiness == ready_to_read ? POLLIN : POLLOUT;
    pollfd polled = {fileno(stream), wanted, 0};
    int reported = -1;
    do {
        reported = poll(&polled, 1, -1);
    } while (reported < 0 && errno == EINTR);
    hung_up = reported < 0 || (polled.revents & wanted) == 0;
    std::clearerr(stream);
    return true;
#endif
}

// The next character of `in`, or EOF once its input has ended or failed.
inline int next_character(std::FILE *in)
{
    bool hung_up = false;
    int c = EOF;
    do {
#ifdef _WIN32
        c = std::getc(in);
#else
        c = getc_unlocked(in); // one thread reads it: no lock for each character
#endif
    } while (c == EOF && try_again(in, ready_to_read, hung_up));
    return c;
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
    // Unsigned, whose arithmetic is defined at any size: int reaches one
    // further below zero than above it. No long long, which C++98 lacks.
    const unsigned largest = static_cast<unsigned>(INT_MAX) + (negative ? 1U : 0U);
    unsigned magnitude = 0;
    bool outside = false; // once past int's range, whatever digits follow
    while (c >= '0' && c <= '9') {
        const unsigned digit = static_cast<unsigned>(c - '0');
        outside = outside || magnitude > (largest - digit) / 10;
        if (!outside) {
            magnitude = (magnitude * 10) + digit;
        }
        c = next_character(in);
    }
    if (c != EOF) {
        (void)std::ungetc(c, in);
    }
    if (outside || magnitude == 0) {
        return 0;
    }
    // Negated within int: -(magnitude - 1) - 1 holds INT_MIN too.
    return negative ? -static_cast<int>(magnitude - 1) - 1 : static_cast<int>(magnitude);
}
