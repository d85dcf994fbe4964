#!/usr/bin/python3
"""The one checker of menu's packages and of a release folder.

Every kind of package (.tar.gz, .deb, .rpm, .zip) is read into one list of
members (name, type, mode, owner, time, size, SHA256, link target), and one
rulebook checks each package against what it must be, each rule in one
place, each fault a line "RULE: what is wrong" (RULE is the rule's own name,
which the tests match):

  python3 package/package_check.py package [--build DIR] [--epoch N] FILE...
      the package rules alone, as packing runs them (cmake/package_check.cmake);
  python3 package/package_check.py release [--draft] [--build PRESET=DIR]... FOLDER
      the gate (package/release-check): every package, every record, the
      sources and the folder.

Every fault ends in the verdict: a package that cannot be read is a fault
of its own, never a crash. Needs python3-debian (.deb, .dsc), rpm and
python3-rpm (.rpm), git (the source tarball), cmake (the install rules).
"""
import argparse
import dataclasses
import gzip
import hashlib
import io
import os
import re
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# --- Program headers, read here: ELF and PE, as far as the rules need.

@dataclasses.dataclass
class Program:
    """What the rules read from a program's header."""
    format: str  # "ELF", "PE" or "unknown"
    identity: tuple = ()  # ELF: (class, data, machine, flags); PE: (machine, subsystem)
    interpreter: bool = False  # ELF: a PT_INTERP
    needed: tuple = ()  # ELF: DT_NEEDED's offsets in the string table
    dynamic: bool = False  # ELF: a PT_DYNAMIC
    elf_type: int = 0  # ELF: e_type, 2 EXEC, 3 DYN
    error: str = ""


def read_program(data):
    """The header of an ELF or PE program, as Program; error says what is wrong."""
    if data[:4] == b"\x7fELF":
        return _read_elf(data)
    if data[:2] == b"MZ":
        return _read_pe(data)
    return Program("unknown", error="neither ELF nor PE")


def _read_elf(data):
    if len(data) < 52:
        return Program("ELF", error="an ELF header cut short")
    klass, order = data[4], data[5]
    if klass not in (1, 2) or order not in (1, 2):
        return Program("ELF", error="an ELF header of class %d, data %d" % (klass, order))
    end = "<" if order == 1 else ">"
    bits = 32 if klass == 1 else 64
    try:
        if bits == 64:
            e_type, machine, _, _, phoff, _, flags, _, phentsize, phnum = struct.unpack_from(
                end + "HHIQQQIHHH", data, 16)
        else:
            e_type, machine, _, _, phoff, _, flags, _, phentsize, phnum = struct.unpack_from(
                end + "HHIIIIIHHH", data, 16)
    except struct.error:
        return Program("ELF", error="an ELF header cut short")
    # The identity stands even where the rest cannot be read: a header of
    # another byte order or class than the program's layout still names it.
    program = Program("ELF", (bits, "LSB" if order == 1 else "MSB", machine, flags), elf_type=e_type)
    try:
        segments = []
        for at in range(phnum):
            base = phoff + at * phentsize
            if bits == 64:
                p_type, _, p_offset, _, _, p_filesz = struct.unpack_from(end + "IIQQQQ", data, base)
            else:
                p_type, p_offset, _, _, p_filesz = struct.unpack_from(end + "IIIII", data, base)
            segments.append((p_type, p_offset, p_filesz))
    except struct.error:
        program.error = "a program header table cut short"
        return program
    needed = []
    for p_type, offset, size in segments:
        if p_type == 3:  # PT_INTERP
            program.interpreter = True
        if p_type == 2:  # PT_DYNAMIC: its DT_NEEDED entries
            program.dynamic = True
            entry = 16 if bits == 64 else 8
            form = end + ("qQ" if bits == 64 else "iI")
            for at in range(offset, min(offset + size, len(data)) - entry + 1, entry):
                tag, value = struct.unpack_from(form, data, at)
                if tag == 0:
                    break
                if tag == 1:  # DT_NEEDED
                    needed.append(value)
    program.needed = tuple(needed)
    return program


def _read_pe(data):
    try:
        (lfanew,) = struct.unpack_from("<I", data, 0x3C)
        if data[lfanew:lfanew + 4] != b"PE\0\0":
            return Program("PE", error="no PE signature")
        (machine,) = struct.unpack_from("<H", data, lfanew + 4)
        optional = lfanew + 24
        (magic,) = struct.unpack_from("<H", data, optional)
        if magic not in (0x10B, 0x20B):
            return Program("PE", error="an optional header of magic 0x%x" % magic)
        (subsystem,) = struct.unpack_from("<H", data, optional + 68)
    except struct.error:
        return Program("PE", error="a PE header cut short")
    return Program("PE", (machine, subsystem))


def parse_identity(text):
    """release.list's IDENTITY: ("ELF", class, data, machine, flags, mask) or ("PE", machine, subsystem)."""
    words = text.split()
    if words[:1] == ["ELF"] and len(words) == 5 and "/" in words[4]:
        flags, mask = words[4].split("/")
        return ("ELF", int(words[1]), words[2], int(words[3]), int(flags, 16), int(mask, 16))
    if words[:1] == ["PE"] and len(words) == 3:
        return ("PE", int(words[1], 16), int(words[2]))
    raise ValueError("not an identity: %r" % text)


def identity_faults(program, identity, link):
    """What about the program's header differs from IDENTITY and LINK (release.list's)."""
    faults = []
    if program.error and not program.identity:
        return ["program-format: %s" % program.error]
    if identity[0] != program.format:
        return ["program-identity: a %s program, not %s" % (program.format, identity[0])]
    if identity[0] == "ELF":
        bits, order, machine, flags = program.identity
        _, want_bits, want_order, want_machine, want_flags, mask = identity
        if (bits, order, machine) != (want_bits, want_order, want_machine):
            faults.append("program-identity: ELF %d %s machine %d, not ELF %d %s machine %d"
                          % (bits, order, machine, want_bits, want_order, want_machine))
        if flags & mask != want_flags:
            faults.append("program-identity: ELF flags 0x%x, and 0x%x under mask 0x%x is not 0x%x"
                          % (flags, flags & mask, mask, want_flags))
        if program.error:
            return faults + ["program-format: %s" % program.error]
        if program.interpreter:
            faults.append("program-static: it asks for an interpreter (PT_INTERP): not static")
        if program.needed:
            faults.append("program-static: it needs %d shared libraries (DT_NEEDED): not static"
                          % len(program.needed))
        if link == "static-pie" and (program.elf_type != 3 or not program.dynamic):
            faults.append("program-static: not -static-pie (e_type %d, %s PT_DYNAMIC)"
                          % (program.elf_type, "a" if program.dynamic else "no"))
        if link == "static" and program.elf_type != 2:
            faults.append("program-static: not -static (e_type %d)" % program.elf_type)
    else:
        if program.identity != identity[1:]:
            faults.append("program-identity: PE machine 0x%x subsystem %d, not machine 0x%x subsystem %d"
                          % (program.identity + identity[1:]))
    return faults


# --- package/release.list

@dataclasses.dataclass
class ReleaseFile:
    name: str
    preset: str
    arch: str
    identity: tuple = ()
    compiler: str = ""
    link: str = ""


def read_release_list(path=None, version=None):
    """The files of a release, in the list's order, each with its preset's processor line."""
    path = path or os.path.join(TOP, "package", "release.list")
    version = version or project_version()
    files, cpus = [], {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("|")
            if fields[0] == "cpu" and len(fields) == 5:
                cpus[fields[1]] = (parse_identity(fields[2]), fields[3], fields[4])
            elif len(fields) in (3, 5):  # name|preset|arch; the older form had two more
                files.append(ReleaseFile(fields[0].replace("VERSION", version), fields[1], fields[2]))
            else:
                raise ValueError("%s: not a line of the list: %r" % (path, line))
    for entry in files:
        if entry.preset not in cpus:
            raise ValueError("%s: no cpu line for preset %s" % (path, entry.preset))
        entry.identity, entry.compiler, entry.link = cpus[entry.preset]
    return files


def project_version():
    with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as cmake:
        match = re.search(r"^project\(menu VERSION ([0-9.]+)", cmake.read(), re.M)
    return match.group(1)


# --- One reader of every kind of package

@dataclasses.dataclass
class Member:
    name: str  # as stored
    type: str  # file, dir, symlink, hardlink, char, block, fifo, other
    mode: int  # permission bits, with setuid, setgid and sticky
    uid: object = None  # None where the format stores none (zip)
    gid: object = None
    owner: str = ""  # user and group names, "user/group"; "" where none
    time: int = 0
    size: int = 0
    sha256: str = ""
    link: str = ""
    data: bytes = dataclasses.field(default=b"", repr=False)


_TAR_TYPES = {tarfile.REGTYPE: "file", tarfile.AREGTYPE: "file", tarfile.DIRTYPE: "dir",
              tarfile.SYMTYPE: "symlink", tarfile.LNKTYPE: "hardlink", tarfile.CHRTYPE: "char",
              tarfile.BLKTYPE: "block", tarfile.FIFOTYPE: "fifo", tarfile.CONTTYPE: "file"}


def _type_of_mode(mode):
    for test, name in ((stat.S_ISREG, "file"), (stat.S_ISDIR, "dir"), (stat.S_ISLNK, "symlink"),
                       (stat.S_ISCHR, "char"), (stat.S_ISBLK, "block"), (stat.S_ISFIFO, "fifo")):
        if test(mode):
            return name
    return "other"


def tar_members(archive):
    """The members of an open tarfile."""
    members = []
    for info in archive.getmembers():
        data = b""
        if info.isreg():
            data = archive.extractfile(info).read()
        members.append(Member(info.name, _TAR_TYPES.get(info.type, "other"), info.mode & 0o7777,
                              info.uid, info.gid, "%s/%s" % (info.uname, info.gname), int(info.mtime),
                              info.size, hashlib.sha256(data).hexdigest() if info.isreg() else "",
                              info.linkname, data))
    return members


def gzip_time(data):
    """The time in a gzip header (0 for none); None if it is no gzip."""
    if data[:2] != b"\x1f\x8b" or len(data) < 10:
        return None
    return struct.unpack_from("<I", data, 4)[0]


@dataclasses.dataclass
class Package:
    path: str
    kind: str  # tar.gz, deb, rpm, zip
    members: list = dataclasses.field(default_factory=list)
    fields: dict = dataclasses.field(default_factory=dict)  # .deb control or .rpm header fields
    times: list = dataclasses.field(default_factory=list)  # (where, time) of every other time it carries
    control: list = dataclasses.field(default_factory=list)  # .deb: control members; .rpm: scriptlets
    extras: list = dataclasses.field(default_factory=list)  # zip: members with extra fields
    errors: list = dataclasses.field(default_factory=list)  # what made it unreadable

    def member(self, suffix):
        """The members whose name ends with /SUFFIX (or is SUFFIX)."""
        return [m for m in self.members if m.name == suffix or m.name.endswith("/" + suffix)]


def kind_of(name):
    for kind in ("tar.gz", "deb", "rpm", "zip"):
        if name.endswith("." + kind):
            return kind
    return ""


def read_package(path, scratch):
    """Reads PATH as its name's kind says; faults of reading go in .errors."""
    package = Package(path, kind_of(os.path.basename(path)))
    try:
        with open(path, "rb") as handle:
            raw = handle.read()
        reader = {"tar.gz": _read_tgz, "deb": _read_deb, "rpm": _read_rpm, "zip": _read_zip}.get(package.kind)
        if reader is None:
            package.errors.append("package-read: not a kind of package the checker knows")
        else:
            reader(package, raw, scratch)
    except Exception as error:  # every fault ends in the verdict
        package.errors.append("package-read: cannot be read as %s .%s: %s: %s"
                              % ("an" if package.kind == "rpm" else "a", package.kind, type(error).__name__, error))
    return package


def _read_tgz(package, raw, scratch):
    package.times.append(("gzip header", gzip_time(raw)))
    with tarfile.open(fileobj=io.BytesIO(raw), mode="r:gz") as archive:
        package.members = tar_members(archive)


def _read_deb(package, raw, scratch):
    from debian import arfile, debfile
    archive = arfile.ArFile(fileobj=io.BytesIO(raw))
    names = []
    for member in archive.getmembers():
        names.append(member.name)
        package.times.append(("ar member %s" % member.name, member.mtime))
        content = member.read()
        if member.name.endswith(".gz"):
            package.times.append(("gzip header of %s" % member.name, gzip_time(content)))
    if names[:1] != ["debian-binary"] or len(names) != 3 or not names[1].startswith("control.tar") \
            or not names[2].startswith("data.tar"):
        package.errors.append("deb-layout: ar members %s, not debian-binary, control.tar.*, data.tar.*"
                              % " ".join(names))
    deb = debfile.DebFile(fileobj=io.BytesIO(raw))
    package.fields = dict(deb.debcontrol())
    control = tar_members(deb.control.tgz())
    package.control = [m for m in control if m.name not in (".", "./")]
    for m in control:
        package.times.append(("control.tar %s" % m.name, m.time))
    package.members = tar_members(deb.data.tgz())


def _safe_link(path, scratch, ending):
    """PATH under a name of no glob character or dash, for rpm, which reads its argument as a glob."""
    link = os.path.join(scratch, "package" + ending)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.path.abspath(path), link)
    return link


def _read_rpm(package, raw, scratch):
    import rpm
    if raw[:4] != b"\xed\xab\xee\xdb":
        raise ValueError("no rpm lead")
    link = _safe_link(package.path, scratch, ".rpm")
    verified = subprocess.run(["rpm", "-K", "--nosignature", link], capture_output=True, text=True)
    if verified.returncode != 0:
        package.errors.append("rpm-digests: rpm -K --nosignature: %s"
                              % (verified.stdout + verified.stderr).strip().replace(link, "the .rpm"))
        return
    transactions = rpm.TransactionSet()
    transactions.setVSFlags(rpm._RPMVSF_NOSIGNATURES)
    with open(package.path, "rb") as handle:
        header = transactions.hdrFromFdno(handle.fileno())

    def tag(name):
        value = header[getattr(rpm, "RPMTAG_" + name)]
        return value.decode() if isinstance(value, bytes) else value
    for name in ("NAME", "VERSION", "RELEASE", "ARCH", "LICENSE", "BUILDTIME"):
        package.fields[name] = tag(name)
    package.fields["CHANGELOGNAME"] = list(tag("CHANGELOGNAME") or [])
    package.fields["CHANGELOGTEXT"] = list(tag("CHANGELOGTEXT") or [])
    package.fields["REQUIRENAME"] = list(tag("REQUIRENAME") or [])
    package.fields["LICENSEFILES"] = [name for name, flags in zip(tag("FILENAMES") or [], tag("FILEFLAGS") or [])
                                      if flags & rpm.RPMFILE_LICENSE]
    for name in ("PREIN", "POSTIN", "PREUN", "POSTUN", "PRETRANS", "POSTTRANS", "VERIFYSCRIPT"):
        if tag(name):
            package.control.append(name)
    for name in ("TRIGGERNAME", "FILETRIGGERNAME", "TRANSFILETRIGGERNAME"):
        if tag(name):
            package.control.append(name)
    package.times.append(("BUILDTIME", tag("BUILDTIME")))
    # The payload, as rpm2cpio gives it (from standard input: no glob), for
    # the files' bytes and times.
    payload = subprocess.run(["rpm2cpio"], input=raw, capture_output=True)
    if payload.returncode != 0:
        package.errors.append("package-read: rpm2cpio: %s" % payload.stderr.decode(errors="replace").strip())
        return
    contents = {}
    for name, mode, mtime, data in cpio_newc(payload.stdout):
        contents[name.lstrip(".")] = data
        package.times.append(("payload %s" % name, mtime))
    for at, name in enumerate(tag("FILENAMES") or []):
        mode = tag("FILEMODES")[at] & 0xFFFF
        kind = _type_of_mode(mode)
        data = contents.get(name, b"")
        users, groups = tag("FILEUSERNAME")[at], tag("FILEGROUPNAME")[at]
        package.members.append(Member(
            name, kind, mode & 0o7777, 0 if users == "root" else None, 0 if groups == "root" else None,
            "%s/%s" % (users, groups), tag("FILEMTIMES")[at], tag("FILESIZES")[at],
            hashlib.sha256(data).hexdigest() if kind == "file" else "", tag("FILELINKTOS")[at], data))
        if kind == "file" and tag("FILEDIGESTS")[at] != hashlib.sha256(data).hexdigest():
            package.errors.append("rpm-digests: %s's payload is not the SHA256 its header gives" % name)


def cpio_newc(data):
    """(name, mode, mtime, data) of each member of a cpio archive, newc form."""
    at = 0
    while at + 110 <= len(data):
        if data[at:at + 6] not in (b"070701", b"070702"):
            raise ValueError("not a cpio newc header at %d" % at)
        fields = [int(data[at + 6 + 8 * k:at + 14 + 8 * k], 16) for k in range(13)]
        mode, mtime, size, namesize = fields[1], fields[5], fields[6], fields[11]
        name = data[at + 110:at + 110 + namesize - 1].decode("utf-8", "surrogateescape")
        at = (at + 110 + namesize + 3) & ~3
        content = data[at:at + size]
        at = (at + size + 3) & ~3
        if name == "TRAILER!!!":
            return
        yield name, mode, mtime, content


def _read_zip(package, raw, scratch):
    with zipfile.ZipFile(io.BytesIO(raw)) as archive:
        bad = archive.testzip()
        if bad is not None:
            package.errors.append("package-read: the zip's member %s fails its CRC" % bad)
        for info in archive.infolist():
            mode = info.external_attr >> 16
            if info.create_system != 3 or not mode:
                mode = 0o40755 if info.is_dir() else 0o100644
                package.errors.append("zip-unix: %s has no Unix mode (made on system %d)"
                                      % (info.filename, info.create_system))
            data = b"" if info.is_dir() else archive.read(info)
            kind = "dir" if info.is_dir() and stat.S_ISDIR(mode) else _type_of_mode(mode)
            stamp = _dos_seconds(info.date_time)
            package.members.append(Member(info.filename, kind, mode & 0o7777, None, None, "", stamp,
                                          info.file_size, hashlib.sha256(data).hexdigest() if kind == "file"
                                          else "", data.decode(errors="replace") if kind == "symlink" else "",
                                          data))
            if info.extra:
                package.extras.append(info.filename)


def _dos_seconds(date_time):
    """A zip's DOS time, read as UTC (packing writes it in UTC), in seconds."""
    import calendar
    return calendar.timegm(tuple(date_time) + (0, 0, 0))


# --- What the install rules put in each kind of package

def components(kind, arch):
    """The install components of a .deb or .rpm, as cmake/package_components.cmake says."""
    generator = {"deb": "DEB", "rpm": "RPM"}[kind]
    script = os.path.join(TOP, "cmake", "package_components.cmake")
    out = subprocess.run(["cmake", "-D", "CPACK_GENERATOR=" + generator,
                          "-D", "CPACK_DEBIAN_PACKAGE_ARCHITECTURE=" + arch, "-P", script],
                         capture_output=True, text=True, check=True)
    return re.findall(r"^-- component (\S+)$", out.stdout + out.stderr, re.M)


def installed(build, scratch, component=None, prefix=None):
    """(path, type) of each entry cmake --install of BUILD puts under the prefix."""
    root = tempfile.mkdtemp(dir=scratch)
    command = ["cmake", "--install", build, "--prefix", root]
    if component:
        command += ["--component", component]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("cmake --install %s: %s" % (build, done.stderr.strip()))
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            full = os.path.join(folder, name)
            entries[os.path.relpath(full, root)] = _type_of_mode(os.lstat(full).st_mode)
    return entries


def expected_members(kind, name, build, scratch, arch="-"):
    """{name: type} the package NAME of KIND must hold, from BUILD's install rules."""
    if kind in ("tar.gz", "zip"):
        top = name[:-len("." + kind)]
        entries = installed(build, scratch)
        expected = {}
        for path, what in entries.items():
            if kind == "zip" and what == "file" and "." not in os.path.basename(path):
                path += ".txt"  # as package_modes.cmake names a text for Windows
            expected[top + "/" + path] = what
        return expected
    entries = {}
    for component in components(kind, arch):
        for path, what in installed(build, scratch, component).items():
            entries["usr/" + path] = what
    if kind == "deb":
        expected = {"": "dir", "usr": "dir"}
        for path, what in entries.items():
            expected[path] = what
        return expected
    # An .rpm owns its own folders alone, as .ci/linux-packages checks.
    package = "role-menu"
    return {"/" + path: what for path, what in entries.items()
            if what != "dir" or package in path.split("/")}


def normal(kind, name):
    """A member's name as expected_members writes it."""
    if kind == "deb":
        name = name[2:] if name.startswith("./") else ("" if name == "." else name)
    return name.rstrip("/") if name not in ("/",) else name


# --- The rulebook of one package

PROGRAM_NAMES = ("bin/menu", "menu.exe")
# The fields of the .deb's control file: CPack's, and Built-Using
# (cmake/package_built_using.cmake). Any other (Essential, Conflicts,
# Provides...) asks something of the system the package should not.
DEB_FIELDS = ("Package", "Version", "Architecture", "Maintainer", "Installed-Size", "Section", "Priority",
              "Description", "Built-Using")
LICENCES = {  # the licence and notice files every package of a kind holds
    "tar.gz": ("share/doc/role-menu/LICENSE", "share/doc/role-menu/NOTICE",
               "share/doc/role-menu/glibc-copyright", "share/doc/role-menu/LGPL-2.1"),
    "deb": ("usr/share/doc/role-menu/copyright", "usr/share/doc/role-menu/NOTICE",
            "usr/share/doc/role-menu/glibc-copyright"),
    "rpm": ("usr/share/doc/role-menu/copyright", "usr/share/doc/role-menu/NOTICE",
            "usr/share/doc/role-menu/glibc-copyright", "usr/share/doc/role-menu/LGPL-2.1"),
    "zip": ("LICENSE.txt", "NOTICE.txt", "mingw-w64-copyright.txt"),
}


def program_of(package):
    """The one program member of the package, or None."""
    found = [m for m in package.members if m.type == "file" and
             any(m.name == p or m.name.endswith("/" + p) for p in PROGRAM_NAMES)]
    return found[0] if len(found) == 1 else None


def notice_of(package):
    found = [m for m in package.members if m.type == "file" and
             (m.name.endswith("/NOTICE") or m.name.endswith("/NOTICE.txt"))]
    return found[0].data.decode("utf-8", "replace") if len(found) == 1 else None


def _text(member):
    return member.data.decode("utf-8", "replace") if member is not None else ""


def _cmake_lists():
    with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return cmake.read()


def rpm_licence():
    """The .rpm's License, as CMakeLists.txt sets it."""
    return re.search(r'^ *set\(CPACK_RPM_PACKAGE_LICENSE "([^"]*)"\)$', _cmake_lists(), re.M).group(1)


def rpm_licence_files():
    """The names CMakeLists.txt marks %license in the .rpm."""
    match = re.search(r"foreach\(file ([^)]*)\)\s*list\(APPEND CPACK_RPM_USER_FILELIST \"%license ", _cmake_lists())
    return sorted(match.group(1).split())


def rpm_changelog():
    """package/changelog.in's entries, in rpm's form, as packing converts them."""
    with open(os.path.join(TOP, "package", "changelog.in"), encoding="utf-8") as text:
        lines = text.read().split("\n")
    return [("- " + l[4:]) if l.startswith("  * ") else ("  " + l[4:]) for l in lines
            if l.startswith("  * ") or l.startswith("    ")]


# What doc_links.sh said of each tree of READMEs it was given: the packages
# of one kind lay their documents out alike, so it runs once a layout.
_links_found = {}


def links_faults(members, kind, scratch):
    """What the READMEs link to that is not beside them, as tests/doc_links.sh finds it."""
    readmes = [m for m in members if m.type == "file" and os.path.basename(m.name) in ("README.md", "README.zh-CN.md")]
    if len(readmes) != 2:
        return ["readme-links: %d READMEs, not README.md and README.zh-CN.md" % len(readmes)]
    folder = os.path.dirname(readmes[0].name)
    tree = []  # what doc_links.sh is given: the folder's files, the READMEs' bytes, and its folders
    for m in members:
        if m.type == "file" and m.name.startswith(folder + "/") and ".." not in m.name.split("/"):
            relative = m.name[len(folder) + 1:]
            tree.append(("file", relative, m.data if os.path.basename(relative) in ("README.md", "README.zh-CN.md") else b""))
        elif m.type == "dir" and m.name.rstrip("/").startswith(folder + "/") and ".." not in m.name.split("/"):
            tree.append(("dir", m.name.rstrip("/")[len(folder) + 1:], b""))
    key = tuple(sorted(tree))
    if key not in _links_found:
        root = tempfile.mkdtemp(dir=scratch)
        for kind_of, relative, data in tree:
            path = os.path.join(root, relative)
            if kind_of == "dir":
                os.makedirs(path, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(data)
        done = subprocess.run(["sh", os.path.join(TOP, "tests", "doc_links.sh"), os.path.join(root, "README.md"),
                               os.path.join(root, "README.zh-CN.md")], capture_output=True, text=True)
        _links_found[key] = [] if done.returncode == 0 else [
            "readme-links: %s" % line.replace(root + "/", "") for line in
            (done.stdout + done.stderr).strip().split("\n") if line.strip()][:5]
    return _links_found[key]


def windows_text_faults(members):
    """A zip's texts as Windows' Notepad reads them: CRLF, a BOM before UTF-8 that is not ASCII,
    an extension on every name, as cmake/package_modes.cmake writes them."""
    faults = []
    for m in members:
        name = os.path.basename(m.name.rstrip("/"))
        if m.type != "file" or name.endswith(".exe") or name.endswith(".png"):
            continue
        if "." not in name:
            faults.append("windows-texts: %s has no extension" % m.name)
        lines = m.data.split(b"\n")
        if lines[-1] != b"" or any(not line.endswith(b"\r") for line in lines[:-1]):
            faults.append("windows-texts: %s does not end its lines CRLF" % m.name)
        if re.search(rb"[^\t\r\n -~]", m.data) and not m.data.startswith(b"\xef\xbb\xbf"):
            faults.append("windows-texts: %s is not ASCII and has no BOM" % m.name)
    return faults


def content_faults(package, picture, scratch):
    """What package-contents checked of the notices, the READMEs and the fields that name licences."""
    kind, faults = package.kind, []
    files = {normal(kind, m.name): m for m in package.members if m.type == "file"}

    def find(suffix):
        return next((m for n, m in files.items() if n == suffix or n.endswith("/" + suffix)), None)
    faults += links_faults(package.members, kind, scratch)
    png = find("docs/menu.png")
    if png is None or (picture is not None and png.data != picture):
        faults.append("picture: no docs/menu.png beside the READMEs, as the source has it, byte for byte")
    if kind == "zip":
        notice = _text(find("NOTICE.txt"))
        for words, what in (("mingw-w64 runtime", "naming the mingw-w64 runtime"),
                            ("in LICENSE.txt", "naming LICENSE.txt, as the zip has it"),
                            ("mingw-w64-copyright.txt beside", "naming mingw-w64-copyright.txt, as the zip has it")):
            if words not in notice:
                faults.append("notice-text: NOTICE.txt is not %s" % what)
        if "ZPL-2.1" not in _text(find("mingw-w64-copyright.txt")):
            faults.append("notice-text: mingw-w64-copyright.txt lacks the ZPL-2.1")
        return faults + windows_text_faults(package.members)
    notice = _text(find("NOTICE"))
    if "GNU Lesser General Public License" not in notice:
        faults.append("notice-text: the NOTICE does not name the GNU C library's LGPL")
    if "GNU C Library" not in _text(find("glibc-copyright")):
        faults.append("notice-text: glibc-copyright is not the GNU C library's copyright file")
    match = GLIBC_NOTICE.search(notice)
    version = match.group(1) if match else ""
    if not re.fullmatch(r"[0-9][0-9A-Za-z.+~:-]*", version) or \
            ("glibc %s builds it" % version) not in " ".join(notice.split()):
        faults.append("notice-text: the NOTICE does not name the library's source by its version ('glibc_%s.dsc')"
                      % version)
    if kind == "deb":
        copyright = _text(find("copyright"))
        if not re.search(r"^Files: usr/bin/menu$", copyright, re.M):
            faults.append("deb-copyright: no stanza for usr/bin/menu in the copyright file")
        if "/usr/share/common-licenses/LGPL-2.1'" not in copyright:
            faults.append("deb-copyright: the copyright file does not refer to /usr/share/common-licenses/LGPL-2.1")
        log = find("changelog.gz")
        first = gzip.decompress(log.data).decode("utf-8", "replace").split("\n")[0] if log else ""
        if not first.startswith("role-menu (%s) " % package.fields.get("Version")):
            faults.append("deb-changelog: its changelog's first entry is not of its version: %r" % first)
    else:
        lgpl = _text(find("LGPL-2.1"))
        if "GNU LESSER GENERAL PUBLIC LICENSE" not in lgpl or "Version 2.1, February 1999" not in lgpl:
            faults.append("licence-text: LGPL-2.1 is not the LGPL's text, version 2.1 (February 1999)")
    if kind == "rpm":
        if package.fields.get("LICENSE") != rpm_licence():
            faults.append("rpm-licence: License %r, not %r" % (package.fields.get("LICENSE"), rpm_licence()))
        marked = sorted(os.path.basename(n) for n in package.fields.get("LICENSEFILES", []))
        if marked != rpm_licence_files():
            faults.append("rpm-licence: %%license on %s, not on %s" % (" ".join(marked), " ".join(rpm_licence_files())))
        names = package.fields.get("CHANGELOGNAME", [])
        texts = package.fields.get("CHANGELOGTEXT", [])
        release = "%s-%s" % (package.fields.get("VERSION"), package.fields.get("RELEASE"))
        if not names or not re.fullmatch(r".+ <[^<>]+> - " + re.escape(release), names[0]) or \
                [l for t in texts for l in t.split("\n") if l] != rpm_changelog():
            faults.append("rpm-changelog: its %%changelog is not package/changelog.in's, of %s" % release)
    return faults


def check_package(package, expected=None, epoch=None, entry=None, picture=None, scratch=None):
    """Each fault of PACKAGE, a line each: EXPECTED the members ({name: type}) of its install
    rules, EPOCH the time of every member, ENTRY its line of release.list, PICTURE the
    READMEs' picture as the source has it (this tree's if None)."""
    faults = list(package.errors)
    if any(f.startswith("package-read") or f.startswith("rpm-digests: rpm -K") for f in faults):
        return faults
    kind = package.kind
    seen = {}
    for m in package.members:
        name = normal(kind, m.name)
        if name in seen:
            faults.append("member-twice: %s is in it more than once" % m.name)
        seen[name] = m
        parts = name.split("/")
        if name.startswith("/") and kind != "rpm" or ".." in parts or \
                re.search(r"[\x00-\x1f\x7f]", m.name) or (kind == "rpm" and not name.startswith("/usr/")):
            faults.append("member-outside: %r would be unpacked outside the package" % m.name)
        if m.type not in ("file", "dir"):
            faults.append("member-type: %s is a %s, not a regular file or a folder" % (m.name, m.type))
            continue
        if m.mode & (stat.S_ISUID | stat.S_ISGID | stat.S_ISVTX):
            faults.append("member-mode: %s is %04o: setuid, setgid or sticky" % (m.name, m.mode))
        elif m.mode & stat.S_IWOTH:
            faults.append("member-mode: %s is %04o: world-writable" % (m.name, m.mode))
        else:
            want = 0o755 if m.type == "dir" or any(name.endswith(p) for p in ("bin/menu", "menu.exe")) else 0o644
            if m.mode != want:
                faults.append("member-mode: %s is %04o, not %04o" % (m.name, m.mode, want))
        if kind != "zip" and (m.uid != 0 or m.gid != 0 or m.owner != "root/root"):
            faults.append("member-owner: %s is %s (%s:%s), not root/root 0:0" % (m.name, m.owner, m.uid, m.gid))
    if kind in ("tar.gz", "zip"):
        # In the C locale's order of names, as cmake/package_archives.cmake
        # writes them: the order of a folder's listing is the file system's.
        listed = [m.name.rstrip("/") + ("/" if m.type == "dir" else "") for m in package.members]
        if listed != sorted(listed, key=lambda n: n.encode("utf-8", "surrogateescape")):
            first = next(a for a, b in zip(listed, sorted(listed, key=lambda n: n.encode("utf-8", "surrogateescape")))
                         if a != b)
            faults.append("member-order: its members are not in the order of their names (first out of place: %s)"
                          % first)
    if kind == "zip" and package.extras:
        faults.append("zip-extra: %d members carry extra fields (the builder's uid and gid, Unix times): %s"
                      % (len(package.extras), " ".join(package.extras[:3])))
    if expected is not None:
        got = {normal(kind, m.name): m.type for m in package.members}
        for name in sorted(set(got) - set(expected)):
            faults.append("members-install: %s is in it, but no install rule puts it there" % (name or "."))
        for name in sorted(set(expected) - set(got)):
            faults.append("members-install: %s is not in it, though the install rules put it there" % name)
        for name in sorted(set(got) & set(expected)):
            if got[name] != expected[name] and got[name] in ("file", "dir"):
                faults.append("members-install: %s is a %s, the install rules' a %s" % (name, got[name], expected[name]))
    names = {normal(kind, m.name) for m in package.members if m.type == "file"}
    for licence in LICENCES.get(kind, ()):
        if not any(n == licence or n.endswith("/" + licence) for n in names):
            faults.append("licence-files: no %s" % licence)
    faults += _times(package, epoch)
    if kind == "deb":
        control = sorted(normal("deb", m.name) for m in package.control)
        if control != ["control", "md5sums"]:
            faults.append("deb-control: control members %s, not control and md5sums alone" % " ".join(control))
        for field in ("Depends", "Pre-Depends", "Recommends"):
            if field in package.fields:
                faults.append("depends: %s: %s, though the program is static" % (field, package.fields[field]))
        others = sorted(set(package.fields) - set(DEB_FIELDS) - {"Depends", "Pre-Depends", "Recommends"})
        if others:
            faults.append("deb-fields: %s, none of the fields packing writes (%s)" % (
                ", ".join("%s: %s" % (f, package.fields[f]) for f in others), " ".join(DEB_FIELDS)))
    if kind == "rpm":
        if package.control:
            faults.append("rpm-scripts: it has %s" % " ".join(package.control))
        others = [r for r in package.fields.get("REQUIRENAME", []) if not r.startswith("rpmlib(")]
        if others:
            faults.append("depends: Requires %s, though the program is static" % ", ".join(others))
    program = program_of(package)
    if program is None:
        faults.append("program-missing: no one program (%s) in it" % " or ".join(PROGRAM_NAMES))
    elif entry is not None:
        faults += identity_faults(read_program(program.data), entry.identity, entry.link)
    if picture is None:
        with open(os.path.join(TOP, "docs", "menu.png"), "rb") as handle:
            picture = handle.read()
    own = scratch is None
    scratch = scratch or tempfile.mkdtemp()
    try:
        faults += content_faults(package, picture, scratch)
    finally:
        if own:
            subprocess.run(["rm", "-rf", scratch])
    said = records(package, None)
    faults += record_faults(said)
    if kind == "deb" and "glibc (Built-Using)" not in said:
        faults.append("records: no Built-Using: glibc (= VERSION)")
    notice = notice_of(package)
    if notice is not None:
        commits = re.findall(r"^Commit: .*$", notice, re.M)
        if len(commits) != 1:
            faults.append("notice-commit: %d lines \"Commit:\" in its NOTICE, not one" % len(commits))
    return _capped(faults)


def _capped(faults, most=5):
    """FAULTS with no more than MOST lines of one rule, and a line saying how many more."""
    kept, counts = [], {}
    for fault in faults:
        rule = fault.split(":", 1)[0]
        counts[rule] = counts.get(rule, 0) + 1
        if counts[rule] <= most:
            kept.append(fault)
    for rule, count in counts.items():
        if count > most:
            kept.append("%s: and %d more like these" % (rule, count - most))
    return kept


def _times(package, epoch):
    if epoch is None:
        return []
    faults = []
    even = epoch - epoch % 2
    for m in package.members:
        want = even if package.kind == "zip" else epoch
        if m.time != want:
            faults.append("member-time: %s is of %s, not %s" % (m.name, _when(m.time), _when(want)))
    for where, when in package.times:
        if when is None:
            faults.append("member-time: %s is no gzip" % where)
        elif where.startswith("gzip header") and when == 0:
            continue  # gzip -n writes none
        elif when != epoch:
            faults.append("member-time: the %s is of %s, not %s" % (where, _when(when), _when(epoch)))
    return faults


def _when(seconds):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(seconds)) + " (%d)" % seconds


# --- Records: what each package says of itself

GLIBC_NOTICE = re.compile(r"glibc_([^ \n]+)\.dsc")
MINGW_NOTICE = re.compile(r"Debian's mingw-w64\s+(\S+)\s+builds it")


def records(package, sbom):
    """{record: value} that the package's NOTICE, control fields and SBOM give."""
    said = {}
    notice = notice_of(package) or ""
    match = GLIBC_NOTICE.search(notice)
    if match:
        said["glibc (NOTICE)"] = match.group(1)
    match = MINGW_NOTICE.search(notice)
    if match:
        said["mingw-w64 (NOTICE)"] = match.group(1)
    commits = re.findall(r"^Commit: ([0-9a-f]{40})\r?$", notice, re.M)
    if commits:
        said["commit (NOTICE)"] = commits[0]
    using = package.fields.get("Built-Using") if package.kind == "deb" else None
    if using is not None:
        match = re.fullmatch(r"glibc \(= ([^)]+)\)", using)
        said["glibc (Built-Using)"] = match.group(1) if match else using
    if sbom:
        for item in sbom.get("packages", []):
            for ref in item.get("externalRefs", []) or []:
                match = re.fullmatch(r"pkg:deb/debian/([^@]+)@([^?]+)\?arch=source", ref.get("referenceLocator", ""))
                if not match:
                    continue
                source, version = match.group(1), match.group(2).replace("%2B", "+").replace("%3A", ":")
                if source == "glibc":
                    said["glibc (SBOM)"] = version
                elif re.fullmatch(r"gcc-[0-9]+", source):
                    said["gcc (SBOM)"] = source + " " + version
                elif source == "mingw-w64":
                    said["mingw-w64 (SBOM)"] = version
            if item.get("name") == "menu":
                match = re.search(r"git commit ([0-9a-f]{40})\b", item.get("sourceInfo", ""))
                said["commit (SBOM)"] = match.group(1) if match else item.get("sourceInfo", "none")
    return said


def record_faults(said):
    """Where the records of one package (records()) name different versions of one library."""
    faults = []
    for record in ("glibc", "mingw-w64"):
        values = {k: v for k, v in said.items() if k.startswith(record + " ")}
        if len(set(values.values())) > 1:
            faults.append("records: names different %s: %s" % (
                record, ", ".join("%s %s" % kv for kv in sorted(values.items()))))
    return faults


# --- The release folder

def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def git(*arguments, top=TOP, binary=False):
    done = subprocess.run(["git", "-c", "safe.directory=" + top, "-C", top] + list(arguments),
                          capture_output=True)
    if done.returncode != 0:
        raise RuntimeError("git %s: %s" % (" ".join(arguments), done.stderr.decode(errors="replace").strip()))
    return done.stdout if binary else done.stdout.decode()


class Gate:
    """The gate's faults, each a line, and its verdict."""

    def __init__(self, folder, draft, builds):
        self.folder, self.draft, self.builds = folder, draft, builds
        self.faults = []
        self.notes = []
        self.picture = None  # the READMEs' picture, as menu's source tarball has it

    def wrong(self, text):
        self.faults.append(text)

    def run(self):
        try:
            self._run()
        except Exception as error:  # a fault of the checker's own still ends in the verdict
            self.wrong("checker: %s: %s" % (type(error).__name__, error))
        return self.verdict()

    def _run(self):
        folder = self.folder
        st = os.stat(folder)
        if stat.S_IMODE(st.st_mode) != 0o755:
            self.wrong("folder-mode: the folder is %04o, not 0755" % stat.S_IMODE(st.st_mode))
        version = project_version()
        self.version = version
        entries = read_release_list(version=version)
        by_name = {e.name: e for e in entries}
        present = {}
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            mode = os.lstat(path).st_mode
            if not stat.S_ISREG(mode):
                self.wrong("folder-type: %s is a %s, not a regular file" % (name, _type_of_mode(mode)))
                continue
            if stat.S_IMODE(mode) != 0o644:
                self.wrong("folder-mode: %s is %04o, not 0644" % (name, stat.S_IMODE(mode)))
            if os.path.getsize(path) == 0:
                self.wrong("folder-empty: %s is empty" % name)
            present[name] = path
        self.present = present
        may = {"SHA256SUMS", "menu-%s.tar.gz" % version}
        left_out = self._draft(by_name, may)
        self.commit = self._source(present.get("menu-%s.tar.gz" % version))
        scratch = tempfile.mkdtemp()
        try:
            self._packages(entries, present, left_out, may, scratch)
            self._sources(present, may, scratch)
        finally:
            subprocess.run(["rm", "-rf", scratch])
        for name in sorted(set(present) - may):
            self.wrong("folder-names: holds %s, which is no part of a release" % name)
        self._sums(present)
        self.made = sum(1 for e in entries if e.name in present)
        self.total = len(entries)

    def _draft(self, by_name, may):
        left_out = []
        path = os.path.join(self.folder, "DRAFT")
        if os.path.lexists(path):
            if not self.draft:
                self.wrong("draft: DRAFT: a draft, not a release (package/release-check --draft checks it as one)")
            else:
                may.add("DRAFT")
                with open(path, encoding="utf-8", errors="replace") as text:
                    for line in text:
                        match = re.match(r"^([^ :]+): not made", line)
                        if match:
                            left_out.append(match.group(1))
                            if match.group(1) not in by_name:
                                self.wrong("draft: DRAFT says %s was not made, which is no file of a release"
                                           % match.group(1))
        return left_out

    def _source(self, path):
        """The commit of menu's source tarball; checks it is that commit's git archive."""
        name = "menu-%s.tar.gz" % self.version
        if path is None:
            self.wrong("source: no %s" % name)
            return None
        try:
            with open(path, "rb") as handle:
                raw = handle.read()
            with tarfile.open(fileobj=io.BytesIO(raw), mode="r:gz") as archive:
                comment = archive.pax_headers.get("comment", "")
                members = archive.getmembers()
                picture = [m for m in members if m.name == "menu-%s/docs/menu.png" % self.version and m.isreg()]
                if picture:
                    self.picture = archive.extractfile(picture[0]).read()
        except Exception as error:
            self.wrong("source: %s cannot be read as a tar.gz: %s" % (name, error))
            return None
        commit = comment if re.fullmatch(r"[0-9a-f]{40}", comment) else None
        if commit is None:
            self.wrong("source: %s names no commit (git archive of a commit does)" % name)
            return None
        prefix = "menu-%s/" % self.version
        got = {}
        for m in members:
            if m.name.rstrip("/") + "/" == prefix:
                continue
            if not m.name.startswith(prefix):
                self.wrong("source: %s holds %s, outside %s" % (name, m.name, prefix))
                continue
            got[m.name[len(prefix):].rstrip("/")] = m
        try:
            tree = git("ls-tree", "-r", "-z", "--full-tree", commit)
        except RuntimeError as error:
            self.notes.append("menu's source: commit %s is not in this repository (%s): its members "
                              "are not compared with git ls-tree" % (commit, error))
            return commit
        files = {}
        for line in tree.split("\0"):
            if line:
                meta, path_ = line.split("\t", 1)
                files[path_] = meta.split()[0]
        listed = {p for p, m in got.items() if not m.isdir()}
        for path_ in sorted(listed - set(files)):
            self.wrong("source: %s holds %s, which commit %s has not" % (name, path_, commit[:12]))
        for path_ in sorted(set(files) - listed):
            self.wrong("source: %s lacks %s, which commit %s has" % (name, path_, commit[:12]))
        archived = subprocess.run(["git", "-c", "safe.directory=" + TOP, "-C", TOP, "archive", "--format=tar.gz",
                                   "--prefix=" + prefix, commit], capture_output=True)
        if archived.returncode == 0 and archived.stdout != raw:
            self.wrong("source: %s is not the bytes git archive makes of commit %s" % (name, commit))
        return commit

    def _packages(self, entries, present, left_out, may, scratch):
        import json
        by_preset = {}
        self.glibc_versions = set()
        self.unbuilt = []
        for entry in entries:
            name = entry.name
            if name not in present:
                if name not in left_out:
                    self.wrong("package-missing: no %s" % name)
                continue
            if name in left_out:
                self.wrong("draft: DRAFT says %s was not made, but it is here" % name)
            may.add(name)
            package = read_package(present[name], scratch)
            expected = None
            build = self.builds.get(entry.preset)
            if build:
                try:
                    expected = expected_members(package.kind, name, build, scratch, entry.arch)
                except Exception as error:
                    self.wrong("members-install: %s's install rules not read from %s: %s" % (name, build, error))
            else:
                self.unbuilt.append(name)
            for fault in check_package(package, expected, self._epoch(), entry, self.picture, scratch):
                self.wrong("%s: %s" % (name, fault) if not fault.startswith(name) else fault)
            if package.errors:
                continue
            self._fields(package, entry)
            sbom_name = name + ".spdx.json"
            sbom = None
            may.add(sbom_name)
            if sbom_name not in present:
                self.wrong("sbom: no %s, the SBOM of %s" % (sbom_name, name))
            else:
                try:
                    with open(present[sbom_name], encoding="utf-8") as text:
                        sbom = json.load(text)
                except Exception as error:
                    self.wrong("sbom: %s is no JSON: %s" % (sbom_name, error))
            said = records(package, sbom)
            by_preset.setdefault(entry.preset, []).append((name, package, said))
            self._records(name, package.kind, said)
        for preset, packages in by_preset.items():
            programs = {n: program_of(p) for n, p, _ in packages}
            digests = {n: p.sha256 for n, p in programs.items() if p is not None}
            if len(set(digests.values())) > 1:
                self.wrong("program-same: the %s packages' programs differ: %s" % (
                    preset, ", ".join("%s %s" % (n, d[:12]) for n, d in sorted(digests.items()))))
            for record in ("glibc", "gcc", "mingw-w64"):
                values = {n: v for n, _, s in packages for k, v in s.items() if k.startswith(record + " ")}
                if len(set(values.values())) > 1:
                    self.wrong("records: the %s packages name different %s: %s" % (
                        preset, record, ", ".join("%s %s" % kv for kv in sorted(values.items()))))
        if self.unbuilt:
            self.notes.append("%d packages' members checked by every rule but the install rules', as no "
                              "build of their preset was named (--build PRESET=DIR): packing checked those"
                              % len(self.unbuilt))
        sboms = [x for e in entries if e.name in present and e.name + ".spdx.json" in present
                 for x in (present[e.name + ".spdx.json"], present[e.name])]
        if sboms:
            done = subprocess.run(["bash", os.path.join(TOP, "package", "sbom-check")] + sboms,
                                  capture_output=True, text=True)
            if done.returncode != 0:
                failing = re.findall(r"^-- (.*): fails$", done.stdout + done.stderr, re.M)
                for path in sorted(set(failing)) or ["package/sbom-check: " + (done.stdout + done.stderr).strip()[-200:]]:
                    self.wrong("sbom: %s fails package/sbom-check" % os.path.basename(path))

    def _epoch(self):
        if getattr(self, "epoch_value", None) is None and self.commit:
            try:
                self.epoch_value = int(git("log", "-1", "--format=%ct", self.commit).strip())
            except RuntimeError:
                self.epoch_value = None
        return getattr(self, "epoch_value", None)

    def _fields(self, package, entry):
        name, version = entry.name, self.version
        if package.kind == "deb":
            got = (package.fields.get("Package"), package.fields.get("Version"), package.fields.get("Architecture"))
            if got != ("role-menu", version, entry.arch):
                self.wrong("fields: %s is Package %s, Version %s, Architecture %s, not role-menu, %s, %s"
                           % ((name,) + got + (version, entry.arch)))
        elif package.kind == "rpm":
            got = (package.fields.get("NAME"), package.fields.get("VERSION"), package.fields.get("ARCH"))
            if got != ("role-menu", version, entry.arch):
                self.wrong("fields: %s is %s %s %s, not role-menu %s %s" % ((name,) + got + (version, entry.arch)))
        else:
            top = name[:-len("." + package.kind)]
            for m in package.members:
                if not m.name.startswith(top + "/"):
                    self.wrong("member-outside: %s holds %s, outside %s/" % (name, m.name, top))

    def _records(self, name, kind, said):
        if "commit (NOTICE)" not in said:
            self.wrong("records: %s's NOTICE names no commit (Commit: and its 40 hex digits)" % name)
        for key, value in said.items():
            if key.startswith("commit") and self.commit and value != self.commit:
                self.wrong("records: %s: the %s is %s, menu-%s.tar.gz's %s" % (name, key, value, self.version, self.commit))
        if any(k.endswith("(SBOM)") for k in said):
            for fault in record_faults(said):
                if "(SBOM)" in fault:  # the package's own records are check_package's
                    self.wrong("%s: %s" % (name, fault))
        if kind != "zip":
            if "glibc (NOTICE)" not in said:
                self.wrong("records: %s's NOTICE names no glibc_VERSION.dsc" % name)
            self.glibc_versions.update(v for k, v in said.items() if k.startswith("glibc "))

    def _sources(self, present, may, scratch):
        missing = present.get("SOURCES-MISSING")
        missing_text = ""
        if missing:
            if self.draft:
                may.add("SOURCES-MISSING")
                with open(missing, encoding="utf-8", errors="replace") as text:
                    missing_text = text.read()
            else:
                self.wrong("sources: SOURCES-MISSING: a C library's source is missing, so this is not a release")
        for glibc in sorted(self.glibc_versions):
            plain = glibc.split(":", 1)[-1]
            dsc, binary = "glibc_%s.dsc" % plain, "glibc-source_%s_all.deb" % plain
            found = [w for w, there in (("a line of SOURCES-MISSING", ("glibc %s: " % glibc) in missing_text),
                                        (dsc, dsc in present), (binary, binary in present)) if there]
            may.update((dsc, binary))
            if not found:
                self.wrong("sources: no source of glibc %s: no %s, no %s%s"
                           % (glibc, dsc, binary, ", no line of SOURCES-MISSING" if self.draft else ""))
            elif len(found) > 1:
                self.wrong("sources: glibc %s's source, more than one way: %s" % (glibc, ", ".join(found)))
            if binary in present:
                self._glibc_source(present[binary], binary, glibc, scratch)
            if dsc in present:
                self._dsc(present, dsc, glibc, may)
        for line in missing_text.split("\n"):
            if line.startswith("glibc ") and not any(line.startswith("glibc %s: " % v) for v in self.glibc_versions):
                self.wrong("sources: SOURCES-MISSING names a library no package names: %s" % line)

    def _dsc(self, present, dsc, glibc, may):
        from debian import deb822
        try:
            with open(present[dsc], encoding="utf-8") as text:
                source = deb822.Dsc(text)
        except Exception as error:
            self.wrong("dsc: %s cannot be read: %s" % (dsc, error))
            return
        if source.get("Source") != "glibc" or source.get("Version") != glibc:
            self.wrong("dsc: %s is of Source %s, Version %s, not glibc %s"
                       % (dsc, source.get("Source"), source.get("Version"), glibc))
        files = source.get("Checksums-Sha256") or []
        if not files:
            self.wrong("dsc: %s names no file with its SHA256" % dsc)
        upstream = "glibc_%s.orig.tar." % glibc.split(":", 1)[-1].rsplit("-", 1)[0]
        if not any(f["name"].startswith(upstream) for f in files):
            self.wrong("dsc: %s names no upstream tarball %s*" % (dsc, upstream))
        for part in files:
            name = part["name"]
            if "/" in name or name in (".", "..") or re.search(r"[\x00-\x1f]", name) or \
                    not name.startswith("glibc_"):
                self.wrong("dsc: %s names %r, not a plain name of glibc's" % (dsc, name))
                continue
            may.add(name)
            if name not in present:
                self.wrong("dsc: no %s, which %s names" % (name, dsc))
            elif os.path.getsize(present[name]) != int(part["size"]) or sha256_of(present[name]) != part["sha256"]:
                self.wrong("dsc: %s is not the one %s names (its size or SHA256 differs)" % (name, dsc))

    def _glibc_source(self, path, name, glibc, scratch):
        from debian import debfile
        try:
            deb = debfile.DebFile(path)
            fields = deb.debcontrol()
            got = (fields.get("Package"), fields.get("Version"))
            upstream = glibc.split(":", 1)[-1].rsplit("-", 1)[0]
            tarball = "./usr/src/glibc/glibc-%s.tar.xz" % upstream
            names = deb.data.tgz().getnames()
        except Exception as error:
            self.wrong("glibc-source: %s cannot be read as a .deb: %s" % (name, error))
            return
        if got != ("glibc-source", glibc):
            self.wrong("glibc-source: %s is Package %s, Version %s, not glibc-source %s" % ((name,) + got + (glibc,)))
        if tarball not in names:
            self.wrong("glibc-source: %s holds no %s, the source of glibc %s" % (name, tarball[1:], upstream))
        else:
            import lzma
            try:
                with deb.data.tgz().extractfile(tarball) as packed, lzma.open(packed) as unpacked, \
                        tarfile.open(fileobj=unpacked, mode="r|") as archive:
                    tops = set()
                    for m in archive:
                        tops.add(m.name.split("/")[0])
                        if len(tops) > 1 or "glibc-%s" % upstream not in tops:
                            break
                if tops != {"glibc-%s" % upstream}:
                    self.wrong("glibc-source: %s's %s is not glibc %s's source (its folders: %s)"
                               % (name, tarball[1:], upstream, " ".join(sorted(tops))[:80]))
            except Exception as error:
                self.wrong("glibc-source: %s's %s is no tar.xz: %s" % (name, tarball[1:], error))
        known = subprocess.run(["apt-cache", "show", "glibc-source=%s" % glibc], capture_output=True, text=True)
        sums = re.findall(r"^SHA256: ([0-9a-f]{64})$", known.stdout, re.M)
        if known.returncode == 0 and sums:
            if sha256_of(path) not in sums:
                self.wrong("glibc-source: %s is not the SHA256 apt's index gives glibc-source %s" % (name, glibc))
        else:
            self.notes.append("%s: apt knows no glibc-source %s here: checked by its content alone" % (name, glibc))

    def _sums(self, present):
        path = present.get("SHA256SUMS")
        if path is None:
            self.wrong("sums: no SHA256SUMS, as a regular file")
            return
        with open(path, "rb") as handle:
            lines = handle.read().decode("utf-8", "replace").split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        listed = []
        for line in lines:
            match = re.fullmatch(r"([0-9a-f]{64})  ([^/]+)", line)
            if not match:
                self.wrong("sums: a line of SHA256SUMS not \"SUM  NAME\": %s" % line)
                continue
            listed.append((match.group(2), match.group(1)))
        names = [n for n, _ in listed]
        for name in sorted({n for n in names if names.count(n) > 1}):
            self.wrong("sums: SHA256SUMS lists %s more than once" % name)
        if names != sorted(names, key=lambda n: n.encode()):
            self.wrong("sums: SHA256SUMS is not sorted by name, as the C locale sorts")
        others = set(present) - {"SHA256SUMS"}
        for name in sorted(others - set(names)):
            self.wrong("sums: SHA256SUMS lacks %s" % name)
        for name in sorted(set(names) - others):
            self.wrong("sums: SHA256SUMS lists %s, which the folder lacks" % name)
        for name, digest in listed:
            if name in present and sha256_of(present[name]) != digest:
                self.wrong("sums: %s: FAILED, not the SHA256 that SHA256SUMS gives" % name)

    def verdict(self):
        lines = ["   %s" % f for f in self.faults]
        lines += ["   (%s)" % n for n in self.notes]
        count = len(getattr(self, "present", {}))
        commit = getattr(self, "commit", None)
        if self.faults:
            lines.append("-- %s is not a release%s, as the lines above say"
                         % (self.folder, ", nor a draft of one" if self.draft else ""))
            return 1, lines
        is_draft = "DRAFT" in self.present or "SOURCES-MISSING" in self.present or self.made < self.total
        if self.draft and is_draft:
            lines.append("-- %s: a DRAFT, NOT TO BE PUBLISHED: its %d files each what it says, of commit %s, "
                         "each in SHA256SUMS;" % (self.folder, count, commit))
            lines.append("   it lacks %d of the %d packages%s" % (
                self.total - self.made, self.total,
                ", and the sources SOURCES-MISSING names" if "SOURCES-MISSING" in self.present else ""))
        else:
            lines.append("-- %s: the %d files of a release of commit %s, each what it says, each in SHA256SUMS"
                         % (self.folder, count, commit))
        return 0, lines


def main(argv):
    parser = argparse.ArgumentParser(prog="package_check.py")
    sub = parser.add_subparsers(dest="what", required=True)
    one = sub.add_parser("package", help="the package rules alone, as packing runs them")
    one.add_argument("--build", help="the build whose install rules give the members")
    one.add_argument("--epoch", type=int, help="the time of every member (SOURCE_DATE_EPOCH)")
    one.add_argument("files", nargs="+")
    gate = sub.add_parser("release", help="the gate, on a release folder")
    gate.add_argument("--draft", action="store_true")
    gate.add_argument("--build", action="append", default=[], metavar="PRESET=DIR")
    gate.add_argument("folder")
    options = parser.parse_args(argv)
    if options.what == "package":
        failed = 0
        entries = {e.name: e for e in read_release_list()}
        scratch = tempfile.mkdtemp()
        try:
            for path in options.files:
                name = os.path.basename(path)
                try:
                    package = read_package(path, scratch)
                    expected = expected_members(package.kind, name, options.build, scratch,
                                                entries[name].arch if name in entries else "-") \
                        if options.build and package.kind else None
                    faults = check_package(package, expected, options.epoch, entries.get(name))
                except Exception as error:
                    faults = ["checker: %s: %s" % (type(error).__name__, error)]
                print("-- %s: %s" % (name, "breaks %d rules" % len(faults) if faults else
                                     "every rule kept%s" % ("" if name in entries else
                                                            " (not of package/release.list: its program's identity unchecked)")))
                for fault in faults:
                    print("   " + fault)
                failed |= bool(faults)
        finally:
            subprocess.run(["rm", "-rf", scratch])
        return 1 if failed else 0
    builds = {}
    for given in options.build:
        preset, _, folder = given.partition("=")
        builds[preset] = folder
    status, lines = Gate(options.folder, options.draft, builds).run()
    print("\n".join(lines))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
