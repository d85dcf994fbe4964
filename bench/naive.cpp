// The plainest program that does the same: the baseline of the benchmark.
#include <cstdio>

unsigned char user[122000];

int main()
{
    int selection = 0;
    std::printf("\xc7\xeb\xd1\xa1\xd4\xf1\xd0\xf2\xba\xc5"); // "Please choose a number"
    // "1. user functions, 2 administrator functions"
    std::printf("1.\xd3\xc3\xbb\xa7\xb9\xa6\xc4\xdc,2\xb9\xdc\xc0\xed\xd4\xb1\xb9\xa6\xc4\xdc");
    std::scanf("%d", &selection); // NOLINT: the baseline is exactly this
    switch (selection) {
    case 1:
        break;
    case 2:
        break;
    default:
        break;
    }
    return 0;
}
