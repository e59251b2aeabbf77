#!/usr/bin/env python3
"""Runs two builds of the program on the same random cases and reports every
case where they differ: exit status (or signal), standard output, standard
error, and the files left in the run's folder, byte for byte.

    compare_builds.py OLD_BUILD_DIR NEW_BUILD_DIR [--cases N] [--seed S]
                      [--jobs J] [--keep-dir DIR] [--extra-args "..."]
                      [--allow-pdf-no-book] [--only K] [--verbose]

A build folder holds the four deliverables (quirestitch-a4-duo, -a4-solo,
-letter-duo, -letter-solo) and module/ for PDF. Case K of seed S is the same
case whatever --cases and --jobs are, so `--only K` runs one case again.

Each case gets a folder of its own; both builds run in the same path, one
after the other (the folder of the first run is renamed away before the
second starts), so that a message naming a path reads the same for both and
nothing is normalised. The program runs under a random argument 0 (its name
picks the action) with a fixed environment.

A case is: random Structured PostScript documents (page counts 0 to 60,
labels in order or not, overflowing, negative or not numbers, CR LF, CR and
mixed line ends, NUL and control bytes, nested embedded documents, cut-off
documents, the creator lines of every known producer and near misses, sizes
from a few bytes to a few MB), or numbered PDF documents (landscape pages,
/Rotate, crop boxes, mixed sizes, several merged, damaged ones); inputs on
standard input (a pipe or a file); missing inputs and folders as inputs; a
random program name or action flag and random flags, valid and not, partly
read from argument files; output names in subfolders, clashing with an
input, or over files already there.

Known changes between the builds can be allowed by name; an allowed
difference is counted and listed apart and does not fail the comparison:

  --allow-pdf-no-book  a PDF run whose selection leaves no sheet wrote empty
                       PDF files and reported "This file prints nothing";
                       it now writes no file and reports "`X' produced no
                       file, since the input file did not contain the
                       requested pages."

  --allow-no-embedded-module
                       a program copied away without its module/ folder
                       read PDF with the module it carried; it now stops
                       with "cannot load the PDF module" and writes nothing
  --allow-new-help     a run whose whole output is the text of --help, the
                       new build's own differing from the old's (the text
                       itself is to be read by a person)

Exit status: 0 when no case differs (allowed changes aside), 1 otherwise,
2 on a usage error.
"""
import argparse
import difflib
import multiprocessing
import os
import random
import re
import resource
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import pdfutil  # noqa: E402
import qstest  # noqa: E402

DELIVERABLES = qstest.DELIVERABLES
RUN_TIMEOUT = 60
# No run may fill the disk that it shares: a larger output file is a write
# error of the run (the program ignores SIGXFSZ), the same for both builds.
FILE_SIZE_LIMIT = 256 << 20
ENV = {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "HOME": "/nonexistent"}

# ---------------------------------------------------------------------------
# Structured PostScript inputs

# Creator lines: every producer the program knows, with variants its
# patterns take, and near misses that fall to the unknown source.
CREATORS = [
    b"%%Creator: Windows PSCRIPT",
    b"%%Creator: PSCRIPT.DRV Version 4.0",
    b"%%Creator: ADOBEPS4.DRV Version 4.50",
    b"%%Creator: PScript5.dll Version 5.2.2",
    b"%%Creator: pscript.DLL Version 6.0",
    b"%%Creator: QuireStitch, using input from:",
    b"%%Creator: devps (Pipeline Associates, Inc.)",
    b"%%Creator: devps Pipeline Associates, Inc.",
    b"%%Creator: GNU Enscript 1.6.6",
    b"%%Creator: GNU enscript 1.6.1",
    b"%%Creator: GPL Ghostscript 10.00.0 (ps2write)",
    b"%%Creator: Artifex Ghostscript 9.5 (eps2write)",
    b"% Produced by poppler pdftops version: 22.02.0 (http://poppler.freedesktop.org)",
    b"%Produced by poppler pdftops version: 0.8",
    b"%%Creator: cairo 1.16.0 (https://cairographics.org)",
    b"%%Creator: groff version 1.23.0",
    b"%%Creator: dvips(k) 2023.1 Copyright 2023 Radical Eye Software",
    b"%%Creator: a2ps version 4.14",
    # near misses and strangers
    b"%%Creator: groff version x",
    b"%%Creator: Cairo 1.2",
    b"%%creator: dvips",
    b"%%Creator: PScript5.dll Version 4.0",
    b"%%Creator: PSCRIPT.DRV Version 4.0 ",
    b"%%Creator:dvips",
    b"%%Creator: Ghostscript (pswrite)",
    b"%%Creator: Some Writer 3.1",
    b"%%Creator: ",
    b"%%Creator: (x) \xe9\xff",
]

EJECTS = [b"showpage", b"EJ", b"LH", b"EP", b"S", b"pdfEndPage", b""]

FIRST_LINES = [b"%!PS-Adobe-3.0", b"%!PS-Adobe-2.0", b"%!PS", b"%!",
               b"%!PS-Adobe-3.0 EPSF-3.0", b"%!ps", b"% no header",
               b"\xef\xbb\xbf%!PS-Adobe-3.0", b"\x04%!PS-Adobe-3.0",
               b"%%Page: 1 1", b"", b"%PDF-1.4 (not really)"]


def page_labels(rng, n):
    """The labels of n pages, as texts of the %%Page line."""
    kind = rng.choice(["seq", "seq", "seq", "from", "shuffle", "roman",
                       "mixed", "overflow", "negative", "big", "empty",
                       "repeat"])
    if kind == "seq":
        return [b"%d" % (i + 1) for i in range(n)]
    if kind == "from":
        k = rng.choice([0, 2, 29990, 29999, 30000, 30001, 1073741823,
                        1073741824, 2147483646])
        return [b"%d" % (k + i) for i in range(n)]
    if kind == "shuffle":
        labels = [b"%d" % (i + 1) for i in range(n)]
        rng.shuffle(labels)
        return labels
    if kind == "repeat":
        return [b"%d" % rng.randint(0, 4) for _ in range(n)]
    if kind == "roman":
        romans = [b"i", b"ii", b"iii", b"iv", b"v", b"vi", b"vii", b"viii"]
        return [romans[i] if i < len(romans) else b"%d" % i for i in range(n)]
    if kind == "overflow":
        return [rng.choice([b"2147483648", b"4294967297", b"99999999999999",
                            b"-2147483649", b"9" * 40, b"%d" % (i + 1)])
                for i in range(n)]
    if kind == "negative":
        return [b"%d" % rng.randint(-5, 5) for _ in range(n)]
    if kind == "big":
        return [b"%d" % rng.choice([30000, 30001, 40000, 1 << 30, 7])
                for _ in range(n)]
    if kind == "empty":
        return [rng.choice([b"", b" ", b"?"]) for _ in range(n)]
    # mixed
    return [rng.choice([b"%d" % (i + 1), b"(%d)" % (i + 1), b"+3", b"1a",
                        b"007", b"x", b"-0", b"0x10", b"%d.5" % i,
                        b"\xe9"]) for i in range(n)]


def page_line(rng, label, ordinal):
    form = rng.random()
    if form < 0.85:
        return b"%%Page: " + label + b" %d" % ordinal
    return rng.choice([b"%%Page:" + label + b" %d" % ordinal,
                       b"%%Page: " + label,
                       b"%%Page:",
                       b"%%Page",
                       b"%%Page: " + label + b"  %d  " % ordinal,
                       b"\t%%Page: " + label + b" %d" % ordinal,
                       b" %%Page: " + label + b" %d" % ordinal,
                       b"%%PageX: 1 1"])


def embedded_document(rng, depth, unterminated=False):
    """The lines of a document embedded in a page, its own pages and
    trailer included; the outermost without its closing line if
    unterminated."""
    lines = [b"%%BeginDocument: fig" + b"%d" % depth + b".eps",
             b"%!PS-Adobe-3.0 EPSF-3.0", b"%%BoundingBox: 0 0 100 100",
             b"%%Pages: 1", b"%%EndProlog", b"%%Page: 1 1", b"0 0 moveto"]
    if depth < 2 and rng.random() < 0.3:
        lines += embedded_document(rng, depth + 1)
    lines += [b"showpage", b"%%Trailer", b"%%Pages: 1", b"%%EOF"]
    if not unterminated:
        lines.append(b"%%EndDocument")
    return lines


def filler_lines(rng, size):
    """About size bytes of PostScript comment and data lines."""
    if size <= 0:
        return []
    block = [b"%% " + b"%032x" % rng.getrandbits(128) for _ in range(32)]
    block += [b"%d %d moveto (text %d) show" % (rng.randint(0, 500),
                                                rng.randint(0, 700), i)
              for i in range(16)]
    block_size = sum(len(b) + 1 for b in block)
    reps, rest = divmod(size, block_size)
    return block * reps + block[:rest * len(block) // block_size]


def ps_document(rng, size_class=None):
    """A random document and a word about it."""
    n = rng.choice([0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 16, 17, 20, 21,
                    24, 31, 40, 41, 59, 60])
    if size_class is None:
        size_class = rng.choices(["tiny", "small", "medium", "large"],
                                 [50, 35, 12, 3])[0]
    target = {"tiny": 0, "small": rng.randint(1000, 20000),
              "medium": rng.randint(66000, 300000),
              "large": rng.randint(1 << 20, 4 << 20)}[size_class]
    creator_index = rng.randrange(len(CREATORS))
    eject = rng.choice(EJECTS)
    lines = []
    if rng.random() < 0.96:
        lines.append(FIRST_LINES[0] if rng.random() < 0.85
                     else rng.choice(FIRST_LINES))
    header = []
    if rng.random() < 0.9:
        header.append(CREATORS[creator_index])
    if rng.random() < 0.15:
        header.insert(rng.randint(0, len(header)), rng.choice(CREATORS))
    header.append(b"%%Title: random " + b"%d" % rng.randint(0, 999))
    header.append(rng.choice([b"%%Pages: %d" % n, b"%%Pages: (atend)",
                              b"%%Pages: %d" % (n + 3), b"%%Pages:"]))
    if rng.random() < 0.7:
        header.append(b"%%EndComments")
    lines += header
    prolog = [b"%%BeginProlog", b"/EJ {showpage} def /LH {showpage} def",
              b"/EP {showpage} def /S {showpage} def"]
    prolog += [b"/d%d {%d} def" % (i, i) for i in range(rng.randint(0, 30))]
    if rng.random() < 0.1:
        prolog += embedded_document(rng, 0)
    if rng.random() < 0.1:
        prolog.append(rng.choice(CREATORS))  # a later creator line
    lines += prolog
    if rng.random() < 0.85:
        lines.append(b"%%EndProlog")
    if rng.random() < 0.7:
        lines += [b"%%BeginSetup", b"<< /PageSize [595 842] >> setpagedevice",
                  b"%%EndSetup"]
    win311 = creator_index == 0
    unterminated = rng.random() < 0.05
    per_page = target // max(n, 1)
    labels = page_labels(rng, n)
    for i in range(n):
        lines.append(page_line(rng, labels[i], i + 1))
        if rng.random() < 0.2:
            lines += [b"%%PageBoundingBox: 0 0 595 842", b"%%BeginPageSetup",
                      b"%%EndPageSetup"]
        lines.append(b"(page %d) show" % (i + 1))
        if win311 and rng.random() < 0.7:
            lines += [b"SVDoc restore /SVDoc save def"]
        if rng.random() < 0.08:
            lines += embedded_document(rng, 0, unterminated)
            unterminated = False
        if rng.random() < 0.03:
            lines.append(b"%%EndDocument")  # a stray one
        if rng.random() < 0.02:
            lines.append(b"x" * rng.choice([100000, 70000]))
        if per_page:
            lines += filler_lines(rng, per_page)
        if eject:
            lines.append(eject)
        if rng.random() < 0.2:
            lines.append(b"%%PageTrailer")
    if n == 0 and target:
        lines += filler_lines(rng, target)
    if rng.random() < 0.85:
        lines.append(b"%%Trailer")
        if win311:
            lines.append(b"SVDoc restore")
        if rng.random() < 0.7:
            lines.append(b"%%Pages: %d" % n)
        lines.append(b"%%EOF")
    # Bytes the reader drops or strips.
    if rng.random() < 0.15:
        for _ in range(rng.randint(1, 6)):
            k = rng.randrange(len(lines))
            at = rng.randint(0, len(lines[k]))
            lines[k] = lines[k][:at] + b"\0" + lines[k][at:]
    if rng.random() < 0.1:
        for _ in range(rng.randint(1, 4)):
            k = rng.randrange(len(lines))
            lines[k] = rng.choice([b"\t", b"\x04", b"\x0c", b"\x1b", b"\x01",
                                   b"\x1f\t"]) + lines[k]
    ends = rng.choices(["lf", "crlf", "cr", "mixed"], [60, 18, 10, 12])[0]
    if ends == "mixed":
        seps = [rng.choice([b"\n", b"\r\n", b"\r", b"\n\r"])
                for _ in range(len(lines))]
    else:
        sep = {"lf": b"\n", "crlf": b"\r\n", "cr": b"\r"}[ends]
        seps = [sep] * len(lines)
    data = b"".join(line + s for line, s in zip(lines, seps))
    tail = rng.random()
    if tail < 0.08 and data:
        data = data[:-len(seps[-1])]  # no final line end
    elif tail < 0.14 and data:
        data = data[:rng.randint(len(data) // 2, len(data))]  # cut off
    elif tail < 0.17:
        data += b"\x04"
    elif tail < 0.19:
        data += b"trailing junk after the end\n\x00\x00"
    word = "PS %d pages %s %s %d bytes" % (n, size_class, ends, len(data))
    return data, word


# ---------------------------------------------------------------------------
# PDF inputs

PAPER = [pdfutil.A4_PDF, pdfutil.LETTER_PDF, (420.94, 595.28), (842, 595),
         (792, 612), (100, 50), (300, 300), (595.276, 841.89)]


def pdf_input(rng):
    n = rng.choices([0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 20, 33, 60],
                    [1, 8, 6, 6, 8, 6, 5, 6, 5, 5, 4, 4, 3, 2])[0]
    mixed = rng.random() < 0.3
    base = rng.choice(PAPER)
    rotations = [0] * 6 + [90, 180, 270, -90, 360, 45]
    rotate_all = rng.random() < 0.2
    rot = rng.choice(rotations)
    pages = []
    for _ in range(n):
        size = rng.choice(PAPER) if mixed else base
        media = (0, 0) + tuple(size)
        crop = None
        if rng.random() < 0.15:
            crop = (10, 20, size[0] - 30, size[1] - 5)
        r = rot if rotate_all else (rng.choice(rotations) if mixed else 0)
        pages.append((media, crop, r))
    first = rng.choice([1, 1, 1, 5, 30000])
    version = rng.choice(["1.3", "1.4", "1.5", "1.7", "2.0"])
    info = ({"Title": "t%d" % rng.randint(0, 99), "Producer": "random"}
            if rng.random() < 0.3 else None)
    compress = rng.random() < 0.8
    pad = rng.random() < 0.12
    dicts, contents = [], []
    for i, (media, crop, r) in enumerate(pages):
        d = "/MediaBox [%s]" % " ".join(pdfutil._num(v) for v in media)
        if crop:
            d += " /CropBox [%s]" % " ".join(pdfutil._num(v) for v in crop)
        if r:
            d += " /Rotate %d" % r
        dicts.append(d + " /Resources << >>")
        body = pdfutil.page_content(first + i, crop or media)
        if pad:
            body += b"% filler\n" * (70000 // max(n, 1) // 9 + 1)
        contents.append(body)
    data = pdfutil.pdf_document(dicts, contents, version, info,
                                compress=compress and not pad)
    damage = rng.random()
    note = ""
    if damage < 0.05:
        data = data[:rng.randint(len(data) // 2, len(data) - 1)]
        note = " cut"
    elif damage < 0.08:
        data = data.replace(b"xref\n", b"xfer\n")
        note = " bad-xref"
    elif damage < 0.1:
        data = b"%PDF-1.4\n" + bytes(rng.getrandbits(8) for _ in range(200))
        note = " garbage"
    word = "PDF %d pages%s%s%s %d bytes" % (
        n, " mixed" if mixed else "", " rotate" if rotate_all else "",
        note, len(data))
    return data, word


# ---------------------------------------------------------------------------
# Command lines

def count_value(rng, letter):
    if rng.random() < 0.85:
        # Blank pages by the billion make a book of one signature (-s0)
        # write for ever: huge counts are signature sizes only.
        huge = ["99999999999", "2147483647", "2147483648"]
        return rng.choice(["0", "1", "2", "3", "4", "5", "7", "8", "12", "20",
                           "100", "3x", "007", "1000"] +
                          (huge if letter == "s" else []))
    return rng.choice(["", "-5", "+1", "x", " 3"])


def decimal_value(rng):
    if rng.random() < 0.85:
        return rng.choice(["210", "297", "100.5", "8.5", "11", "-10", ".5",
                           ".", "-", "+3", "1e2", "1e400", "0", "-0",
                           "210mm", "0x1p3", "1e-400", "+.5e1", "5", "-100",
                           "25", "12.25", "1,5", "3.", "-1e-3", "0.0001"])
    return rng.choice(["", "x", "nan", "inf", "e5", " 1"])


def page_value(rng):
    if rng.random() < 0.08:
        k = rng.choice([31, 32, 32, 33])
        return ",".join(str(rng.randint(0, 60)) for _ in range(k))
    if rng.random() < 0.8:
        return rng.choice(["1-4", "5-10", "10-10", "5-", "-7", "-", "3",
                           "1,2,3", "3,8,12", "40000-", "0-2147483647",
                           "99999999999", "0", "2", "7", "1-1", "30000-30001",
                           "2,4,6,8,10", "1-60", "-0", "0-", "2-3", "12-",
                           "-2", "1,1,1", "30001", "2147483647,1"])
    return rng.choice(["10-5", "5x", "5-7x", "1,2x", "1,2-3", "1-2,3", "",
                       "x", "+5", "1,,2", "1,", "1-2-3", "1,2,"])


def out_value(rng, inputs):
    stems = [os.path.splitext(i)[0] for i in inputs if i not in ("-",)]
    choices = ["out", "out", "sub/out", "sub/out", "missing/out", "", "-",
               ".hidden", "x y", "psprint", "sub/", "book_1", "ps", "sub/sub"]
    if stems:
        choices.append(rng.choice(stems))
    return rng.choice(choices)


def random_flag(rng, inputs):
    letter = rng.choices(
        ["a", "b", "s", "p", "d", "2", "l", "r", "w", "h", "g", "x", "y",
         "m", "o", "unknown", "help"],
        [6, 6, 6, 14, 7, 5, 4, 4, 4, 4, 3, 3, 3, 4, 5, 1, 0.5])[0]
    if letter in "abs":
        return "-" + letter + count_value(rng, letter)
    if letter == "p":
        return "-p" + page_value(rng)
    if letter in "d2lr":
        return "-" + letter + rng.choice(["", "", "", "x", "eft", "0"])
    if letter in "whgxym":
        return "-" + letter + decimal_value(rng)
    if letter == "o":
        return "-o" + out_value(rng, inputs)
    if letter == "unknown":
        return rng.choice(["-q", "-c", "-1", "-3", "--", "-B", "-Z", "-P2",
                           "--fit=a4", "--binding=left", "-\x01", "-\xe9"])
    return rng.choice(["--help", "--version", "--helpx", "--Version"])


def program_name(rng):
    if rng.random() < 0.9:
        stem = rng.choice(["book", "Book", "b", "copy", "Copy", "c",
                           "folder", "F", "glue", "g", "Glue", "bOOK"])
    else:
        stem = rng.choice(["quirestitch", "psbook", "1book", "", "xyz"])
    folder = rng.choice(["", "", "", "./", "/usr/local/bin/", "C:\\bin\\",
                         "a:", "dir\\sub/"])
    suffix = rng.choice(["", "", "", ".exe", "-a4", "_x", "-"])
    return folder + stem + suffix


def argument_file_text(rng, words):
    out = []
    for w in words:
        if w == "" or any(c in w for c in " \t") or rng.random() < 0.2:
            q = rng.choice(["'", '"']) if "'" not in w else '"'
            w = q + w + q
        out.append(w)
        out.append(rng.choice([" ", "  ", "\t", "\n", "\r\n", " \n "]))
    text = "".join(out)
    if rng.random() < 0.1:
        text += rng.choice(["'unterminated", '"x y', "@nested"])
    return text.encode("latin-1")


class Case:
    """Everything one run needs: the folder's contents, standard input,
    the deliverable, argument 0 and the arguments."""

    def __init__(self, index, seed):
        rng = random.Random("%s:%d" % (seed, index))
        self.index = index
        self.deliverable = rng.choice(DELIVERABLES)
        self.argv0 = program_name(rng)
        self.files = {}    # relative name -> bytes
        self.dirs = ["sub"] if rng.random() < 0.6 else []
        self.links = {}    # relative name -> target
        self.stdin_kind = "null"
        self.stdin = b""
        self.alone = False  # run a copy of the executable without module/
        self.words = []
        self.pdf_first = False  # as far as the inputs tell, not the flags
        self._make(rng)

    def _make(self, rng):
        pdf = rng.random() < 0.25
        count = rng.choices([0, 1, 2, 3, 4], [2, 62, 20, 10, 6])[0]
        inputs = []
        stdin_used = False
        for i in range(count):
            kind = rng.random()
            if kind < 0.1 and not stdin_used:
                inputs.append("-")
                stdin_used = True
                data, word = pdf_input(rng) if pdf else ps_document(rng)
                self.stdin_kind = rng.choice(["pipe", "pipe", "file"])
                self.stdin = data
                self.words.append("stdin(%s): %s" % (self.stdin_kind, word))
                continue
            if kind < 0.13:
                inputs.append(rng.choice(["-", "missing.ps", "sub", "@x",
                                          "-2", "-o"]))
                if inputs[-1] == "sub" and "sub" not in self.dirs:
                    self.dirs.append("sub")
                continue
            if kind < 0.16 and inputs and inputs[-1] != "-":
                inputs.append(inputs[-1])  # the same file twice
                continue
            # A PDF run sometimes meets a PostScript input and the other way
            # round: a merge the program refuses.
            this_pdf = pdf != (rng.random() < 0.05)
            ext = ".pdf" if this_pdf else ".ps"
            name = rng.choices(["in%d" % i, "doc %d" % i, "sub/in%d" % i,
                                "psprint", "psprint_1", "psprint_2", "out"],
                               [60, 10, 10, 3, 3, 3, 5])[0] + ext
            if rng.random() < 0.05:
                name = name[:-len(ext)]
            if name.startswith("sub/") and "sub" not in self.dirs:
                self.dirs.append("sub")
            data, word = pdf_input(rng) if this_pdf else ps_document(rng)
            self.files[name] = data
            inputs.append(name)
            self.words.append("%s: %s" % (name, word))
        if inputs and inputs[0] != "-" and inputs[0] in self.files:
            self.pdf_first = self.files[inputs[0]].startswith(b"%PDF-")
        elif inputs and inputs[0] == "-":
            self.pdf_first = self.stdin.startswith(b"%PDF-")
        if self.pdf_first and rng.random() < 0.1:
            self.alone = True
        if self.stdin_kind == "null" and rng.random() < 0.3:
            self.stdin_kind = "pipe"
        args = []
        if rng.random() < 0.35:
            args.append(rng.choice(["-B", "-C", "-F", "-G", "-A", "-Bxyz",
                                    "-Cx", "-B", "-C", "-F", "-G",
                                    "-c", "-g5", "--help", "--version",
                                    "-Q"]))
        args += [random_flag(rng, inputs)
                 for _ in range(rng.choices(range(8),
                                            [18, 22, 20, 15, 10, 7, 5, 3])[0])]
        args += inputs
        if rng.random() < 0.05:
            args.append(random_flag(rng, inputs))  # a flag among the inputs
        if args and rng.random() < 0.1:
            lo = rng.randrange(len(args))
            hi = rng.randint(lo + 1, len(args))
            name = rng.choice(["opts", "args.txt", "sub/args"])
            if name.startswith("sub/") and "sub" not in self.dirs:
                self.dirs.append("sub")
            self.files[name] = argument_file_text(rng, args[lo:hi])
            args[lo:hi] = ["@" + name]
        if rng.random() < 0.04:
            args.insert(rng.randint(0, len(args)),
                        rng.choice(["@missing", "@", "@sub", "@@opts"]))
        self.args = args
        # Files that are there before the run.
        if rng.random() < 0.1:
            self.files.setdefault("psprint_1.ps", b"an older output\n")
            self.files.setdefault("psprint.pdf", b"%PDF-older output\n")
        if rng.random() < 0.04:
            self.links[rng.choice(["psprint.ps", "psprint_1.ps",
                                   "psprint_2.pdf"])] = "/dev/full"
        if rng.random() < 0.03:
            self.links["out.ps"] = "nowhere/target.ps"

    def describe(self):
        return "case %d: %s as %s: %s%s" % (
            self.index, self.deliverable, shlex.quote(self.argv0),
            " ".join(shlex.quote(a) for a in self.args),
            "" if self.stdin_kind == "null" else
            " < (%s, %d bytes)" % (self.stdin_kind, len(self.stdin)))


# ---------------------------------------------------------------------------
# Running and comparing

class Outcome:
    def __init__(self, status, out, err, tree):
        self.status = status  # "exit N", "signal N" or "timeout"
        self.out = out
        self.err = err
        self.tree = tree      # relative name -> (kind, mode, bytes or target)


def populate(folder, case):
    os.makedirs(folder)
    for d in case.dirs:
        os.makedirs(os.path.join(folder, d), exist_ok=True)
    for rel, data in case.files.items():
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for rel, target in case.links.items():
        path = os.path.join(folder, rel)
        if not os.path.lexists(path):
            os.symlink(target, path)


def snapshot(folder):
    tree = {}
    for root, dirs, names in os.walk(folder):
        for n in sorted(dirs + names):
            path = os.path.join(root, n)
            rel = os.path.relpath(path, folder)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                tree[rel] = ("link", 0, os.readlink(path).encode())
            elif stat.S_ISDIR(st.st_mode):
                tree[rel] = ("dir", stat.S_IMODE(st.st_mode), b"")
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    tree[rel] = ("file", stat.S_IMODE(st.st_mode), f.read())
            else:
                tree[rel] = ("other", stat.S_IMODE(st.st_mode), b"")
    return tree


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE,
                       (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def run_once(case, build, folder, extra, bindir):
    populate(folder, case)
    executable = os.path.join(build, case.deliverable)
    if case.alone:
        os.makedirs(bindir, exist_ok=True)
        copy = os.path.join(bindir, case.deliverable)
        shutil.copy2(executable, copy)
        executable = copy
    args = list(case.args)
    if extra:
        # After what only the first argument can be; before an argument
        # file's words, which may hold an action flag of their own.
        first = args[0] if args else ""
        at = 1 if (re.match(r"-[A-Z]", first)
                   or first in ("--help", "--version")) else 0
        args[at:at] = extra
    stdin_path = os.path.join(os.path.dirname(folder), "stdin.bin")
    kwargs = {}
    if case.stdin_kind == "pipe":
        kwargs["input"] = case.stdin
    elif case.stdin_kind == "file":
        with open(stdin_path, "wb") as f:
            f.write(case.stdin)
        kwargs["stdin"] = open(stdin_path, "rb")
    else:
        kwargs["stdin"] = subprocess.DEVNULL
    def limit_output():
        # A book of a billion blank sheets is a write error, not a full disk.
        import resource
        resource.setrlimit(resource.RLIMIT_FSIZE, (256 << 20, 256 << 20))
    try:
        proc = subprocess.run([case.argv0] + args, executable=executable,
                              cwd=folder, env=ENV, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=RUN_TIMEOUT,
                              preexec_fn=limit_output, **kwargs)
        rc = proc.returncode
        status = "exit %d" % rc if rc >= 0 else "signal %d" % -rc
        out, err = proc.stdout, proc.stderr
    except subprocess.TimeoutExpired as e:
        status, out, err = "timeout", e.stdout or b"", e.stderr or b""
    finally:
        if "stdin" in kwargs and kwargs["stdin"] is not subprocess.DEVNULL:
            kwargs["stdin"].close()
    return Outcome(status, out, err, snapshot(folder))


def is_text(data):
    return b"\0" not in data[:8192]


def short_diff(a, b, limit=14):
    if is_text(a) and is_text(b) and len(a) + len(b) < 8 << 20:
        lines = list(difflib.unified_diff(
            a.decode("latin-1").splitlines(True),
            b.decode("latin-1").splitlines(True), "old", "new", n=1))
        shown = [repr(l)[1:-1] if not l.startswith(("---", "+++", "@@"))
                 else l.rstrip("\n") for l in lines[:limit]]
        if len(lines) > limit:
            shown.append("... (%d more diff lines)" % (len(lines) - limit))
        if shown:
            return shown
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y),
              min(len(a), len(b)))
    return ["sizes %d and %d, first difference at byte %d" % (len(a), len(b),
                                                              at),
            "old: %r" % a[max(0, at - 16):at + 32],
            "new: %r" % b[max(0, at - 16):at + 32]]


def differences(old, new):
    """(field, diff lines) for each way the outcomes differ."""
    found = []
    if old.status != new.status:
        found.append(("status", ["old: %s" % old.status,
                                 "new: %s" % new.status]))
    for field in ("out", "err"):
        a, b = getattr(old, field), getattr(new, field)
        if a != b:
            found.append(("std" + field, short_diff(a, b)))
    names_old, names_new = set(old.tree), set(new.tree)
    if names_old != names_new:
        found.append(("files", ["only old: %s" % sorted(names_old - names_new),
                                "only new: %s" % sorted(names_new - names_old)]))
    for name in sorted(names_old & names_new):
        (ko, mo, do), (kn, mn, dn) = old.tree[name], new.tree[name]
        if (ko, mo) != (kn, mn):
            found.append(("file %s" % name, ["old: %s %o" % (ko, mo),
                                             "new: %s %o" % (kn, mn)]))
        elif do != dn:
            found.append(("file %s" % name, short_diff(do, dn)))
    return found


# Allowed changes: name -> test of (case, old, new), true when the whole
# difference is that change.

NOTHING_REPORT = re.compile(
    rb"`([^'\n]*)' produced (?:one file, `([^'\n]*)'|the files `([^'\n]*)' "
    rb"and `([^'\n]*)')\.\n(?:This file prints|These files print) nothing, "
    rb"since the input file did not contain the requested pages\.\n\Z")


def pdf_no_book(case, old, new):
    # A PDF run: the report of its first input says so.
    if not re.match(rb"Input file `[^'\n]*' is a PDF document", old.out):
        return False
    if old.status != "exit 0" or new.status != "exit 0":
        return False
    if old.err != new.err:
        return False
    m = NOTHING_REPORT.search(old.out)
    if not m:
        return False
    written = [n.decode("latin-1") for n in m.groups()[1:] if n is not None]
    if not all(n.endswith(".pdf") and n in old.tree for n in written):
        return False
    # What the old run wrote over goes back to what was there before.
    expected = dict(old.tree)
    for n in written:
        del expected[n]
        if n in case.links:
            expected[n] = ("link", 0, case.links[n].encode())
        elif n in case.files and n in new.tree:
            if new.tree[n][2] != case.files[n]:
                return False
            expected[n] = new.tree[n]
    report = (b"`" + m.group(1) + b"' produced no file, since the input file"
              b" did not contain the requested pages.\n")
    return (new.tree == expected
            and new.out == old.out[:m.start()] + report)


MODULE_MISSING = (b"Error: cannot load the PDF module: it is neither in "
                  b"module/ nor in ../lib/quirestitch/ beside the program\n")


def no_embedded_module(case, old, new):
    """A program copied away without its module folder read PDF with the
    module it carried; it now loads only the file beside it, and stops."""
    if not case.alone or new.status != "exit 1" or new.out != b"":
        return False
    if new.err != MODULE_MISSING or old.err == MODULE_MISSING:
        return False
    # Nothing written: the folder holds what the case put there.
    for name, (kind, _, data) in new.tree.items():
        if kind == "file" and case.files.get(name) != data:
            return False
        if kind == "link" and case.links.get(name, "").encode() != data:
            return False
    return all(name in new.tree for name in case.files)


def help_text(build, case):
    proc = subprocess.run([case.argv0, "--help"],
                          executable=os.path.join(build, case.deliverable),
                          cwd="/", env=ENV, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=RUN_TIMEOUT)
    return proc.stdout


def new_help(case, old, new):
    """A run whose whole output is the text of --help, in each build its
    own: the new text is to be read, not compared."""
    return (old.status == new.status == "exit 0" and old.err == new.err
            and old.tree == new.tree and old.out != new.out
            and old.out == help_text(case.old_build, case)
            and new.out == help_text(case.new_build, case))


ALLOWANCES = {"pdf-no-book": pdf_no_book,
              "no-embedded-module": no_embedded_module,
              "new-help": new_help}


def run_case(job):
    """The result of one case; a case the tool could not run (a full disk,
    say) has the field "not run" and no allowance."""
    index, seed = job[:2]
    try:
        return compare_case(*job)
    except Exception as e:  # noqa: BLE001 -- reported as the case's result
        case = Case(index, seed)
        return (index, case.describe(), case.words,
                [("not run", ["%s: %s" % (type(e).__name__, e)])], None, None,
                "not run")


def run_pair(case, casedir, old_build, new_build, extra, suffix=""):
    """Runs the old build, then the new, in the same path; each folder is
    then renamed to old or new (with the suffix)."""
    run = os.path.join(casedir, "run")
    outcomes = []
    for label, build, more in (("old", old_build, []),
                               ("new", new_build, extra)):
        outcomes.append(run_once(case, build, run, more,
                                 os.path.join(casedir, "bin-" + label)))
        os.rename(run, os.path.join(casedir, label + suffix))
    return outcomes


def compare_case(index, seed, old_build, new_build, extra, keep_dir, allowed):
    case = Case(index, seed)
    case.old_build, case.new_build = old_build, new_build
    casedir = tempfile.mkdtemp(prefix="qs-cmp-%d-" % index)
    try:
        old, new = run_pair(case, casedir, old_build, new_build, extra)
        found = differences(old, new)
        allowance = None
        if found:
            allowance = next((name for name in allowed
                              if ALLOWANCES[name](case, old, new)), None)
        if found and allowance is None:
            # A difference that a second run of the same build shows too
            # is no change between the builds: the case or the machine
            # (a full disk, a timeout) is to blame.
            old2, new2 = run_pair(case, casedir, old_build, new_build, extra,
                                  "-again")
            for label, first, second in (("old", old, old2),
                                         ("new", new, new2)):
                again = differences(first, second)
                if again:
                    found.append(("unstable: two runs of the %s build differ"
                                  % label, ["in " + ", ".join(
                                      f for f, _ in again)]))
        kept = None
        if found and allowance is None and keep_dir:
            kept = os.path.join(keep_dir, "case-%d" % index)
            shutil.rmtree(kept, ignore_errors=True)
            shutil.move(casedir, kept)
            with open(os.path.join(kept, "command.txt"), "w") as f:
                f.write(case.describe() + "\n")
                f.write("\n".join(case.words) + "\n")
            for label, o in (("old", old), ("new", new)):
                for field, data in (("status", o.status.encode() + b"\n"),
                                    ("stdout", o.out), ("stderr", o.err)):
                    with open(os.path.join(kept, "%s.%s" % (label, field)),
                              "wb") as f:
                        f.write(data)
        return (index, case.describe(), case.words, found, allowance, kept,
                old.status)
    finally:
        shutil.rmtree(casedir, ignore_errors=True)


def check_build(folder):
    missing = [d for d in DELIVERABLES
               if not os.access(os.path.join(folder, d), os.X_OK)]
    if missing:
        sys.exit("compare_builds: %s lacks %s" % (folder, ", ".join(missing)))
    return os.path.abspath(folder)


def main():
    p = argparse.ArgumentParser(
        description="Compare two builds of the program on random cases.",
        epilog="The allowed changes are described in the module text.")
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--cases", type=int, default=200)
    p.add_argument("--seed", default="1")
    p.add_argument("--jobs", type=int, default=6)
    p.add_argument("--keep-dir", help="keep the folders of differing cases "
                   "(allowed changes aside) here: old/ and new/ as each run "
                   "left them, command.txt")
    p.add_argument("--extra-args", default="",
                   help="arguments given to every NEW run, before the case's "
                   "flags (after an action flag, --help or --version); "
                   "write --extra-args=-m1 when they begin with '-'. A case "
                   "whose first argument is an argument file gets them "
                   "before its words, where they can change the action")
    p.add_argument("--allow-pdf-no-book", action="store_true",
                   help="allow the known change of a PDF run that writes no "
                   "sheet")
    p.add_argument("--allow-no-embedded-module", action="store_true",
                   help="allow a program copied away without module/ to "
                   "stop at a PDF input")
    p.add_argument("--allow-new-help", action="store_true",
                   help="allow the text of --help to be new")
    p.add_argument("--only", type=int, action="append",
                   help="run only case K of the seed (repeatable)")
    p.add_argument("--verbose", action="store_true",
                   help="also list the allowed differences in full")
    a = p.parse_args()
    old, new = check_build(a.old), check_build(a.new)
    if a.keep_dir:
        os.makedirs(a.keep_dir, exist_ok=True)
        a.keep_dir = os.path.abspath(a.keep_dir)
    allowed = [name for name in ALLOWANCES
               if getattr(a, "allow_" + name.replace("-", "_"))]
    extra = shlex.split(a.extra_args)
    indices = a.only or range(a.cases)
    jobs = [(i, a.seed, old, new, extra, a.keep_dir, allowed) for i in indices]
    results = []
    with multiprocessing.Pool(max(1, min(a.jobs, 6))) as pool:
        for r in pool.imap_unordered(run_case, jobs, chunksize=4):
            results.append(r)
    results.sort()
    not_run = [r for r in results if r[6] == "not run"]
    differing = [r for r in results
                 if r[3] and r[4] is None and r[6] != "not run"]
    allowed_found = [r for r in results if r[3] and r[4] is not None]
    statuses = {}
    for r in results:
        statuses[r[6]] = statuses.get(r[6], 0) + 1
    for index, line, words, found, allowance, kept, _ in differing + (
            allowed_found if a.verbose else []) + not_run:
        print("=" * 72)
        print(line + (" [allowed: %s]" % allowance if allowance else ""))
        for w in words:
            print("  input " + w)
        if kept:
            print("  kept in " + kept)
        for field, diff in found:
            print("  differs: " + field)
            for d in diff:
                print("    " + d)
    if allowed_found and not a.verbose:
        print("allowed changes (%d):" % len(allowed_found))
        for r in allowed_found:
            print("  [%s] %s" % (r[4], r[1]))
    print("old statuses: " + ", ".join("%s: %d" % kv
                                       for kv in sorted(statuses.items())))
    print("%d cases, %d differences%s%s" % (
        len(results), len(differing),
        " (and %d allowed changes)" % len(allowed_found)
        if allowed_found else "",
        ", %d cases not run" % len(not_run) if not_run else ""))
    return 1 if differing or not_run else 0


if __name__ == "__main__":
    sys.exit(main())
