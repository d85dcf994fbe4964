#!/bin/sh
# hardening.sh PROGRAM COMPILE_COMMANDS: reads the built program back, and
# the commands it was compiled with, and fails unless it carries every
# hardening that Debian's policy expects of a program.
set -u
program=$1
commands=$2
failed=0
check() { # what, then a command that succeeds when it is there
    what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "yes: $what"
    else
        echo "NO:  $what"
        failed=1
    fi
}
check "position-independent executable" sh -c "readelf -dW '$program' | grep -q 'FLAGS_1.*PIE'"
check "full RELRO: a read-only segment after relocation" \
    sh -c "readelf -lW '$program' | grep -q GNU_RELRO"
check "full RELRO: immediate binding" sh -c "readelf -dW '$program' | grep -qE 'BIND_NOW|FLAGS_1.* NOW'"
check "non-executable stack" sh -c "readelf -lW '$program' | grep GNU_STACK | grep -qv RWE"
check "stack protector in the code" sh -c "readelf -sW --dyn-syms '$program' | grep -q __stack_chk_fail"
check "built with -fstack-protector-strong" \
    sh -c "readelf -p .GCC.command.line '$program' | grep -q -- -fstack-protector-strong"
# The compiler records no -D switch, so the level comes from the compile
# commands: the last word on _FORTIFY_SOURCE for main.cpp must be 2 or 3.
fortify=$(grep '"command":.*menu\.dir/main\.cpp\.o' "$commands" |
    grep -oE -- '-[DU] ?_FORTIFY_SOURCE(=[0-9]+)?' | tail -n 1)
check "compiled with -D_FORTIFY_SOURCE=2 or 3 (${fortify:-none})" \
    sh -c "echo '$fortify' | grep -qxE -- '-D ?_FORTIFY_SOURCE=[23]'"
check "optimised, as fortification needs" \
    sh -c "readelf -p .GCC.command.line '$program' | grep -qE -- ' -O[1-3s]'"
# The program calls nothing that glibc fortifies today; should it come to,
# each such call must go to its checking form.
fortifiable='memcpy|memmove|mempcpy|memset|stpn?cpy|strn?cat|strn?cpy|v?sn?printf|v?d?printf|v?fprintf|v?asprintf|gets|fgets(_unlocked)?|fread(_unlocked)?|read|pread(64)?|readlink(at)?|getcwd|getwd|realpath|confstr|getgroups|ttyname_r|getlogin_r|gethostname|getdomainname|p?poll|recv(from)?|v?syslog|longjmp|explicit_bzero|mbs(nr)?towcs|wcs(nr)?tombs|wc(r)?tomb|w?mem(cpy|move|set)|wcsn?cpy|wcsn?cat|swprintf|fgetws'
check "no call to the unchecked form of a function that glibc fortifies" \
    sh -c "! readelf -sW --dyn-syms '$program' | grep -E ' UND ' | grep -qwE '($fortifiable)(@.*)?'"
exit $failed
