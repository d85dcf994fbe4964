#!/bin/sh
# hardening.sh PROGRAM COMPILE_COMMANDS: reads the built program back, and
# the command that compiled main.cpp, and fails unless it carries every
# hardening that Debian's policy expects of a program.
set -u
export LC_ALL=C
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
dynamic=$(readelf -dW "$program")
headers=$(readelf -lW "$program")
symbols=$(readelf -sW --dyn-syms "$program")
check "position-independent executable" holds "$dynamic" 'FLAGS_1.*PIE'
check "full RELRO: a read-only segment after relocation" holds "$headers" GNU_RELRO
check "full RELRO: immediate binding" holds "$dynamic" 'BIND_NOW|FLAGS_1.* NOW'
check "non-executable stack" holds "$headers" 'GNU_STACK .* RW +0x'
check "stack protector in the code" holds "$symbols" __stack_chk_fail

# What the compiler was asked for main.cpp, where the last word on a switch
# is the one it follows. Under link-time optimisation the program records
# no switches of its own, so they are read from the compile commands.
compile=$(grep '"command":.*menu\.dir/main\.cpp\.o' "$commands")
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

# Each call to a function that glibc fortifies must go to its checking
# form. poll is the exception: the program's one call passes a single
# pollfd of known size, which fortification checks as it compiles, and then
# calls poll itself.
fortifiable='memcpy|memmove|mempcpy|memset|stpn?cpy|strn?cat|strn?cpy|v?sn?printf|v?d?printf|v?fprintf|v?asprintf|gets|fgets(_unlocked)?|fread(_unlocked)?|read|pread(64)?|readlink(at)?|getcwd|getwd|realpath|confstr|getgroups|ttyname_r|getlogin_r|gethostname|getdomainname|ppoll|recv(from)?|v?syslog|longjmp|explicit_bzero|mbs(nr)?towcs|wcs(nr)?tombs|wc(r)?tomb|w?mem(cpy|move|set)|wcsn?cpy|wcsn?cat|swprintf|fgetws'
undefined=$(printf '%s\n' "$symbols" | grep -E ' UND ')
check "no call to the unchecked form of a function that glibc fortifies" \
    lacks "$undefined" "[[:space:]]($fortifiable)(@.*)?\$"
exit $failed
