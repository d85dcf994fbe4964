// Reading of the menu selection, shared by the program and its tests.
#pragma once

#include <climits>
#include <cstdio>

// Whether input goes on after a read that returned `scanned`. Nothing more
// is read once it has ended: a console may wait again for a read past its end.
inline bool goes_on(std::FILE *in, int scanned)
{
    return scanned != EOF && std::feof(in) == 0 && std::ferror(in) == 0;
}

// Reads one integer by the rules of scanf's %d: white space, line breaks
// included, is skipped; then an optional sign and decimal digits are taken;
// the first character that cannot continue the number stays unread.
//
// %d itself is not used: it stores every digit of a run of any length, and a
// number outside int's range is undefined behaviour (the C libraries wrap it,
// so 4294967297 would select entry 1). Here at most eleven significant digits
// are stored, the rest of a run is consumed unstored, and a number outside
// int's range gives 0, as does input with no number: 0 names no menu entry.
inline int read_selection(std::FILE *in)
{
    char sign[2] = "";
    char digits[12] = ""; // one more than the ten digits of the longest int
    if (!goes_on(in, std::fscanf(in, " %1[+-]", sign)) || !goes_on(in, std::fscanf(in, "%*[0]"))) {
        return 0; // no digit came but zeros, if any
    }
    if (std::fscanf(in, "%11[0123456789]%*[0123456789]", digits) != 1 || digits[10] != '\0') {
        return 0; // no digit but zeros, or more digits than any int has
    }
    long long magnitude = 0;
    for (const char *digit = digits; *digit != '\0'; ++digit) {
        magnitude = magnitude * 10 + (*digit - '0');
    }
    const long long value = sign[0] == '-' ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX) {
        return 0;
    }
    return static_cast<int>(value);
}
