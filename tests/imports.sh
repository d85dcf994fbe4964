#!/bin/sh
# imports.sh OBJDUMP PROGRAM PROCESSOR: fails unless the Windows program,
# built for PROCESSOR (x86 or x86_64), runs on Windows XP: a console program
# of that machine, asking for no later subsystem version than XP's, that
# imports from KERNEL32.dll and msvcrt.dll alone, which every Windows has
# (not libstdc++-6.dll or libwinpthread-1.dll, nor ucrtbase.dll and the
# api-ms-win-crt DLLs, which Windows 7 and 8.1 lack without an update), and
# from them only names that XP's own copies export.
set -eu
export LC_ALL=C
objdump=$1
program=$2

# What XP loads, by machine: 32-bit XP is Windows 5.1; 64-bit XP is built on
# Windows Server 2003 SP1, which is 5.2.
case $3 in
x86) format=pei-i386 magic=PE32 newest=5.1 ;;
x86_64) format=pei-x86-64 magic=PE32+ newest=5.2 ;;
*) echo "no machine known for processor '$3'" && exit 1 ;;
esac

# The names the programs import, each of them exported by that DLL of
# Windows XP. KERNEL32's are all documented by Microsoft with Windows 2000
# or XP as their minimum client (the Vista ones, such as GetTickCount64 or
# InitializeCriticalSectionEx, say Windows Vista, and are not here); msvcrt's
# are all in msvcrt.dll 6.0, the Visual C++ 6 runtime that Windows 2000
# ships and XP's 7.0 extends. A name the toolchain begins to import after an
# update is added here only once XP's DLL is known to export it: otherwise
# the program would stop, on XP, before main with "entry point not found".
exported='
KERNEL32.dll DeleteCriticalSection
KERNEL32.dll EnterCriticalSection
KERNEL32.dll FreeLibrary
KERNEL32.dll GetLastError
KERNEL32.dll GetModuleHandleA
KERNEL32.dll GetProcAddress
KERNEL32.dll GetStartupInfoA
KERNEL32.dll InitializeCriticalSection
KERNEL32.dll LeaveCriticalSection
KERNEL32.dll LoadLibraryA
KERNEL32.dll SetUnhandledExceptionFilter
KERNEL32.dll Sleep
KERNEL32.dll TlsGetValue
KERNEL32.dll VirtualProtect
KERNEL32.dll VirtualQuery
msvcrt.dll __getmainargs
msvcrt.dll __initenv
msvcrt.dll __p__acmdln
msvcrt.dll __p__commode
msvcrt.dll __p__fmode
msvcrt.dll __set_app_type
msvcrt.dll __setusermatherr
msvcrt.dll _acmdln
msvcrt.dll _amsg_exit
msvcrt.dll _cexit
msvcrt.dll _commode
msvcrt.dll _fileno
msvcrt.dll _fmode
msvcrt.dll _initterm
msvcrt.dll _iob
msvcrt.dll _isatty
msvcrt.dll _onexit
msvcrt.dll abort
msvcrt.dll calloc
msvcrt.dll exit
msvcrt.dll fprintf
msvcrt.dll free
msvcrt.dll fwrite
msvcrt.dll getc
msvcrt.dll malloc
msvcrt.dll memcpy
msvcrt.dll setvbuf
msvcrt.dll signal
msvcrt.dll strlen
msvcrt.dll strncmp
msvcrt.dll ungetc
msvcrt.dll vfprintf
'
# Only 64-bit Windows has these: structured exception handling goes through
# a table there, and the x64 msvcrt.dll, from its first release (XP x64's
# 7.0.3790) on, hands out the standard streams by __iob_func.
if [ "$3" = x86_64 ]; then
    exported="$exported
KERNEL32.dll __C_specific_handler
msvcrt.dll __iob_func
"
fi

header=$("$objdump" -p "$program")
failed=0
field() { # NAME: the value of a field of the header
    echo "$header" | sed -n "s/^$1[[:space:]]*//p" | head -n 1
}

got_format=$(echo "$header" | sed -n 's/.*file format //p' | head -n 1)
got_magic=$(field Magic | sed 's/.*(\(.*\)).*/\1/')
echo "machine: $got_format, $got_magic (wanted $format, $magic)"
if [ "$got_format" != "$format" ] || [ "$got_magic" != "$magic" ]; then
    failed=1
fi

subsystem=$(field Subsystem | sed 's/.*(\(.*\)).*/\1/')
version=$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)
echo "subsystem: $subsystem, version $version (wanted Windows CUI, $newest or lower)"
[ "$subsystem" = "Windows CUI" ] || failed=1
# The versions compared as numbers: major, then minor.
if ! echo "$version $newest" | awk -F'[ .]' '{ exit !($1 < $3 || ($1 == $3 && $2 <= $4)) }'; then
    failed=1
fi

# Each imported name as "DLL name". binutils prints a name's line as "VMA
# HINT NAME", and in newer binutils (Debian 13's) as "VMA <none> HINT NAME", the ordinal
# column empty; an import by ordinal, or a line of any other form, shows as
# the whole line, which is never in the list.
imports=$(echo "$header" | awk '
    /^[[:space:]]*DLL Name: / { dll = $3; next }
    dll != "" && /^[[:space:]]*$/ { dll = ""; next }
    dll != "" && /Member-Name/ { next }
    dll != "" && NF == 3 { print dll, $3; next }
    dll != "" && NF == 4 && $2 == "<none>" { print dll, $4; next }
    dll != "" { print dll, $0 }')
[ -n "$imports" ] || failed=1
echo "$imports" | awk '
    $1 != dll { if (dll != "") print ""; dll = $1; printf "imports from %s:", dll }
    { printf " %s", $2 }
    END { print "" }'
# DLL names are compared without regard to case, as Windows loads them.
unknown=$(echo "$imports" | exported=$exported awk '
    BEGIN {
        lines = split(ENVIRON["exported"], line, "\n")
        for (at = 1; at <= lines; at++)
            if (split(line[at], field, " ") == 2) known[tolower(field[1]) " " field[2]] = 1
    }
    !((tolower($1) " " substr($0, length($1) + 2)) in known)')
if [ -n "$unknown" ]; then
    echo "not exported by Windows XP's DLLs:"
    echo "$unknown" | sed 's/^/   /'
    failed=1
fi
exit $failed
