// Feeds arbitrary bytes to the selection reader and holds its answer, and
// the first character it leaves unread, against a reference written another
// way: the token found by hand, converted with strtoll.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdio.h> // fmemopen

#include "selection.h"

namespace
{

struct Expected {
    int value;
    int next; // the first character left unread, or EOF
};

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

Expected reference(const std::string &input)
{
    std::size_t at = 0;
    while (at < input.size() && blank(input[at])) {
        ++at;
    }
    const std::size_t token = at;
    if (at < input.size() && (input[at] == '+' || input[at] == '-')) {
        ++at;
    }
    const std::size_t digits = at;
    while (at < input.size() && input[at] >= '0' && input[at] <= '9') {
        ++at;
    }
    const int next = at < input.size() ? static_cast<unsigned char>(input[at]) : EOF;
    if (at == digits) {
        return {0, next};
    }
    errno = 0;
    const long long value = std::strtoll(input.substr(token, at - token).c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return {0, next};
    }
    return {static_cast<int>(value), next};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    std::FILE *in = fmemopen(input.data(), input.size(), "r");
    if (in == nullptr) {
        std::abort();
    }
    const int value = read_selection(in);
    const int next = std::fgetc(in);
    (void)std::fclose(in);

    const Expected expected = reference(input);
    if (value != expected.value || next != expected.next) {
        (void)std::fprintf(stderr, "read %d, next %d; expected %d, next %d\n", value, next,
                           expected.value, expected.next);
        std::abort();
    }
    return 0;
}
