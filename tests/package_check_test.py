"""Tests of package/package_check.py, the checker of the packages and the gate.

Two tables:
- HEADERS: ELF and PE headers built here, byte by byte, and what the
  checker's own parser must read from them; runs anywhere (CTest's
  package.check_headers).
- BREAKAGES: a release folder (MENU_RELEASE, as package/release-files
  makes it; a draft will do) copied and broken one way at a time, each the
  way the fault would arise (a packer's umask, a tool's order, a file
  swapped, a script added), its SHA256SUMS and its SBOM's SHA256 written
  afresh, so that only the breakage is wrong; the gate must fail each with
  that rule's own line and end in its verdict. And the variants of a sound
  folder that it must pass (a path with quotes, brackets, Chinese, a
  symlink, CDPATH set). The members are checked against the install rules
  of builds made once here from this tree (or MENU_BUILDS,
  "PRESET=DIR ...").

Run: MENU_RELEASE=build/release-files /usr/bin/python3 -m pytest -q tests/package_check_test.py
Without MENU_RELEASE the breakages report themselves skipped.
"""
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import zipfile

import pytest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "package"))
import package_check as check  # noqa: E402

VERSION = check.project_version()
TGZ = "role-menu-%s-linux-x86_64.tar.gz" % VERSION
DEB = "role-menu_%s_amd64.deb" % VERSION
RPM = "role-menu-%s-1.x86_64.rpm" % VERSION
ARM_DEB = "role-menu_%s_arm64.deb" % VERSION
ZIP = "menu-%s-win64.zip" % VERSION
ZIP32 = "menu-%s-win32.zip" % VERSION
SOURCE = "menu-%s.tar.gz" % VERSION


# --- The header parsers, on headers written here

def elf(bits=64, order="LSB", machine=62, flags=0, e_type=3, interp=False, needed=0, dynamic=True):
    """An ELF file of program headers alone: PT_INTERP, PT_DYNAMIC with NEEDED entries."""
    end = "<" if order == "LSB" else ">"
    ehsize, phentsize = (64, 56) if bits == 64 else (52, 32)
    segments = []
    if interp:
        segments.append((3, b"/lib/ld.so\0"))
    if dynamic:
        entry = "qQ" if bits == 64 else "iI"
        body = b"".join(struct.pack(end + entry, 1, 1) for _ in range(needed)) + struct.pack(end + entry, 0, 0)
        segments.append((2, body))
    phoff = ehsize
    data_at = phoff + phentsize * len(segments)
    ident = b"\x7fELF" + bytes([1 if bits == 32 else 2, 1 if order == "LSB" else 2, 1]) + b"\0" * 9
    if bits == 64:
        header = ident + struct.pack(end + "HHIQQQIHHHHHH", e_type, machine, 1, 0, phoff, 0, flags, ehsize,
                                     phentsize, len(segments), 0, 0, 0)
    else:
        header = ident + struct.pack(end + "HHIIIIIHHHHHH", e_type, machine, 1, 0, phoff, 0, flags, ehsize,
                                     phentsize, len(segments), 0, 0, 0)
    table, blobs, at = b"", b"", data_at
    for kind, body in segments:
        if bits == 64:
            table += struct.pack(end + "IIQQQQQQ", kind, 4, at, 0, 0, len(body), len(body), 8)
        else:
            table += struct.pack(end + "IIIIIIII", kind, at, 0, 0, len(body), len(body), 4, 4)
        blobs += body
        at += len(body)
    return header + table + blobs


def pe(machine=0x8664, subsystem=3, plus=True):
    stub = bytearray(0x80)
    stub[0:2] = b"MZ"
    struct.pack_into("<I", stub, 0x3C, 0x80)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", machine, 0, 0, 0, 0, 240 if plus else 224, 0x22)
    optional = bytearray(240 if plus else 224)
    struct.pack_into("<H", optional, 0, 0x20B if plus else 0x10B)
    struct.pack_into("<H", optional, 68, subsystem)
    return bytes(stub) + coff + bytes(optional)


X86_64 = check.parse_identity("ELF 64 LSB 62 0x0/0x0")
RISCV = check.parse_identity("ELF 64 LSB 243 0x4/0x6")
WIN64 = check.parse_identity("PE 0x8664 3")

# TITLE, BYTES, IDENTITY, LINK, the faults expected (exactly, in order)
HEADERS = [
    ("a static-pie x86-64 program", elf(), X86_64, "static-pie", []),
    ("a dynamic program: an interpreter, two libraries", elf(interp=True, needed=2), X86_64, "static-pie",
     ["program-static: it asks for an interpreter (PT_INTERP): not static",
      "program-static: it needs 2 shared libraries (DT_NEEDED): not static"]),
    ("a static program (ET_EXEC) where -static-pie is asked", elf(e_type=2, dynamic=False), X86_64, "static-pie",
     ["program-static: not -static-pie (e_type 2, no PT_DYNAMIC)"]),
    ("an arm64 program for x86-64", elf(machine=183), X86_64, "static-pie",
     ["program-identity: ELF 64 LSB machine 183, not ELF 64 LSB machine 62"]),
    ("a 32-bit program", elf(bits=32, machine=62), X86_64, "static-pie",
     ["program-identity: ELF 32 LSB machine 62, not ELF 64 LSB machine 62"]),
    ("a big-endian program", elf(order="MSB"), X86_64, "static-pie",
     ["program-identity: ELF 64 MSB machine 62, not ELF 64 LSB machine 62"]),
    ("a little-endian program whose header says big-endian, its program headers then unreadable",
     elf()[:5] + b"\x02" + elf()[6:], X86_64, "static-pie",
     ["program-identity: ELF 64 MSB machine 15872, not ELF 64 LSB machine 62",
      "program-format: a program header table cut short"]),
    ("a plain static mips64el program (ET_EXEC), n64", elf(machine=8, flags=0x80000007, e_type=2, dynamic=False),
     check.parse_identity("ELF 64 LSB 8 0x0/0xf020"), "static", []),
    ("a mips64el program marked n32 (EF_MIPS_ABI2)", elf(machine=8, flags=0x80000027, e_type=2, dynamic=False),
     check.parse_identity("ELF 64 LSB 8 0x0/0xf020"), "static",
     ["program-identity: ELF flags 0x80000027, and 0x20 under mask 0xf020 is not 0x0"]),
    ("a static-pie program where a plain static one is asked", elf(machine=8), check.parse_identity("ELF 64 LSB 8 0x0/0xf020"),
     "static", ["program-static: not -static (e_type 3)"]),
    ("RISC-V lp64d with compressed instructions", elf(machine=243, flags=0x5), RISCV, "static-pie", []),
    ("RISC-V soft-float (lp64)", elf(machine=243, flags=0x1), RISCV, "static-pie",
     ["program-identity: ELF flags 0x1, and 0x0 under mask 0x6 is not 0x4"]),
    ("a PE32+ console program", pe(), WIN64, "static", []),
    ("a PE32+ GUI program", pe(subsystem=2), WIN64, "static",
     ["program-identity: PE machine 0x8664 subsystem 2, not machine 0x8664 subsystem 3"]),
    ("a PE32 i386 program for win64", pe(machine=0x14C, plus=False), WIN64, "static",
     ["program-identity: PE machine 0x14c subsystem 3, not machine 0x8664 subsystem 3"]),
    ("an ELF program for Windows", elf(), WIN64, "static", ["program-identity: a ELF program, not PE"]),
    ("a text", b"#!/bin/sh\n", X86_64, "static-pie", ["program-format: neither ELF nor PE"]),
    ("an ELF header cut short", elf()[:40], X86_64, "static-pie", ["program-format: an ELF header cut short"]),
    ("a PE without its signature", b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40) + b"NE\0\0" + b"\0" * 300,
     WIN64, "static", ["program-format: no PE signature"]),
]


@pytest.mark.parametrize("title,data,identity,link,expected", HEADERS, ids=[h[0] for h in HEADERS])
def test_headers(title, data, identity, link, expected):
    assert check.identity_faults(check.read_program(data), identity, link) == expected


# Lines of release.list, and what the reader must make of them (or refuse).
LISTS = [
    ("the new form", "cpu|p|ELF 64 LSB 62 0x0/0x0|g++|static-pie\nmenu-VERSION.tar.gz|p|-\n",
     [("menu-1.tar.gz", "p", "-", ("ELF", 64, "LSB", 62, 0, 0), "static-pie")]),
    ("a file of a preset with no cpu line", "menu-VERSION.tar.gz|q|-\n", ValueError),
    ("an identity of no kind", "cpu|p|COFF 1|g++|static\n", ValueError),
]


@pytest.mark.parametrize("title,text,expected", LISTS, ids=[x[0] for x in LISTS])
def test_headers_release_list(title, text, expected, tmp_path):
    path = tmp_path / "release.list"
    path.write_text("# a comment\n" + text)
    if expected is ValueError:
        with pytest.raises(ValueError):
            check.read_release_list(str(path), "1")
        return
    got = [(e.name, e.preset, e.arch, e.identity, e.link) for e in check.read_release_list(str(path), "1")]
    assert got == expected


def test_headers_verdict_of_a_whole_folder_with_sources_missing():
    """A folder whose packages are all there, with SOURCES-MISSING, passes --draft as a DRAFT alone."""
    gate = check.Gate("/r", True, {})
    gate.present, gate.commit, gate.made, gate.total = {"SOURCES-MISSING": "x", "a": "y"}, "c" * 40, 15, 15
    status, lines = gate.verdict()
    assert status == 0
    assert lines[-2].startswith("-- /r: a DRAFT, NOT TO BE PUBLISHED: its 2 files")
    assert lines[-1] == "   it lacks 0 of the 15 packages, and the sources SOURCES-MISSING names"


# --- The breakages, on copies of a release folder

RELEASE = os.environ.get("MENU_RELEASE")
needs_release = pytest.mark.skipif(not RELEASE, reason="no MENU_RELEASE: no release folder to break")


@pytest.fixture(scope="session")
def builds(tmp_path_factory):
    """PRESET=DIR of builds whose install rules give the members: MENU_BUILDS, or made here."""
    given = os.environ.get("MENU_BUILDS")
    if given:
        return dict(item.split("=", 1) for item in given.split())
    made = {}
    for preset in ("portable", "windows"):
        folder = str(tmp_path_factory.mktemp("build") / preset)
        for command in (["cmake", "--preset", preset, "-B", folder], ["cmake", "--build", folder]):
            done = subprocess.run(command, cwd=TOP, capture_output=True, text=True)
            assert done.returncode == 0, done.stdout + done.stderr
        made[preset] = folder
    return made


@pytest.fixture(scope="session")
def epoch():
    with open(os.path.join(RELEASE, SOURCE), "rb") as handle:
        with tarfile.open(fileobj=handle, mode="r:gz") as archive:
            commit = archive.pax_headers["comment"]
    return int(check.git("log", "-1", "--format=%ct", commit).strip())


def draft_option(folder):
    return ["--draft"] if os.path.exists(os.path.join(folder, "DRAFT")) or \
        os.path.exists(os.path.join(folder, "SOURCES-MISSING")) else []


def gate(folder, builds, *options):
    command = ["bash", os.path.join(TOP, "package", "release-check")] + draft_option(folder) + list(options)
    for preset, build in sorted(builds.items()):
        command += ["--build", "%s=%s" % (preset, build)]
    done = subprocess.run(command + [folder], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def refresh(folder):
    """SHA256SUMS, and each SBOM's SHA256 of its package, written afresh for the files as they are now."""
    sums = os.path.join(folder, "SHA256SUMS")
    old = {}
    if os.path.isfile(sums) and not os.path.islink(sums):
        for line in open(sums, encoding="utf-8"):
            digest, name = line.rstrip("\n").split("  ", 1)
            old[name] = digest
    names = sorted((n for n in os.listdir(folder) if n != "SHA256SUMS" and
                    stat.S_ISREG(os.lstat(os.path.join(folder, n)).st_mode)), key=lambda n: n.encode())
    for name in names:
        sbom = os.path.join(folder, name + ".spdx.json")
        if name in old and os.path.isfile(sbom):
            new = check.sha256_of(os.path.join(folder, name))
            text = open(sbom, encoding="utf-8").read().replace(old[name], new)
            open(sbom, "w", encoding="utf-8").write(text)
    lines = "".join("%s  %s\n" % (check.sha256_of(os.path.join(folder, n)), n) for n in names)
    if not os.path.lexists(sums) or (os.path.isfile(sums) and not os.path.islink(sums)):
        with open(sums, "w", encoding="utf-8") as out:
            out.write(lines)
        os.chmod(sums, 0o644)


# Each breaker takes the copy's folder and the commit's time; it writes the
# broken file as the tool that would break it does.

def tar_members_of(path):
    with tarfile.open(path, "r:gz") as archive:
        return [(info, archive.extractfile(info).read() if info.isreg() else None) for info in archive.getmembers()]


def write_tgz(path, members, gzip_mtime=0):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for info, data in members:
            archive.addfile(info, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as out:
        with gzip.GzipFile(fileobj=out, mode="wb", mtime=gzip_mtime, compresslevel=9, filename="") as packed:
            packed.write(raw.getvalue())


def file_info(name, data, like, mode=0o644, kind=tarfile.REGTYPE, link=""):
    info = tarfile.TarInfo(name)
    info.size, info.mode, info.type, info.linkname = len(data or b""), mode, kind, link
    info.mtime, info.uid, info.gid, info.uname, info.gname = like.mtime, 0, 0, "root", "root"
    return info


def edit_tgz(folder, name, change, gzip_mtime=0):
    path = os.path.join(folder, name)
    members = change(tar_members_of(path))
    write_tgz(path, members, gzip_mtime)


def ar_members(path):
    with open(path, "rb") as handle:
        raw = handle.read()
    assert raw[:8] == b"!<arch>\n"
    at, members = 8, []
    while at < len(raw):
        header = raw[at:at + 60]
        size = int(header[48:58])
        members.append([header[:16].decode().strip(), int(header[16:28]), raw[at + 60:at + 60 + size]])
        at += 60 + size + size % 2
    return members


def write_ar(path, members):
    out = b"!<arch>\n"
    for name, mtime, data in members:
        out += b"%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (name.encode(), mtime, 0, 0, b"100644", len(data))
        out += data + (b"\n" if len(data) % 2 else b"")
    with open(path, "wb") as handle:
        handle.write(out)


def edit_deb(folder, name, data=None, control=None, ar_time=None, data_gzip_mtime=0):
    """The .deb with its data or control tarball rewritten by DATA or CONTROL (lists of (info, bytes))."""
    path = os.path.join(folder, name)
    members = ar_members(path)
    for member in members:
        for prefix, change, mtime in (("control.tar", control, 0), ("data.tar", data, data_gzip_mtime)):
            if member[0].startswith(prefix) and change:
                scratch = path + ".tar.gz"
                with open(scratch, "wb") as handle:
                    handle.write(member[2])
                write_tgz(scratch, change(tar_members_of(scratch)), mtime)
                member[2] = open(scratch, "rb").read()
                os.unlink(scratch)
        if ar_time is not None and member[0] == "data.tar.gz":
            member[1] = ar_time
    write_ar(path, members)


def control_field(members, field, value):
    out = []
    for info, data in members:
        if info.name == "./control":
            text = data.decode()
            text = re.sub(r"^%s: .*\n" % re.escape(field), "", text, flags=re.M)
            if value is not None:
                text = text.replace("Description:", "%s: %s\nDescription:" % (field, value), 1)
            data = text.encode()
            info.size = len(data)
        out.append((info, data))
    return out


def add_member(members, info, data):
    """MEMBERS with one more, in its place by name."""
    return sorted(members + [(info, data)], key=lambda m: m[0].name.rstrip("/").encode())


def rpm_rebuild(folder, name, epoch, tmp_path, spec_more="", files_more="", tree_change=None, licence=None,
                changelog=None):
    """The .rpm made again by rpmbuild from its own files and fields, with SPEC_MORE in its spec,
    TREE_CHANGE run on its files first, LICENCE its License and CHANGELOG its %changelog if given."""
    path = os.path.join(folder, name)
    tree = tmp_path / "rpm-tree"
    tree.mkdir()
    subprocess.run("rpm2cpio < '%s' | cpio -idm --quiet" % path, shell=True, cwd=tree, check=True)
    if tree_change:
        tree_change(str(tree))

    def query(form):
        return subprocess.run(["rpm", "-qp", "--nosignature", "--qf", form, "/dev/stdin"], stdin=open(path, "rb"),
                              capture_output=True, text=True).stdout
    licences = query("[%{FILENAMES} %{FILEFLAGS:fflags}\\n]")
    spec = ["Name: role-menu", "Version: " + VERSION, "Release: 1", "Summary: a near-copy",
            "License: " + (licence or query("%{LICENSE}")), "AutoReqProv: no", spec_more, "%description", "a near-copy",
            "%install", "cp -a '%s/.' %%{buildroot}/" % tree, "%files", "%defattr(-,root,root)",
            "%dir /usr/share/doc/role-menu", "%dir /usr/share/doc/role-menu/docs", files_more]
    for line in licences.splitlines():
        file_name, flags = line.split(" ", 1) if " " in line else (line, "")
        if os.path.isdir(str(tree) + file_name) or not os.path.lexists(str(tree) + file_name):
            continue
        spec.append(("%%license %s" if "l" in flags else "%s") % file_name)
    spec += ["%changelog", changelog if changelog is not None else
             subprocess.run(["rpm", "-qp", "--nosignature", "--changelog", "/dev/stdin"], stdin=open(path, "rb"),
                            capture_output=True, text=True).stdout]
    (tmp_path / "near.spec").write_text("\n".join(spec) + "\n")
    subprocess.run(["find", str(tree), "-exec", "touch", "-h", "-d", "@%d" % epoch, "{}", "+"], check=True)
    out = tmp_path / "rpms"
    done = subprocess.run(
        ["rpmbuild", "-bb", "--quiet", "--target", "x86_64", "--define", "_topdir %s" % (tmp_path / "top"),
         "--define", "_rpmdir %s" % out, "--define", "_rpmfilename %s" % name,
         "--define", "__spec_install_post %{nil}", "--define", "debug_package %{nil}",
         "--define", "_build_id_links none", "--define", "use_source_date_epoch_as_buildtime 1",
         "--define", "clamp_mtime_to_source_date_epoch 1", str(tmp_path / "near.spec")],
        capture_output=True, text=True, env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
    assert done.returncode == 0, done.stdout + done.stderr
    shutil.copy(out / name, path)


def edit_zip(folder, name, change):
    path = os.path.join(folder, name)
    with zipfile.ZipFile(path) as archive:
        members = [(info, archive.read(info)) for info in archive.infolist()]
    members = change(members)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in members:
            archive.writestr(info, data)


def zip_info(name, like, mode=0o100644, date_time=None):
    info = zipfile.ZipInfo(name, date_time or like.date_time)
    info.create_system, info.external_attr, info.compress_type = 3, mode << 16, zipfile.ZIP_DEFLATED
    return info


def program_bytes(folder, name):
    package = check.read_package(os.path.join(folder, name), folder + ".scratch")
    return check.program_of(package).data


def replace_program(members, data):
    out = []
    for info, content in members:
        if info.name.endswith("bin/menu"):
            info.size, content = len(data), data
        out.append((info, content))
    return out


def dynamic_program(tmp_path):
    source = tmp_path / "hello.c"
    source.write_text("int main(void) { return 0; }\n")
    subprocess.run(["cc", "-O2", "-s", str(source), "-o", str(tmp_path / "hello")], check=True)
    return (tmp_path / "hello").read_bytes()


def git_archive(commit, prefix="menu-%s/" % VERSION):
    return check.git("archive", "--format=tar", "--prefix=" + prefix, commit, binary=True)


def source_with(folder, change):
    """menu's source tarball made again, as git archive makes it, with CHANGE to its members."""
    path = os.path.join(folder, SOURCE)
    with tarfile.open(path, "r:gz") as archive:
        comment = archive.pax_headers["comment"]
        members = [(i, archive.extractfile(i).read() if i.isreg() else None) for i in archive.getmembers()]
    members = change(members)
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT, pax_headers={"comment": comment}) as out:
        for info, data in members:
            out.addfile(info, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as handle:
        with gzip.GzipFile(fileobj=handle, mode="wb", mtime=0, filename="") as packed:
            packed.write(raw.getvalue())


def dsc_edit(folder, version, change):
    path = os.path.join(folder, "glibc_%s.dsc" % version)
    text = open(path, encoding="utf-8").read()
    open(path, "w", encoding="utf-8").write(change(text))


def glibc_versions(folder):
    return sorted(n[len("glibc_"):-len(".dsc")] for n in os.listdir(folder) if n.startswith("glibc_") and n.endswith(".dsc"))


def glibc_source_deb(folder, version, tmp_path, tarball_top=None, with_tarball=True):
    """In place of glibc VERSION's .dsc and its files, a glibc-source .deb of that version, made by dpkg-deb."""
    for name in os.listdir(folder):
        if name.startswith("glibc_") and (name == "glibc_%s.dsc" % version or version in name):
            os.unlink(os.path.join(folder, name))
    upstream = version.split(":")[-1].rsplit("-", 1)[0]
    tree = tmp_path / "glibc-source"
    (tree / "DEBIAN").mkdir(parents=True)
    (tree / "usr/src/glibc/debian").mkdir(parents=True)
    (tree / "DEBIAN/control").write_text(
        "Package: glibc-source\nVersion: %s\nArchitecture: all\nMaintainer: a test <t@example.org>\n"
        "Description: a stand-in\n" % version)
    (tree / "usr/src/glibc/debian/changelog").write_text("stand-in\n")
    if with_tarball:
        content = tmp_path / "content"
        (content / (tarball_top or "glibc-%s" % upstream)).mkdir(parents=True)
        (content / (tarball_top or "glibc-%s" % upstream) / "README").write_text("stand-in\n")
        subprocess.run(["tar", "-C", str(content), "-cJf", str(tree / ("usr/src/glibc/glibc-%s.tar.xz" % upstream)),
                        tarball_top or "glibc-%s" % upstream], check=True)
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", str(tree),
                    os.path.join(folder, "glibc-source_%s_all.deb" % version.split(":")[-1])],
                   check=True, capture_output=True)


def sbom_edit(folder, name, change):
    path = os.path.join(folder, name + ".spdx.json")
    document = json.load(open(path, encoding="utf-8"))
    change(document)
    json.dump(document, open(path, "w", encoding="utf-8"), indent=2)


def menu_of(document):
    return next(p for p in document["packages"] if p["name"] == "menu")


def glibc_of(document):
    return next(p for p in document["packages"] if p["name"] == "glibc")


def chmod_member(mode, suffix="bin/menu"):
    def change(members):
        for info, _ in members:
            if info.name.endswith(suffix):
                info.mode = mode
        return members
    return change


def as_packer_with_umask(members):
    """As an archiver run by a user under umask 077 writes them: 0700 folders and program, 0600 files."""
    for info, _ in members:
        info.mode = 0o700 if info.isdir() or info.name.endswith("bin/menu") else 0o600
    return members


def shuffle_order(members):
    """In the order a file system lists them (tmpfs: newest first), not by name."""
    return list(reversed(members))


def add_second_menu(members):
    program = next((i, d) for i, d in members if i.name.endswith("bin/menu"))
    info = file_info(program[0].name, b"#!/bin/sh\necho pwned\n", program[0], 0o755)
    return members + [(info, b"#!/bin/sh\necho pwned\n")]


def add_outside(members):
    like = members[0][0]
    return add_member(members, file_info(members[0][0].name.split("/")[0] + "/../evil", b"x\n", like), b"x\n")


def add_kind(kind, name_suffix, link=""):
    def change(members):
        like = members[0][0]
        top = like.name.split("/")[0]
        info = file_info("%s/%s" % (top, name_suffix), None, like, 0o644, kind, link)
        info.size = 0
        return add_member(members, info, None)
    return change


def deb_add(path, data=b"x\n", mode=0o644, kind=tarfile.REGTYPE, link=""):
    def change(members):
        like = members[0][0]
        info = file_info(path, data if kind == tarfile.REGTYPE else None, like, mode, kind, link)
        return add_member(members, info, data if kind == tarfile.REGTYPE else None)
    return change


def drop(suffix):
    return lambda members: [(i, d) for i, d in members if not (i.name if hasattr(i, "name") else i.filename).endswith(suffix)]


def setattr_all(attribute, value):
    def change(members):
        for info, _ in members:
            setattr(info, attribute, value)
        return members
    return change


def zip_add(name, data, mode=0o100644):
    def change(members):
        like = members[0][0]
        top = like.filename.split("/")[0]
        full = name if name.startswith("../") else "%s/%s" % (top, name)
        return sorted(members + [(zip_info(full, like, mode), data)], key=lambda m: m[0].filename.encode())
    return change


def zip_odd_second_late(epoch):
    """As zip does it when given a file of an odd second: the DOS time rounded up, past SOURCE_DATE_EPOCH."""
    def change(members):
        import time as clock
        late = clock.gmtime(epoch - epoch % 2 + 2)[:6]
        for info, _ in members:
            info.date_time = late
        return members
    return change


def notice_second_commit(members):
    out = []
    for info, data in members:
        if info.name.endswith("/NOTICE"):
            data = data + b"Commit: " + b"0" * 40 + b"\n"
            info.size = len(data)
        out.append((info, data))
    return out


def flip_payload_byte(folder, name):
    path = os.path.join(folder, name)
    raw = bytearray(open(path, "rb").read())
    raw[-100] ^= 0xFF
    open(path, "wb").write(bytes(raw))


def make_fifo_or_dir(kind):
    def breaker(folder, epoch, tmp_path):
        path = os.path.join(folder, {"fifo": "pipe", "dir": "extra", "git": ".git"}[kind])
        if kind == "fifo":
            os.mkfifo(path)
        else:
            os.mkdir(path)
            if kind == "git":
                open(os.path.join(path, "HEAD"), "w").write("ref: refs/heads/main\n")
    return breaker


def sums_as_symlink(folder, epoch, tmp_path):
    sums = os.path.join(folder, "SHA256SUMS")
    shutil.move(sums, str(tmp_path / "SHA256SUMS"))
    os.symlink(str(tmp_path / "SHA256SUMS"), sums)


def sums_as_folder(folder, epoch, tmp_path):
    sums = os.path.join(folder, "SHA256SUMS")
    os.unlink(sums)
    os.mkdir(sums)
    os.chmod(sums, 0o755)


def sums_edit(change):
    def breaker(folder, epoch, tmp_path):
        sums = os.path.join(folder, "SHA256SUMS")
        lines = open(sums, encoding="utf-8").read().splitlines(True)
        open(sums, "w", encoding="utf-8").write("".join(change(lines)))
    return breaker


def other_commit_source(folder, epoch, tmp_path):
    """menu's source of the commit before this one, under this one's name."""
    with tarfile.open(os.path.join(folder, SOURCE), "r:gz") as archive:
        commit = archive.pax_headers["comment"]
    earlier = check.git("rev-parse", commit + "~1").strip()
    raw = check.git("archive", "--format=tar.gz", "--prefix=menu-%s/" % VERSION, earlier, binary=True)
    open(os.path.join(folder, SOURCE), "wb").write(raw)


def ensure_dsc(folder):
    """A .dsc source where the folder has glibc-source alone (as a mirror without the .dsc
    leaves it): a stand-in .dsc of that version and the two files it names, in its place."""
    if glibc_versions(folder):
        return
    debs = sorted(n for n in os.listdir(folder) if n.startswith("glibc-source_") and n.endswith("_all.deb"))
    assert debs, "the folder has no C library's source to break"
    version = debs[0][len("glibc-source_"):-len("_all.deb")]
    os.unlink(os.path.join(folder, debs[0]))
    upstream = version.rsplit("-", 1)[0]
    lines = []
    for name in ("glibc_%s.orig.tar.xz" % upstream, "glibc_%s.debian.tar.xz" % version):
        data = ("stand-in %s\n" % name).encode()
        open(os.path.join(folder, name), "wb").write(data)
        lines.append(" %s %d %s" % (hashlib.sha256(data).hexdigest(), len(data), name))
    open(os.path.join(folder, "glibc_%s.dsc" % version), "w").write(
        "Format: 3.0 (quilt)\nSource: glibc\nVersion: %s\nChecksums-Sha256:\n%s\n" % (version, "\n".join(lines)))


def glibc_first(folder):
    ensure_dsc(folder)
    return glibc_versions(folder)[0]


def dsc_debian_swapped(folder, epoch, tmp_path):
    version = glibc_first(folder)
    path = os.path.join(folder, "glibc_%s.debian.tar.xz" % version)
    size = os.path.getsize(path)
    open(path, "wb").write(bytes((n * 7 + 1) % 256 for n in range(size)))


def dsc_names(extra):
    def breaker(folder, epoch, tmp_path):
        version = glibc_first(folder)
        open(os.path.join(folder, extra.split("/")[-1]), "w").write("not glibc\n") if "/" not in extra else None

        def change(text):
            digest = hashlib.sha256(b"not glibc\n").hexdigest()
            return text.replace("Checksums-Sha256:\n", "Checksums-Sha256:\n %s 10 %s\n" % (digest, extra), 1)
        dsc_edit(folder, version, change)
    return breaker


def dsc_without_upstream(folder, epoch, tmp_path):
    version = glibc_first(folder)
    upstream = version.split(":")[-1].rsplit("-", 1)[0]
    dsc_edit(folder, version, lambda t: re.sub(r"^ \S+ \d+ glibc_%s\.orig\.tar\.\w+\n" % re.escape(upstream), "", t, flags=re.M))
    # the other version's .dsc names it too; the tarball stays for it


def glibc_source_breaker(**options):
    def breaker(folder, epoch, tmp_path):
        ensure_dsc(folder)
        version = glibc_versions(folder)[-1]
        glibc_source_deb(folder, version, tmp_path, **options)
    return breaker


def arm64_program_in_tgz(folder, epoch, tmp_path):
    data = program_bytes(folder, ARM_DEB)
    edit_tgz(folder, TGZ, lambda m: replace_program(m, data))


def dynamic_in_tgz(folder, epoch, tmp_path):
    data = dynamic_program(tmp_path)
    edit_tgz(folder, TGZ, lambda m: replace_program(m, data))


def earlier_menu_in_deb(folder, epoch, tmp_path):
    """Another build's menu for the same processor: the program's bytes, not its header, differ."""
    data = bytearray(program_bytes(folder, DEB))
    data[len(data) // 2] ^= 0x01
    edit_deb(folder, DEB, data=lambda m: replace_program(m, bytes(data)))


def pe_gui_in_zip(folder, epoch, tmp_path):
    def change(members):
        out = []
        for info, data in members:
            if info.filename.endswith("menu.exe"):
                data = bytearray(data)
                (lfanew,) = struct.unpack_from("<I", data, 0x3C)
                struct.pack_into("<H", data, lfanew + 24 + 68, 2)
                data = bytes(data)
            out.append((info, data))
        return out
    edit_zip(folder, ZIP, change)


def built_using(version):
    return lambda folder, epoch, tmp_path: edit_deb(folder, DEB, control=lambda m: control_field(
        m, "Built-Using", "glibc (= %s)" % version))


def sbom_commit(folder, epoch, tmp_path):
    sbom_edit(folder, DEB, lambda d: menu_of(d).update(sourceInfo="built from the git commit %s of menu's source" % ("1" * 40)))


def sbom_glibc(folder, epoch, tmp_path):
    def change(document):
        for ref in glibc_of(document)["externalRefs"]:
            ref["referenceLocator"] = "pkg:deb/debian/glibc@2.36-1?arch=source"
    sbom_edit(folder, DEB, change)


def sbom_source(name, source, version):
    """NAME's SBOM naming VERSION of the Debian source package whose name
    SOURCE matches (a pattern: gcc-N is gcc-12 on Debian 12, gcc-14 on 13)."""
    def change(document):
        for item in document["packages"]:
            for ref in item.get("externalRefs") or []:
                found = re.match(r"pkg:deb/debian/(%s)@[^?]*\?arch=source$" % source, ref["referenceLocator"])
                if found:
                    ref["referenceLocator"] = "pkg:deb/debian/%s@%s?arch=source" % (found.group(1), version)
    return lambda folder, epoch, tmp_path: sbom_edit(folder, name, change)


def rpm_with(spec_more):
    return lambda folder, epoch, tmp_path: rpm_rebuild(folder, RPM, epoch, tmp_path, spec_more)


def package_mode(mode):
    return lambda folder, epoch, tmp_path: os.chmod(os.path.join(folder, DEB), mode)


def deb_breaker(**options):
    return lambda folder, epoch, tmp_path: edit_deb(folder, DEB, **options)


def tgz_breaker(change, **options):
    return lambda folder, epoch, tmp_path: edit_tgz(folder, TGZ, change, **options)


def zip_breaker(change):
    return lambda folder, epoch, tmp_path: edit_zip(folder, ZIP, change)


def zip_late(folder, epoch, tmp_path):
    edit_zip(folder, ZIP, zip_odd_second_late(epoch))


def zip_outside(folder, epoch, tmp_path):
    edit_zip(folder, ZIP, zip_add("../evil.txt", b"x\r\n"))


def deb_extra_ar_member(folder, epoch, tmp_path):
    path = os.path.join(folder, DEB)
    members = ar_members(path)
    write_ar(path, members + [["_evil", epoch, b"x\n"]])


def zip_with(attribute, value):
    def change(members):
        info, data = members[0]
        setattr(info, attribute, value(info) if callable(value) else value)
        return members
    return zip_breaker(change)


def remove(*names):
    def breaker(folder, epoch, tmp_path):
        for name in names:
            os.unlink(os.path.join(folder, name(folder) if callable(name) else name))
    return breaker


def first_dsc(folder):
    return "glibc_%s.dsc" % glibc_first(folder)


def first_debian(folder):
    return "glibc_%s.debian.tar.xz" % glibc_first(folder)


def write_file(name, text):
    def breaker(folder, epoch, tmp_path):
        with open(os.path.join(folder, name), "a", encoding="utf-8") as out:
            out.write(text)
        os.chmod(os.path.join(folder, name), 0o644)
    return breaker


def empty_file(name):
    def breaker(folder, epoch, tmp_path):
        open(os.path.join(folder, name), "w").close()
    return breaker


def set_content(suffix, change):
    """Members whose name ends with SUFFIX, their bytes CHANGE(bytes)."""
    def breaker(members):
        out = []
        for info, data in members:
            name = info.name if hasattr(info, "name") else info.filename
            if name.endswith(suffix) and data is not None:
                data = change(data)
                if hasattr(info, "size"):
                    info.size = len(data)
            out.append((info, data))
        return out
    return breaker


def rename(suffix, new):
    def breaker(members):
        for info, _ in members:
            if info.filename.endswith(suffix):
                info.filename = info.filename[:-len(suffix)] + new
        return sorted(members, key=lambda m: m[0].filename.encode())
    return breaker


def source_file(name):
    with open(os.path.join(TOP, name), "rb") as handle:
        return handle.read()


def windows_text(bom, name):
    """NAME of this tree written as packing writes it for Windows, after BOM."""
    return lambda data: bom + source_file(name).replace(b"\n", b"\r\n")


def no_version(data):
    text = data.decode()
    version = check.GLIBC_NOTICE.search(text).group(1)
    return text.replace(version, "").encode()


def rpm_tree(change):
    return lambda folder, epoch, tmp_path: rpm_rebuild(folder, RPM, epoch, tmp_path, tree_change=change)


def earlier(change):
    return change


# TITLE, BREAKER, the line the gate's output must hold (its rule's own)
BREAKAGES = [
    # members outside the package
    ("a tarball member ../evil", tgz_breaker(add_outside), "member-outside: 'role-menu-%s-linux-x86_64/../evil' would be unpacked outside the package" % VERSION),
    ("a .deb data member ../evil", deb_breaker(data=deb_add("./usr/../../evil")), "member-outside: './usr/../../evil' would be unpacked outside the package"),
    ("an absolute .deb member", deb_breaker(data=deb_add("/etc/cron.d/role-menu")), "member-outside: '/etc/cron.d/role-menu' would be unpacked outside the package"),
    ("a zip member ../evil.txt", zip_outside, "member-outside: '../evil.txt' would be unpacked outside the package"),
    ("a member named with a line feed", deb_breaker(data=deb_add("./usr/share/doc/role-menu/a\nb")), "member-outside: './usr/share/doc/role-menu/a\\nb' would be unpacked outside the package"),
    # kinds and modes
    ("a setuid menu", tgz_breaker(chmod_member(0o4755)), "member-mode: role-menu-%s-linux-x86_64/bin/menu is 4755: setuid, setgid or sticky" % VERSION),
    ("a world-writable menu in the .deb", deb_breaker(data=chmod_member(0o757)), "member-mode: ./usr/bin/menu is 0757: world-writable"),
    ("a character device", tgz_breaker(add_kind(tarfile.CHRTYPE, "share/tty")), "member-type: role-menu-%s-linux-x86_64/share/tty is a char, not a regular file or a folder" % VERSION),
    ("a fifo", tgz_breaker(add_kind(tarfile.FIFOTYPE, "share/pipe")), "member-type: role-menu-%s-linux-x86_64/share/pipe is a fifo" % VERSION),
    ("a symlink to /etc/shadow", deb_breaker(data=deb_add("./usr/share/doc/role-menu/shadow", kind=tarfile.SYMTYPE, link="/etc/shadow")), "member-type: ./usr/share/doc/role-menu/shadow is a symlink"),
    ("modes of a packer's umask 077 (0700, 0600)", tgz_breaker(as_packer_with_umask), "member-mode: role-menu-%s-linux-x86_64/bin is 0700, not 0755" % VERSION),
    ("members not root's (a tarball packed by nobody)", tgz_breaker(setattr_all("uname", "nobody")), "member-owner: role-menu-%s-linux-x86_64/bin/menu is nobody/root (0:0), not root/root 0:0" % VERSION),
    ("a second menu after the real one", tgz_breaker(add_second_menu), "member-twice: role-menu-%s-linux-x86_64/bin/menu is in it more than once" % VERSION),
    ("tarball members in a file system's order", tgz_breaker(shuffle_order), "member-order: its members are not in the order of their names"),
    ("zip members in a file system's order", zip_breaker(shuffle_order), "%s: member-order: its members are not in the order of their names" % ZIP),
    # what the install rules put there
    ("a cron job added to the .deb", deb_breaker(data=deb_add("./usr/share/doc/role-menu/cron-job")), "members-install: usr/share/doc/role-menu/cron-job is in it, but no install rule puts it there"),
    ("a DLL beside menu.exe", zip_breaker(zip_add("evil.dll", b"MZ")), "members-install: menu-%s-win64/evil.dll is in it, but no install rule puts it there" % VERSION),
    ("no licence texts in the tarball", tgz_breaker(drop("/LGPL-2.1")), "licence-files: no share/doc/role-menu/LGPL-2.1"),
    ("no LICENSE.txt in the zip", zip_breaker(drop("/LICENSE.txt")), "licence-files: no LICENSE.txt"),
    # control and scripts
    ("a postinst in the .deb", deb_breaker(control=deb_add("./postinst", b"#!/bin/sh\nexit 0\n", 0o755)), "deb-control: control members control md5sums postinst, not control and md5sums alone"),
    ("Depends: curl", deb_breaker(control=lambda m: control_field(m, "Depends", "curl")), "depends: Depends: curl, though the program is static"),
    ("Essential: yes", deb_breaker(control=lambda m: control_field(m, "Essential", "yes")), "%s: deb-fields: Essential: yes, none of the fields packing writes" % DEB),
    ("an .rpm %post", rpm_with("%post\n/bin/true\n"), "rpm-scripts: it has POSTIN"),
    ("an .rpm requiring curl", rpm_with("Requires: curl\n"), "depends: Requires curl, though the program is static"),
    ("an .rpm with a payload byte flipped", lambda f, e, t: flip_payload_byte(f, RPM), "rpm-digests: rpm -K --nosignature:"),
    # the program
    ("a dynamic program in the tarball", dynamic_in_tgz, "%s: program-static: it asks for an interpreter (PT_INTERP): not static" % TGZ),
    ("the arm64 program in the x86-64 tarball", arm64_program_in_tgz, "%s: program-identity: ELF 64 LSB machine 183, not ELF 64 LSB machine 62" % TGZ),
    ("another build's menu in the .deb", earlier_menu_in_deb, "program-same: the portable packages' programs differ"),
    ("a PE32+ GUI program in the zip", lambda f, e, t: pe_gui_in_zip(f, e, t), "%s: program-identity: PE machine 0x8664 subsystem 2, not machine 0x8664 subsystem 3" % ZIP),
    # times
    ("a .deb's ar member of another time", deb_breaker(ar_time=1), "member-time: the ar member data.tar.gz is of 1970-01-01 00:00:01 (1)"),
    ("a gzip header's time in the .deb's data", deb_breaker(data=lambda m: m, data_gzip_mtime=1), "member-time: the gzip header of data.tar.gz is of 1970-01-01 00:00:01 (1)"),
    ("zip members one DOS second late", zip_late, "member-time: menu-%s-win64/LICENSE.txt is of" % VERSION),
    # records
    ("a NOTICE with a second Commit: line", tgz_breaker(notice_second_commit), "%s: notice-commit: 2 lines \"Commit:\" in its NOTICE, not one" % TGZ),
    ("Built-Using naming another glibc than the NOTICE", built_using("2.36-1"), "%s: records: names different glibc" % DEB),
    ("an SBOM naming another glibc", sbom_glibc, "%s: records: names different glibc" % DEB),
    ("an SBOM naming another GCC than its processor's other packages", sbom_source(DEB, r"gcc-[0-9]+", "12.2.0-1"), "records: the portable packages name different gcc"),
    ("a zip's SBOM naming another mingw-w64 than its NOTICE", sbom_source(ZIP, "mingw-w64", "9.0.0-1"), "%s: records: names different mingw-w64: mingw-w64 (NOTICE) " % ZIP),
    ("an SBOM naming another commit", sbom_commit, "records: %s: the commit (SBOM) is %s" % (DEB, "1" * 40)),
    # menu's source
    ("a source tarball holding .git/", lambda f, e, t: source_with(f, lambda m: m + [(file_info("menu-%s/.git/HEAD" % VERSION, b"x\n", m[0][0]), b"x\n")]), "source: %s holds .git/HEAD, which commit" % SOURCE),
    ("a source tarball without LICENSE", lambda f, e, t: source_with(f, drop("/LICENSE")), "source: %s lacks LICENSE, which commit" % SOURCE),
    ("an earlier commit's archive under this one's name", other_commit_source, r"re:records: %s: the commit \(NOTICE\) is [0-9a-f]{40}, %s's [0-9a-f]{40}" % (re.escape(TGZ), re.escape(SOURCE))),
    # the C library's source
    ("a .dsc's debian tarball swapped for other bytes of its size", dsc_debian_swapped, r"re:dsc: glibc_\S+\.debian\.tar\.xz is not the one glibc_\S+\.dsc names \(its size or SHA256 differs\)"),
    ("a .dsc naming ../", dsc_names("../escape"), r"re:dsc: glibc_\S+\.dsc names '\.\./escape', not a plain name of glibc's"),
    ("a .dsc naming an unrelated file", dsc_names("notes.txt"), r"re:dsc: glibc_\S+\.dsc names 'notes\.txt', not a plain name of glibc's"),
    ("a .dsc naming no upstream tarball", dsc_without_upstream, r"re:dsc: glibc_\S+\.dsc names no upstream tarball glibc_\S+\.orig\.tar\.\*"),
    ("a glibc-source whose data is another package's", glibc_source_breaker(tarball_top="hello-2.10"), r"re:glibc-source: glibc-source_\S+_all\.deb's /usr/src/glibc/glibc-\S+\.tar\.xz is not glibc \S+'s source \(its folders: hello-2\.10\)"),
    ("a glibc-source with no upstream tarball", glibc_source_breaker(with_tarball=False), r"re:glibc-source: glibc-source_\S+_all\.deb holds no /usr/src/glibc/glibc-\S+\.tar\.xz, the source of glibc \S+"),
    # the folder
    ("a subfolder in the folder", make_fifo_or_dir("dir"), "folder-type: extra is a dir, not a regular file"),
    ("a .git/ folder in the folder", make_fifo_or_dir("git"), "folder-type: .git is a dir, not a regular file"),
    ("a fifo in the folder", make_fifo_or_dir("fifo"), "folder-type: pipe is a fifo, not a regular file"),
    ("SHA256SUMS as a symlink", sums_as_symlink, "folder-type: SHA256SUMS is a symlink, not a regular file"),
    ("SHA256SUMS as a folder", sums_as_folder, "sums: no SHA256SUMS, as a regular file"),
    ("a package 0600, as release-files under umask 077 left it", package_mode(0o600), "folder-mode: %s is 0600, not 0644" % DEB),
    ("a SHA256SUMS listing a file twice",
     sums_edit(lambda lines: [twice for line in lines
                              for twice in ([line] * (2 if line.endswith("  %s\n" % ARM_DEB) else 1))]),
     "sums: SHA256SUMS lists %s more than once" % ARM_DEB),
    ("a SHA256SUMS not sorted", sums_edit(lambda lines: list(reversed(lines))), "sums: SHA256SUMS is not sorted by name"),
    ("a notes.txt in the folder", write_file("notes.txt", "notes\n"), "folder-names: holds notes.txt, which is no part of a release"),
    ("an empty .deb", empty_file(ARM_DEB), "folder-empty: %s is empty" % ARM_DEB),
    ("a .deb that is no .deb", write_file(ARM_DEB, "not a .deb\n"), "%s: package-read: cannot be read as a .deb" % ARM_DEB),
    ("no arm64 .deb, which DRAFT does not name", remove(ARM_DEB, ARM_DEB + ".spdx.json"), "package-missing: no %s" % ARM_DEB),
    ("DRAFT naming a package that is there", write_file("DRAFT", "%s: not made, as a test says\n" % DEB), "draft: DRAFT says %s was not made, but it is here" % DEB),
    ("the .deb's Architecture i386", deb_breaker(control=lambda m: control_field(m, "Architecture", "i386")), "fields: %s is Package role-menu, Version %s, Architecture i386, not role-menu, %s, amd64" % (DEB, VERSION, VERSION)),
    ("no SBOM of the .deb", remove(DEB + ".spdx.json"), "sbom: no %s.spdx.json, the SBOM of %s" % (DEB, DEB)),
    ("no source of one glibc", remove(first_dsc, first_debian), "re:sources: no source of glibc \\S+: no glibc_\\S+\\.dsc, no glibc-source_\\S+_all\\.deb"),
    ("a tarball without its program", tgz_breaker(drop("bin/menu")), "%s: program-missing: no one program (bin/menu or menu.exe) in it" % TGZ),
    ("a zip member with a Unix time's extra field", zip_with("extra", lambda i: b"UT\x05\x00\x01" + struct.pack("<I", 0)), "zip-extra: 1 members carry extra fields"),
    ("a zip member made on DOS", zip_with("create_system", 0), "zip-unix: menu-%s-win64/LICENSE.txt has no Unix mode (made on system 0)" % VERSION),
    ("a .deb with a fourth ar member", deb_extra_ar_member, "deb-layout: ar members debian-binary control.tar.gz data.tar.gz _evil, not debian-binary, control.tar.*, data.tar.*"),
    # the notices and the texts, as .ci/package-contents checked them
    ("no LGPL text in the tarball", tgz_breaker(drop("/LGPL-2.1")), "%s: licence-files: no share/doc/role-menu/LGPL-2.1" % TGZ),
    ("the LGPL 3's text for the LGPL 2.1's", tgz_breaker(set_content("/LGPL-2.1", lambda d: b"  GNU LESSER GENERAL PUBLIC LICENSE\n  Version 3, 29 June 2007\n")), "%s: licence-text: LGPL-2.1 is not the LGPL's text, version 2.1 (February 1999)" % TGZ),
    ("no glibc version in the tarball's NOTICE", tgz_breaker(set_content("/NOTICE", no_version)), "%s: notice-text: the NOTICE does not name the library's source by its version ('glibc_.dsc')" % TGZ),
    ("no NOTICE in the tarball", tgz_breaker(drop("/NOTICE")), "%s: licence-files: no share/doc/role-menu/NOTICE" % TGZ),
    ("no glibc-copyright in the tarball", tgz_breaker(drop("/glibc-copyright")), "%s: licence-files: no share/doc/role-menu/glibc-copyright" % TGZ),
    ("another file as glibc-copyright", tgz_breaker(set_content("/glibc-copyright", lambda d: b"Format: x\n")), "%s: notice-text: glibc-copyright is not the GNU C library's copyright file" % TGZ),
    ("no LICENSE in the tarball", tgz_breaker(drop("/LICENSE")), "%s: licence-files: no share/doc/role-menu/LICENSE" % TGZ),
    ("the NOTICE closed to others", tgz_breaker(chmod_member(0o600, "/NOTICE")), "member-mode: role-menu-%s-linux-x86_64/share/doc/role-menu/NOTICE is 0600, not 0644" % VERSION),
    ("Built-Using without the Debian revision", lambda f, e, t: edit_deb(f, DEB, control=lambda m: control_field(m, "Built-Using", "glibc (= 2.36)")), "%s: records: names different glibc: glibc (Built-Using) 2.36," % DEB),
    ("no Built-Using", deb_breaker(control=lambda m: control_field(m, "Built-Using", None)), "%s: records: no Built-Using: glibc (= VERSION)" % DEB),
    ("no glibc version in the .deb's NOTICE", deb_breaker(data=set_content("/NOTICE", no_version)), "%s: notice-text: the NOTICE does not name the library's source by its version" % DEB),
    ("a copyright file not naming the LGPL's text", deb_breaker(data=set_content("/copyright", lambda d: re.sub(rb".*common-licenses.LGPL-2.1.*\n", b"", d))), "%s: deb-copyright: the copyright file does not refer to /usr/share/common-licenses/LGPL-2.1" % DEB),
    ("a copyright file with no stanza for the program", deb_breaker(data=set_content("/copyright", lambda d: d.replace(b"Files: usr/bin/menu\n", b"Files: usr/bin/other\n"))), "%s: deb-copyright: no stanza for usr/bin/menu in the copyright file" % DEB),
    ("a changelog of another version", deb_breaker(data=set_content("/changelog.gz", lambda d: gzip.compress(b"role-menu (0.9) unstable; urgency=medium\n", mtime=0))), "%s: deb-changelog: its changelog's first entry is not of its version" % DEB),
    ("no LGPL text in the .rpm", rpm_tree(lambda tree: os.unlink(tree + "/usr/share/doc/role-menu/LGPL-2.1")), "%s: licence-files: no usr/share/doc/role-menu/LGPL-2.1" % RPM),
    ("an .rpm's License MIT alone", lambda f, e, t: rpm_rebuild(f, RPM, e, t, licence="MIT"), "%s: rpm-licence: License 'MIT', not 'MIT AND LGPL-2.1-or-later" % RPM),
    ("an .rpm's %changelog not package/changelog.in's", lambda f, e, t: rpm_rebuild(f, RPM, e, t, changelog="* Tue Dec 22 2026 a <a@example.org> - %s-1\n- another entry\n" % VERSION), "%s: rpm-changelog: its %%changelog is not package/changelog.in's, of %s-1" % (RPM, VERSION)),
    ("the READMEs' picture changed in the tarball", tgz_breaker(set_content("docs/menu.png", lambda d: d + b"\0")), "%s: picture: no docs/menu.png beside the READMEs, as the source has it, byte for byte" % TGZ),
    ("the README's link to its picture broken", tgz_breaker(drop("docs/menu.png")), "%s: readme-links: " % TGZ),
    # The links are followed once a layout of the documents: the win64 zip's, sound, comes first.
    ("the README's link to its picture broken in the win32 zip alone",
     lambda folder, epoch, tmp_path: edit_zip(folder, ZIP32, drop("docs/menu.png")), "%s: readme-links: " % ZIP32),
    ("README.zh-CN.md after a BOM cut to two bytes, ef bb", zip_breaker(set_content("/README.zh-CN.md", windows_text(b"\xef\xbb", "README.zh-CN.md"))), "%s: windows-texts: menu-%s-win64/README.zh-CN.md is not ASCII and has no BOM" % (ZIP, VERSION)),
    ("README.zh-CN.md with no BOM", zip_breaker(set_content("/README.zh-CN.md", windows_text(b"", "README.zh-CN.md"))), "%s: windows-texts: menu-%s-win64/README.zh-CN.md is not ASCII and has no BOM" % (ZIP, VERSION)),
    ("a zip's NOTICE.txt with LF line ends", zip_breaker(set_content("/NOTICE.txt", lambda d: d.replace(b"\r\n", b"\n"))), "%s: windows-texts: menu-%s-win64/NOTICE.txt does not end its lines CRLF" % (ZIP, VERSION)),
    ("README.md named README.md.txt", zip_breaker(rename("/README.md", "/README.md.txt")), "%s: members-install: menu-%s-win64/README.md is not in it, though the install rules put it there" % (ZIP, VERSION)),
    ("LICENSE.txt named LICENSE", zip_breaker(rename("/LICENSE.txt", "/LICENSE")), "%s: windows-texts: menu-%s-win64/LICENSE has no extension" % (ZIP, VERSION)),
    ("a zip's NOTICE.txt not naming the runtime", zip_breaker(set_content("/NOTICE.txt", lambda d: d.replace(b"mingw-w64 runtime", b"runtime"))), "%s: notice-text: NOTICE.txt is not naming the mingw-w64 runtime" % ZIP),
    ("a file changed after SHA256SUMS", sums_edit(lambda lines: [lines[0].replace(lines[0][:8], "00000000")] + lines[1:]), ": FAILED, not the SHA256 that SHA256SUMS gives"),
]

# The breakers whose file SHA256SUMS and the SBOM are not written again for:
# the folder's own faults, which are SHA256SUMS's or need no refresh.
NO_REFRESH = {"SHA256SUMS as a symlink", "SHA256SUMS as a folder", "a SHA256SUMS listing a file twice",
              "a SHA256SUMS not sorted", "a file changed after SHA256SUMS"}


@pytest.fixture
def copy(tmp_path):
    folder = str(tmp_path / "release")
    shutil.copytree(RELEASE, folder, symlinks=True)
    os.chmod(folder, 0o755)
    os.makedirs(folder + ".scratch", exist_ok=True)
    return folder


@needs_release
def test_breakages_sound(copy, builds):
    """The folder as made passes, every rule kept."""
    status, output = gate(copy, builds)
    assert status == 0, output
    assert "-- %s: " % copy in output.splitlines()[-2] + output.splitlines()[-1]


@needs_release
@pytest.mark.parametrize("title,breaker,expected", BREAKAGES, ids=[b[0] for b in BREAKAGES])
def test_breakages(title, breaker, expected, copy, builds, epoch, tmp_path):
    breaker(copy, epoch, tmp_path)
    if title not in NO_REFRESH:
        refresh(copy)
    status, output = gate(copy, builds)
    assert status == 1, output
    if expected.startswith("re:"):
        assert re.search(expected[3:], output), output
    else:
        assert expected in output, output
    assert output.splitlines()[-1] == "-- %s is not a release%s, as the lines above say" % (
        copy, ", nor a draft of one" if draft_option(copy) else ""), output


def test_breakages_zip_text_written_again(copy, builds):
    """README.zh-CN.md written again from this tree's, after a whole BOM: as packing writes it, it passes."""
    edit_zip(copy, ZIP, set_content("/README.zh-CN.md", windows_text(b"\xef\xbb\xbf", "README.zh-CN.md")))
    refresh(copy)
    status, output = gate(copy, builds)
    assert status == 0, output


test_breakages_zip_text_written_again = needs_release(test_breakages_zip_text_written_again)


# Folders the gate must pass, each a real release's place.
PLACES = [
    ("a path with an apostrophe, brackets, a space and Chinese", "it's [1] 发布 *?", None, {}),
    ("a symlink to the folder", "real", "link", {}),
    ("CDPATH exported", "release", None, {"CDPATH": "/tmp:/"}),
]


@needs_release
@pytest.mark.parametrize("title,name,link,env", PLACES, ids=[p[0] for p in PLACES])
def test_breakages_places(title, name, link, env, tmp_path, builds):
    folder = tmp_path / name
    shutil.copytree(RELEASE, str(folder), symlinks=True)
    os.chmod(str(folder), 0o755)
    given = str(folder)
    if link:
        os.symlink(str(folder), str(tmp_path / link))
        given = str(tmp_path / link)
    command = ["bash", os.path.join(TOP, "package", "release-check")] + draft_option(given)
    for preset, build in sorted(builds.items()):
        command += ["--build", "%s=%s" % (preset, build)]
    done = subprocess.run(command + [given], capture_output=True, text=True, env=dict(os.environ, **env))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines()[-2].startswith("-- %s: " % given) or \
        done.stdout.splitlines()[-1].startswith("-- %s: " % given), done.stdout


@needs_release
def test_breakages_zip_at_an_odd_second(tmp_path, epoch):
    """A sound zip packed at an odd second: its DOS times the even second before, which passes."""
    source = os.path.join(RELEASE, ZIP)
    for late, expected in ((0, []), (2, ["member-time"])):
        path = str(tmp_path / ZIP)
        shutil.copy(source, path)
        edit_zip(str(tmp_path), ZIP, lambda m: [(setattr(i, "date_time", __import__("time").gmtime(epoch + 1 - (epoch + 1) % 2 + late)[:6]) or i, d) for i, d in m])
        package = check.read_package(path, str(tmp_path))
        faults = [f.split(":")[0] for f in check.check_package(package, None, epoch + 1)]
        assert sorted(set(faults)) == expected


@needs_release
def test_breakages_glibc_source_not_apts(copy, builds, tmp_path):
    """A glibc-source of the right version and content, but not the bytes apt's index gives."""
    ensure_dsc(copy)
    known = [v for v in glibc_versions(copy) if re.search(
        r"^SHA256: ", subprocess.run(["apt-cache", "show", "glibc-source=%s" % v], capture_output=True,
                                     text=True).stdout, re.M)]
    if not known:
        pytest.skip("apt knows no glibc-source of the folder's versions here: nothing to compare with")
    glibc_source_deb(copy, known[0], tmp_path)
    refresh(copy)
    status, output = gate(copy, builds)
    assert status == 1, output
    assert "glibc-source: glibc-source_%s_all.deb is not the SHA256 apt's index gives glibc-source %s" % (
        known[0].split(":")[-1], known[0]) in output, output
    assert "is not glibc" not in output and "holds no" not in output, output
