#!/bin/sh
# hardening.sh [--link static] PROGRAM COMPILE_COMMANDS [CONFIG]: reads the built
# program back, and the command that compiled main.cpp, and fails unless it
# carries every hardening that Debian's policy expects of a program. Each
# finding says where it comes from; one the program cannot show is "n/a",
# never "yes". --link static: the program is linked plain -static, as
# package/release.list says of a processor whose C library has no rcrt1.o
# (-static-pie's start file): it must then be that, a program at a fixed
# address with no dynamic section, and is no position-independent
# executable, nor bound by a loader. Else it must be position independent.
set -u
export LC_ALL=C
link=
if [ "${1:-}" = --link ]; then
    link=$2
    shift 2
    case $link in static | static-pie) ;; *) echo "hardening.sh: --link static or static-pie, not '$link'"; exit 2 ;; esac
fi
program=$1
commands=$2
if ! command -v readelf >/dev/null; then
    echo "no readelf here: apt-get install binutils"
    exit 77
fi
failed=0
check() { # WHAT COMMAND...: yes when COMMAND succeeds
    what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "yes: $what"
    else
        echo "NO:  $what"
        failed=1
    fi
}
holds() { # TEXT PATTERN
    printf '%s\n' "$1" | grep -qE -- "$2"
}
lacks() { # TEXT PATTERN
    ! holds "$@"
}
# shellcheck disable=SC2317 # called through check
plain_static() { # a program of no loader and no shared library, at a fixed address, with no dynamic section
    test -n "$static" && holds "$(readelf -hW "$program")" 'Type: +EXEC ' && holds "$dynamic" 'no dynamic section'
}
dynamic=$(readelf -dW "$program")
headers=$(readelf -lW "$program")
symbols=$(readelf -sW --dyn-syms "$program")

# A program with no loader and no shared library carries the C library in
# itself: libc.a's __stack_chk_fail is there whatever main.cpp was compiled
# with, and no call is left undefined to be read. For such a program those
# two findings are the compile command's alone.
if lacks "$headers" '^ *INTERP ' && lacks "$dynamic" '\(NEEDED\)'; then
    static=yes
    echo "-- read from the program, static (no loader, no shared library)"
else
    static=
    echo "-- read from the program, dynamic"
fi
if [ "$link" = static ]; then
    check "linked plain static, as its processor is: a fixed-address program, no dynamic section" plain_static
    echo "n/a: position-independent executable: its processor's C library has no rcrt1.o"
    echo "n/a: full RELRO: immediate binding: no loader binds anything in it"
else
    check "position-independent executable" holds "$dynamic" 'FLAGS_1.*PIE'
fi
check "full RELRO: a read-only segment after relocation" holds "$headers" GNU_RELRO
[ "$link" = static ] || check "full RELRO: immediate binding" holds "$dynamic" 'BIND_NOW|FLAGS_1.* NOW'
# The flags are the three columns after the sizes (R, W, E, or a space
# each), whatever the alignment after them: GNU ld prints 0x10, lld 0.
stack=$(printf '%s\n' "$headers" |
    sed -nE 's/^ *GNU_STACK( +0x[0-9a-f]+){5} (...) .*/\2/p')
check "non-executable stack (GNU_STACK flags: $(printf '%s' "${stack:-none}" | tr -d ' '))" \
    holds "$stack" '^[R ][W ] $'
if [ -n "$static" ]; then
    echo "n/a: stack protector in the code: libc.a brings __stack_chk_fail in any case"
else
    check "stack protector in the code" holds "$symbols" __stack_chk_fail
fi
# Each call to a function that glibc fortifies must go to its checking
# form. poll is the exception: the program's one call passes a single
# pollfd of known size, which fortification checks as it compiles, and then
# calls poll itself.
fortifiable='memcpy|memmove|mempcpy|memset|stpn?cpy|strn?cat|strn?cpy|v?sn?printf|v?d?printf|v?fprintf|v?asprintf|gets|fgets(_unlocked)?|fread(_unlocked)?|read|pread(64)?|readlink(at)?|getcwd|getwd|realpath|confstr|getgroups|ttyname_r|getlogin_r|gethostname|getdomainname|ppoll|recv(from)?|v?syslog|longjmp|explicit_bzero|mbs(nr)?towcs|wcs(nr)?tombs|wc(r)?tomb|w?mem(cpy|move|set)|wcsn?cpy|wcsn?cat|swprintf|fgetws'
if [ -n "$static" ]; then
    echo "n/a: no call to the unchecked form of a function that glibc fortifies: none is left undefined"
else
    undefined=$(printf '%s\n' "$symbols" | grep -E ' UND ')
    check "no call to the unchecked form of a function that glibc fortifies" \
        lacks "$undefined" "[[:space:]]($fortifiable)(@.*)?\$"
fi

# What the compiler was asked for main.cpp, where the last word on a switch
# is the one it follows. Under link-time optimisation the program records
# no switches of its own, so they are read from the compile commands.
echo "-- read from the command that compiled main.cpp"
# A multi-config build names the CONFIG whose object it is.
compile=$(grep "\"command\":.*menu\\.dir/${3:+$3/}main\\.cpp\\.o" "$commands")
last() { # PATTERN: the last switch in the compile command that matches it
    printf '%s\n' "$compile" | grep -oE -- " $1" | tail -n 1 | tr -d ' '
}
protector=$(last '-f(no-)?stack-protector(-[a-z]+)?')
check "compiled with -fstack-protector-strong (${protector:-none})" \
    test "$protector" = -fstack-protector-strong
fortify=$(last '-[DU] ?_FORTIFY_SOURCE(=[0-9]+)?')
check "compiled with -D_FORTIFY_SOURCE=2 or 3 (${fortify:-none})" \
    holds "$fortify" '^-D ?_FORTIFY_SOURCE=[23]$'
optimisation=$(last '-O[^ ]*')
check "optimised, as fortification needs (${optimisation:-none})" \
    holds "$optimisation" '^-O([1-3sgz]|fast)?$'
exit $failed
