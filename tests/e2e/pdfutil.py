"""PDF documents for the end-to-end tests, and what a PDF output shows.

`numbered_pdf` writes pages whose visible box is a grid of 3 by 4 coloured
cells: the red part of a cell tells the page (from 1), the green part its
column and the blue part its row, so that a half of a side tells which page
it shows and whether upright or turned (`read_half`). `render` rasterises a
PDF with pdftoppm; `producer_pdfs` makes small documents with real
producers: groff, Ghostscript's pdfwrite and cairo.
"""
import os
import subprocess
import tempfile
import zlib

import gsutil

A4_PDF = (595.276, 841.89)    # the A4 of PDF producers, in points
LETTER_PDF = (612.0, 792.0)


def cell_colour(page, row, column):
    return (30 + (page * 53) % 200, 20 + 110 * column, 20 + 75 * row)


def _num(v):
    s = ("%.4f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def page_content(k, box):
    llx, lly, urx, ury = box
    cw, ch = (urx - llx) / 3, (ury - lly) / 4
    out = []
    for row in range(4):
        for col in range(3):
            r, g, b = cell_colour(k, row, col)
            out.append("%s %s %s rg %s %s %s %s re f" % (
                _num(r / 255), _num(g / 255), _num(b / 255),
                _num(llx + col * cw), _num(ury - (row + 1) * ch), _num(cw),
                _num(ch)))
    return ("\n".join(out) + "\n").encode()


def pdf_document(page_dicts, contents, version="1.4", info=None,
                 compress=True):
    """A PDF of pages given as dictionary texts (without /Type, /Parent and
    /Contents) and their content streams."""
    objs = []  # bytes of objects 1..n

    def add(body):
        objs.append(body)
        return len(objs)

    add(b"")  # 1: catalog, filled below
    add(b"")  # 2: pages
    kids = []
    for d, c in zip(page_dicts, contents):
        data = zlib.compress(c) if compress else c
        filt = b"/Filter /FlateDecode " if compress else b""
        cid = add(b"<< " + filt + b"/Length %d >>\nstream\n" % len(data) +
                  data + b"\nendstream")
        kids.append(add(("<< /Type /Page /Parent 2 0 R %s /Contents %d 0 R >>"
                         % (d, cid)).encode()))
    objs[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[1] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (
        " ".join("%d 0 R" % k for k in kids), len(kids))).encode()
    info_ref = ""
    if info:
        iid = add(("<< %s >>" % " ".join("/%s (%s)" % kv
                                         for kv in info.items())).encode())
        info_ref = " /Info %d 0 R" % iid
    out = bytearray(b"%%PDF-%s\n%%\xe2\xe3\xcf\xd3\n" % version.encode())
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += ("trailer\n<< /Size %d /Root 1 0 R%s >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objs) + 1, info_ref, xref)).encode()
    return bytes(out)


def numbered_pdf(count, size=A4_PDF, first=1, version="1.4", info=None,
                 pages=None):
    """`count` numbered pages of `size` (points), numbers from `first`; or
    the pages given as (media box, crop box or None, rotate) triples."""
    if pages is None:
        pages = [((0, 0) + tuple(size), None, 0)] * count
    dicts, contents = [], []
    for i, (media, crop, rotate) in enumerate(pages):
        d = "/MediaBox [%s]" % " ".join(_num(v) for v in media)
        if crop:
            d += " /CropBox [%s]" % " ".join(_num(v) for v in crop)
        if rotate:
            d += " /Rotate %d" % rotate
        dicts.append(d + " /Resources << >>")
        contents.append(page_content(first + i, crop or media))
    return pdf_document(dicts, contents, version, info)


def render(data_or_path, dpi=20):
    """The pages of a PDF (bytes or a path) as `gsutil.Side`s, as pdftoppm
    renders their visible boxes."""
    if isinstance(data_or_path, bytes):
        with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
            f.write(data_or_path)
            f.flush()
            return render(f.name, dpi)
    # pdftoppm refuses a document without pages; qpdf counts them.
    pages = subprocess.run(["qpdf", "--show-npages", data_or_path],
                           stdout=subprocess.PIPE, check=True).stdout
    if int(pages) == 0:
        return []
    out = subprocess.run(["pdftoppm", "-cropbox", "-r", str(dpi),
                          data_or_path], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True).stdout
    return gsutil.parse_ppm_stream(out)


def two_up_scale(w, h, magnification=0.0):
    a = w / h if h else 0
    b = 0.5 * h / w if w else 0
    return (magnification + 100) * min(a, b) / 100


def read_half(side, paper, right, count, dpi=20):
    """Which numbered page a half of a side shows, placed as a page of the
    paper's size is placed with no magnification, gutter or shift: (page,
    turned), or None for a blank half. Raises AssertionError on anything
    else, naming the colours found."""
    w, h = paper[0] * 72, paper[1] * 72
    s = two_up_scale(*paper)
    found = {}
    for turned in (False, True):
        colours = []
        for row in range(4):
            for col in range(3):
                u, v = (col + 0.5) / 3, (row + 0.5) / 4
                x, y = u * w, (1 - v) * h          # on the page
                if turned:
                    x, y = w - x, h - y
                xd = -s * y + w / 2 + s * h / 2    # on the sheet side
                yd = s * x + h / 4 - s * w / 2 + (h / 2 if right else 0)
                px = int(xd * dpi / 72)
                py = int((h - yd) * dpi / 72)
                px = min(max(px, 0), side.width - 1)
                py = min(max(py, 0), side.height - 1)
                colours.append(tuple(side.rgb(px, py)))
        found[turned] = colours
    if all(c == (255, 255, 255) for c in found[False]):
        return None
    for turned, colours in found.items():
        k = numbered_page(colours, count)
        if k is not None:
            return (k, turned)
    raise AssertionError("half shows no numbered page: %r" % (found[False],))


def numbered_page(colours, count):
    """The page whose 12 cell colours, row by row, these are (within the
    rounding of a renderer; the red parts of two pages differ by 12 at
    least), or None."""
    def error(k):
        want = [cell_colour(k, r, c) for r in range(4) for c in range(3)]
        return max(abs(a - b) for got, exp in zip(colours, want)
                   for a, b in zip(got, exp))
    best = min(range(1, count + 1), key=error)
    return best if error(best) <= 5 else None


def producer_text(pages):
    """An ms document whose page i carries, below a heading and some text,
    a black box 3 by 1 inches at the left margin, i - 1 inches lower than
    on the first page: a page turned or misplaced shows it elsewhere."""
    parts = []
    for i in range(1, pages + 1):
        parts.append(".NH\nSection %d\n.PP\n%s\n.sp %gi\n"
                     "\\D'P 3i 0 0 1i -3i 0'\n.sp 1.2i\n%s\n" % (
                         i, " ".join("word%d \\fBbold\\fP \\fIitalic\\fP" % j
                                     for j in range(40)),
                         i - 1, "after the box " * 20))
        if i < pages:
            parts.append(".bp\n")
    return "".join(parts).encode()


def producer_pdfs(folder, pages=5):
    """Small documents from real producers: name -> path. groff's own PDF
    output, Ghostscript's pdfwrite of groff's PostScript, and cairo's
    rewrite of groff's PDF; all A4."""
    text = producer_text(pages)
    paths = {}
    groff_pdf = os.path.join(folder, "groff.pdf")
    with open(groff_pdf, "wb") as f:
        subprocess.run(["groff", "-ms", "-Tpdf", "-P-pa4"], input=text,
                       stdout=f, check=True)
    paths["groff"] = groff_pdf
    groff_ps = os.path.join(folder, "groff.ps")
    with open(groff_ps, "wb") as f:
        subprocess.run(["groff", "-ms", "-Tps", "-P-pa4"], input=text,
                       stdout=f, check=True)
    paths["pdfwrite"] = os.path.join(folder, "pdfwrite.pdf")
    subprocess.run(["ps2pdf", "-sPAPERSIZE=a4", groff_ps, paths["pdfwrite"]],
                   check=True)
    paths["cairo"] = os.path.join(folder, "cairo.pdf")
    subprocess.run(["pdftocairo", "-pdf", groff_pdf, paths["cairo"]],
                   check=True)
    return paths


def block_mismatch(a, b, block=4):
    """Blocks of block by block pixels whose mean grey differs by more than
    half the scale between two sides of one size: an edge that moved by a
    pixel changes none, a box in another place many."""
    assert (a.width, a.height) == (b.width, b.height)
    n = 0
    for by in range(0, a.height - block + 1, block):
        for bx in range(0, a.width - block + 1, block):
            d = 0
            for y in range(by, by + block):
                row = 3 * (y * a.width + bx)
                d += sum(a.data[row:row + 3 * block:3]) - sum(
                    b.data[row:row + 3 * block:3])
            if abs(d) > 128 * block * block:
                n += 1
    return n


def black_pixels(side):
    return sum(1 for i in range(0, len(side.data), 3) if side.data[i] < 60)
