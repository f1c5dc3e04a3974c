#!/usr/bin/env python3
"""An SMB client that opens, reads, writes and locks a database file as the
Windows build of Horalind does through CreateFileW, so that the SMB tests can
set it beside a Linux Horalind on a CIFS mount of the same share. It speaks
to the server itself (impacket), so every request carries exactly the
access, share mode and disposition the Win32 layer asks for, and it prints
what the server answered: the NT status, the Win32 error Windows makes of
it and the program's code for that error.

  windows_client.py hold NAME     the record browser's open; prints "held" or
                                  the refusal, closes when standard input ends
  windows_client.py once NAME     one save; prints "saved" or the refusal
  windows_client.py save NAME WRITER COUNT
                                  saves until COUNT got through, as
                                  store_writer save does ("ok N", "busy N")
  windows_client.py probe NAME    opens sharing everything (as another
                                  program, or the report, would) and tries a
                                  read, a write at the end and a lock
  windows_client.py erase NAME    the erase: a rename aside, then the deletion

NAME is the file's name in the share. The server, user and password come
from HORALIND_SMB (default 127.0.0.1,share,root,pw).
"""
import os
import struct
import sys
import time

from impacket import nt_errors
from impacket import smb3structs as s3
from impacket.smb3 import SessionError
from impacket.smbconnection import SMBConnection

# CreateFileW's generic rights as the I/O manager maps them for a file,
# before the request leaves the machine.
FILE_GENERIC_READ = 0x00120089
FILE_GENERIC_WRITE = 0x00120116
DELETE = 0x00010000
SYNCHRONIZE = 0x00100000
FILE_READ_ATTRIBUTES = 0x00000080
SHARE_READ = 0x1
SHARE_DELETE = 0x4
SHARE_ALL = 0x7
# FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT; FILE_OPEN_REPARSE_POINT
# where the open must not follow a link.
OPTIONS = 0x00000060
NO_FOLLOW = 0x00200000
FILE_OPEN = 1

# NT status -> Win32 error, as RtlNtStatusToDosError has them.
WIN32 = {
    nt_errors.STATUS_SHARING_VIOLATION: 32,
    nt_errors.STATUS_FILE_LOCK_CONFLICT: 33,
    nt_errors.STATUS_LOCK_NOT_GRANTED: 33,
    nt_errors.STATUS_ACCESS_DENIED: 5,
    nt_errors.STATUS_DELETE_PENDING: 5,
    nt_errors.STATUS_OBJECT_NAME_NOT_FOUND: 2,
    nt_errors.STATUS_OBJECT_PATH_NOT_FOUND: 3,
    nt_errors.STATUS_OBJECT_NAME_COLLISION: 183,
}


def program_code(win32):
    # platform/win32/Wide.cpp: ERROR_LOCK_VIOLATION is the program's 32 too.
    return 32 if win32 == 33 else win32


def status_text(e):
    code = e.get_error_code()
    name = nt_errors.ERROR_MESSAGES.get(code, ("0x%08X" % code,))[0]
    win32 = WIN32.get(code)
    if win32 is None:
        return "%s (no Win32 error known here)" % name
    return "%s -> Win32 %d -> I/O error %d" % (name, win32, program_code(win32))


def check_word(writer, attempt):
    # tests/shared/SaveTags.h
    m = 0xFFFFFFFF
    x = ((writer * 0x9E3779B1) & m) ^ ((attempt + 0x7F4A7C15) & m)
    x ^= x >> 15
    x = (x * 0x2C1B3C6D) & m
    x ^= x >> 12
    return x


def tagged_record(writer, attempt):
    c = check_word(writer, attempt)
    return bytes([writer & 0xFF, (attempt >> 16) & 0xFF, (attempt >> 8) & 0xFF, attempt & 0xFF,
                  c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF])


class Client:
    def __init__(self):
        host, self.share, user, password = os.environ.get(
            "HORALIND_SMB", "127.0.0.1,share,root,pw").split(",")
        # SMB 3.0: this impacket signs 3.1.1's tree connect wrongly. Opens,
        # share modes and locks are the same in every SMB 3 dialect.
        self.conn = SMBConnection(host, host, preferredDialect=s3.SMB2_DIALECT_30)
        self.conn.login(user, password)
        self.smb = self.conn.getSMBServer()
        self.tid = self.smb.connectTree(self.share)

    def open(self, name, access, share, options=OPTIONS):
        return self.smb.create(self.tid, name, access, share, options, FILE_OPEN,
                               s3.FILE_ATTRIBUTE_NORMAL)

    # platform/win32/ByteFile.cpp OpenFile: read and write, shared for reading.
    def open_database(self, name):
        return self.open(name, FILE_GENERIC_READ | FILE_GENERIC_WRITE, SHARE_READ)

    def size(self, fid):
        info = self.smb.queryInfo(self.tid, fid, fileInfoClass=s3.SMB2_FILE_STANDARD_INFO)
        return struct.unpack_from("<q", info, 8)[0]

    def close(self, fid):
        try:
            self.smb.close(self.tid, fid)
        except KeyError:
            # impacket keeps one entry per name, which the erase's second open
            # of the name took; the server has answered the close by then.
            self.smb._Session["OpenTable"].pop(fid, None)

    # store::AppendRecord on Windows: the open, the size, the record at the
    # end, FlushFileBuffers, the close. The share mode is the only guard.
    def save(self, name, record):
        fid = self.open_database(name)
        try:
            at = self.size(fid)
            self.smb.write(self.tid, fid, record, at, len(record))
            self.smb.flush(self.tid, fid)
        finally:
            self.close(fid)

    def lock(self, fid, offset, length):
        element = s3.SMB2_LOCK_ELEMENT()
        element["Offset"] = offset
        element["Length"] = length
        element["Flags"] = s3.SMB2_LOCKFLAG_EXCLUSIVE_LOCK | s3.SMB2_LOCKFLAG_FAIL_IMMEDIATELY
        self.request(s3.SMB2_LOCK, s3.SMB2Lock(), FileID=fid, LockCount=1, LockSequence=0,
                     Locks=element.getData())

    def set_info(self, fid, klass, blob):
        self.smb.setInfo(self.tid, fid, blob, fileInfoClass=klass)

    def request(self, command, body, **fields):
        for k, v in fields.items():
            body[k] = v
        packet = self.smb.SMB_PACKET()
        packet["Command"] = command
        packet["TreeID"] = self.tid
        packet["Data"] = body
        answer = self.smb.recvSMB(self.smb.sendSMB(packet))
        answer.isValidAnswer(nt_errors.STATUS_SUCCESS)


def out(text):
    print(text, flush=True)


def hold(c, name):
    try:
        fid = c.open_database(name)
    except SessionError as e:
        out("refused: " + status_text(e))
        return 1
    out("held")
    sys.stdin.read()
    c.close(fid)
    return 0


def once(c, name):
    try:
        c.save(name, tagged_record(254, 0xFFFFFF))
    except SessionError as e:
        out("refused: " + status_text(e))
        return 1
    out("saved")
    return 0


def save(c, name, writer, count):
    deadline = time.monotonic() + 120
    saved = 0
    attempt = 0
    lines = []
    while saved < count:
        if time.monotonic() > deadline:
            sys.stderr.write("windows writer %d: only %d saves in 120 s\n" % (writer, saved))
            print("\n".join(lines))
            return 2
        try:
            c.save(name, tagged_record(writer, attempt))
            lines.append("ok %d" % attempt)
            saved += 1
        except SessionError as e:
            if e.get_error_code() != nt_errors.STATUS_SHARING_VIOLATION:
                print("\n".join(lines))
                sys.stderr.write("windows writer %d: attempt %d: %s\n" % (writer, attempt, status_text(e)))
                return 2
            lines.append("busy %d" % attempt)
        attempt += 1
    print("\n".join(lines))
    return 0


def probe(c, name):
    # What another program gets beside a Linux lock: an open that shares
    # everything, then each step on the locked bytes.
    try:
        fid = c.open(name, FILE_GENERIC_READ | FILE_GENERIC_WRITE, SHARE_ALL)
    except SessionError as e:
        out("open: " + status_text(e))
        return 1
    out("open: granted")
    steps = [
        ("read 8 at 0", lambda: c.smb.read(c.tid, fid, 0, 8)),
        ("write 8 at the end", lambda: c.smb.write(c.tid, fid, tagged_record(253, 0), c.size(fid), 8)),
        ("lock 1 at 0", lambda: c.lock(fid, 0, 1)),
    ]
    for what, step in steps:
        try:
            step()
            out(what + ": granted")
        except SessionError as e:
            out(what + ": " + status_text(e))
    c.close(fid)
    return 0


def erase(c, name):
    # TByteFile::Erase on Windows: held as a writer that lets readers and the
    # deletion in, then MoveFileExW to a name aside and DeleteFileW, which
    # open with the deletion right and share everything.
    aside = "~horalind-1-1.deleted"
    try:
        guard = c.open(name, FILE_GENERIC_READ | FILE_GENERIC_WRITE, SHARE_READ | SHARE_DELETE,
                       OPTIONS | NO_FOLLOW)
    except SessionError as e:
        out("refused: " + status_text(e))
        return 1
    try:
        fid = c.open(name, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, SHARE_ALL, OPTIONS | NO_FOLLOW)
        info = s3.FILE_RENAME_INFORMATION_TYPE_2()
        info["ReplaceIfExists"] = 0
        info["RootDirectory"] = 0
        info["FileNameLength"] = len(aside) * 2
        info["FileName"] = aside.encode("utf-16le")
        try:
            c.set_info(fid, s3.SMB2_FILE_RENAME_INFO, info.getData())
        finally:
            c.close(fid)
        fid = c.open(aside, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, SHARE_ALL, OPTIONS | NO_FOLLOW)
        try:
            c.set_info(fid, s3.SMB2_FILE_DISPOSITION_INFO, b"\x01")
        finally:
            c.close(fid)
    except SessionError as e:
        out("failed after the hold: " + status_text(e))
        c.close(guard)
        return 1
    c.close(guard)
    out("erased")
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] in ("hold", "once", "probe", "erase"):
        return {"hold": hold, "once": once, "probe": probe, "erase": erase}[argv[1]](Client(), argv[2])
    if len(argv) == 5 and argv[1] == "save":
        return save(Client(), argv[2], int(argv[3]), int(argv[4]))
    sys.stderr.write("usage: windows_client.py hold|once|probe|erase NAME | save NAME WRITER COUNT\n")
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
