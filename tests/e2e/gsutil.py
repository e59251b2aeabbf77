"""Ghostscript as the printer: renders outputs and reads back what it printed.

Every call runs gs with -dSAFER -dBATCH -dNOPAUSE. `render` rasterises a
file at low resolution and returns one `Side` per printed page; `page_texts`
returns the characters drawn on each printed page, in drawing order. Both
raise `GsError` when the interpreter reports a PostScript error.
"""
import html
import os
import re
import shutil
import subprocess
import unittest

# Paper of the two build families, in inches.
A4 = (8.276490001840969, 11.704724409448819)
LETTER = (8.5, 11.0)


class GsError(AssertionError):
    pass


def require(test, *tools):
    """Skips `test` when a tool is missing; under CI a missing tool fails."""
    missing = [t for t in tools if shutil.which(t) is None]
    if not missing:
        return
    message = "missing test partner: " + ", ".join(missing)
    if os.environ.get("CI"):
        test.fail(message)
    raise unittest.SkipTest(message)


def gs(args, timeout=120):
    """Runs gs; returns its standard output. Raises GsError on any error."""
    cmd = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"] + list(args)
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout)
    messages = proc.stderr.decode("latin-1")
    if proc.returncode != 0 or "Error" in messages:
        raise GsError("gs %s: status %d: %s" % (" ".join(args),
                                               proc.returncode,
                                               messages[-2000:]))
    return proc.stdout


def paper_args(paper, fixed=True):
    """Device size of `paper` (inches); `fixed` ignores page-size requests."""
    w, h = paper
    args = ["-dDEVICEWIDTHPOINTS=%.4f" % (w * 72),
            "-dDEVICEHEIGHTPOINTS=%.4f" % (h * 72)]
    if fixed:
        args.append("-dFIXEDMEDIA")
    return args


def named_paper_args(paper):
    """The printer's own paper size, which a document may try to change."""
    return ["-sPAPERSIZE=" + ("a4" if paper == A4 else "letter")]


class Side:
    """One printed page as pixels: `rgb(x, y)` with (0, 0) the top left
    corner of the page as it comes out of the device, portrait."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def rgb(self, x, y):
        i = 3 * (y * self.width + x)
        return self.data[i:i + 3]


def _pnm_token(data, pos):
    while True:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        return data[pos:end], end


def parse_ppm_stream(data):
    """Splits concatenated binary PPM images into `Side`s."""
    sides = []
    pos = 0
    while pos < len(data):
        magic, pos = _pnm_token(data, pos)
        if magic != b"P6":
            raise GsError("not a PPM image at byte %d" % pos)
        w, pos = _pnm_token(data, pos)
        h, pos = _pnm_token(data, pos)
        maxval, pos = _pnm_token(data, pos)
        pos += 1  # the single whitespace byte before the pixels
        w, h = int(w), int(h)
        if int(maxval) != 255:
            raise GsError("unexpected PPM maxval " + maxval.decode())
        size = 3 * w * h
        sides.append(Side(w, h, data[pos:pos + size]))
        pos += size
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
    return sides


def render(path, paper, dpi=20, fixed=True, named=False):
    """The printed pages of `path` on `paper` at `dpi`, as `Side`s."""
    size = named_paper_args(paper) if named else paper_args(paper, fixed)
    out = gs(["-sDEVICE=ppmraw", "-r%d" % dpi, "-sOutputFile=-"] + size +
             [path])
    return parse_ppm_stream(out)


_CHAR = re.compile(rb'<char [^>]*c="([^"]*)"/>')


def page_texts(path, paper, named=True):
    """The characters drawn on each printed page, in drawing order, with
    white space removed (so that rotated text reads as it was written)."""
    size = named_paper_args(paper) if named else paper_args(paper)
    out = gs(["-sDEVICE=txtwrite", "-dTextFormat=0", "-sOutputFile=-"] +
             size + [path])
    texts = []
    for chunk in out.split(b"<page>")[1:]:
        chars = []
        for m in _CHAR.finditer(chunk):
            chars.append(html.unescape(m.group(1).decode("utf-8", "replace")))
        texts.append(re.sub(r"\s+", "", "".join(chars)))
    return texts


def dsc_page_count(ps):
    """The count of the last "%%Pages:" line of a document (bytes)."""
    counts = re.findall(rb"^%%Pages: *(\d+)", ps, re.M)
    if not counts:
        raise AssertionError("no %%Pages count")
    return int(counts[-1])


def files_of_sides(front, back, one_file):
    """Output file -> its sides in print order, given the `front` and `back`
    side of every sheet: one file alternates them; of two files,
    psprint_1.ps holds the back sides and is printed first."""
    if one_file:
        return {"psprint.ps": [x for pair in zip(front, back) for x in pair]}
    return {"psprint_1.ps": list(back), "psprint_2.ps": list(front)}


def ink_by_half(side, fold):
    """Non-white pixels on the left and on the right half of a two-up side,
    split at `fold` pixels from its left edge (the landscape side's left
    edge is the bottom of the device page); a row that straddles the fold
    counts for neither."""
    row = 3 * side.width
    white = b"\xff" * row
    halves = [0, 0]
    for y in range(side.height):
        line = side.data[y * row:(y + 1) * row]
        if line == white:
            continue
        lx = side.height - 1 - y
        if lx + 1 <= fold:
            which = 0
        elif lx >= fold:
            which = 1
        else:
            continue
        halves[which] += sum(1 for x in range(0, row, 3)
                             if line[x:x + 3] != b"\xff\xff\xff")
    return tuple(halves)
