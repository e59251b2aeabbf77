"""PDF documents for the end-to-end tests, and what a PDF output shows.

`numbered_pdf` writes pages whose visible box is a grid of 3 by 4 coloured
cells: the red part of a cell tells the page (from 1), the green part its
column and the blue part its row, so that a half of a side tells which page
it shows and whether upright or turned (`read_half`). `render` rasterises a
PDF with pdftoppm; `producer_pdfs` makes small documents with real
producers: groff, Ghostscript's pdfwrite and cairo.
"""
import functools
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
                 compress=True, head=(), catalog=""):
    """A PDF of pages given as dictionary texts (without /Type, /Parent and
    /Contents) and their content streams (None: the dictionary has its
    /Contents). The objects `head` (bodies as
    bytes) are numbered from 3, so that page dictionaries and the text
    `catalog`, which goes into the catalog, can refer to them."""
    objs = []  # bytes of objects 1..n

    def add(body):
        objs.append(body)
        return len(objs)

    add(b"")  # 1: catalog, filled below
    add(b"")  # 2: pages
    for body in head:
        add(body)
    kids = []
    for d, c in zip(page_dicts, contents):
        if c is None:  # the dictionary has its /Contents
            kids.append(add(("<< /Type /Page /Parent 2 0 R %s >>" % d).encode()))
            continue
        data = zlib.compress(c) if compress else c
        filt = b"/Filter /FlateDecode " if compress else b""
        cid = add(b"<< " + filt + b"/Length %d >>\nstream\n" % len(data) +
                  data + b"\nendstream")
        kids.append(add(("<< /Type /Page /Parent 2 0 R %s /Contents %d 0 R >>"
                         % (d, cid)).encode()))
    objs[0] = b"<< /Type /Catalog /Pages 2 0 R %s>>" % catalog.encode()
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


class Layer:
    """An optional-content group of a layered document: `on` in the default
    configuration (or left to the base state when None), its print and view
    states in its usage (None: none), and whether its mark is drawn through
    a form XObject that carries /OC rather than marked content."""

    def __init__(self, name, on=True, print_state=None, view_state=None,
                 via_form=False):
        self.name = name
        self.on = on
        self.print_state = print_state
        self.view_state = view_state
        self.via_form = via_form


def layer_spot(i):
    """Where the mark of layer i lies on a page: (u, v) of its centre as
    fractions of the visible box from its top left corner, near a corner of
    cell i, away from the cell centres that tell the page."""
    row, col = divmod(i, 3)
    return ((col + 0.2) / 3, (row + 0.2) / 4)


def layered_pdf(count, layers, size=A4_PDF, first=1, base_state="ON"):
    """`count` numbered pages of `size` that also draw a black mark for each
    of `layers` (at `layer_spot`), each mark in its group; the catalog's
    default configuration has `base_state`, the layers' /ON and /OFF lists,
    an /Order, and /AS entries for the view and print events over the
    layers that have such a usage."""
    n = len(layers)
    ocg = lambda i: 3 + i          # object numbers of the groups
    form = lambda i: 3 + n + i     # and of the forms that draw marks
    head = []
    for layer in layers:
        usage = ""
        if layer.print_state:
            usage += " /Print << /PrintState /%s >>" % layer.print_state
        if layer.view_state:
            usage += " /View << /ViewState /%s >>" % layer.view_state
        head.append(("<< /Type /OCG /Name (%s)%s >>" % (
            layer.name, " /Usage <<%s >>" % usage if usage else "")).encode())
    w, h = size
    cw, ch = w / 3, h / 4
    marks = []
    for i, layer in enumerate(layers):
        u, v = layer_spot(i)
        rect = "%s %s %s %s re f" % (_num(u * w - cw / 10), _num((1 - v) * h - ch / 10),
                                     _num(cw / 5), _num(ch / 5))
        if layer.via_form:
            data = ("0 0 0 rg " + rect).encode()
            head.append(b"<< /Type /XObject /Subtype /Form /BBox [0 0 %s %s]"
                        b" /OC %d 0 R /Length %d >>\nstream\n" % (
                            _num(w).encode(), _num(h).encode(), ocg(i),
                            len(data)) + data + b"\nendstream")
            marks.append("/M%d Do" % i)
        else:
            head.append(b"null")
            marks.append("/OC /L%d BDC 0 0 0 rg %s EMC" % (i, rect))
    refs = lambda pick: " ".join("%d 0 R" % ocg(i) for i, l in enumerate(layers)
                                 if pick(l))
    usage = lambda kind: refs(lambda l: getattr(l, kind + "_state"))
    config = "/BaseState /%s /ON [%s] /OFF [%s] /Order [%s]" % (
        base_state, refs(lambda l: l.on is True), refs(lambda l: l.on is False),
        refs(lambda l: True))
    config += " /AS [%s]" % " ".join(
        "<< /Event /%s /Category [/%s] /OCGs [%s] >>" % (event, event, usage(kind))
        for event, kind in (("View", "view"), ("Print", "print")) if usage(kind))
    catalog = "/OCProperties << /OCGs [%s] /D << %s >> >> " % (
        refs(lambda l: True), config)
    resources = "/Resources << /Properties << %s >> /XObject << %s >> >>" % (
        " ".join("/L%d %d 0 R" % (i, ocg(i)) for i in range(n)),
        " ".join("/M%d %d 0 R" % (i, form(i)) for i, l in enumerate(layers)
                 if l.via_form))
    dicts, contents = [], []
    for k in range(count):
        dicts.append("/MediaBox [0 0 %s %s] %s" % (_num(w), _num(h), resources))
        contents.append(page_content(first + k, (0, 0, w, h)) +
                        ("\n".join(marks) + "\n").encode())
    return pdf_document(dicts, contents, head=head, catalog=catalog)


def marks_shown(side, points):
    """Which of `points` (pixel positions on `side`) are dark: a mark."""
    return tuple(max(side.rgb(x, y)) < 80 for x, y in points)


def half_point(side, paper, right, turned, u, v, dpi=20):
    """The pixel of `side` where the point (u, v) of a page (fractions of
    its box from the top left corner) lies when the page of the paper's
    size is placed as `read_half` expects."""
    w, h = paper[0] * 72, paper[1] * 72
    s = two_up_scale(*paper)
    x, y = u * w, (1 - v) * h
    if turned:
        x, y = w - x, h - y
    xd = -s * y + w / 2 + s * h / 2
    yd = s * x + h / 4 - s * w / 2 + (h / 2 if right else 0)
    px = min(max(int(xd * dpi / 72), 0), side.width - 1)
    py = min(max(int((h - yd) * dpi / 72), 0), side.height - 1)
    return px, py


def deflated_zeros(size, block=1 << 26):
    """zlib data that inflates to `size` zero bytes (a multiple of `block`),
    made without compressing them all: after a full flush every block of
    zeros deflates to the same bytes, so one is repeated, then a final
    empty block and the Adler-32 of the zeros follow."""
    assert size % block == 0 and size >= 2 * block
    c = zlib.compressobj(9)
    first = c.compress(bytes(block)) + c.flush(zlib.Z_FULL_FLUSH)
    again = c.compress(bytes(block)) + c.flush(zlib.Z_FULL_FLUSH)
    adler = (size % 65521) << 16 | 1
    return (first + again * (size // block - 1) + b"\x03\x00" +
            adler.to_bytes(4, "big"))


@functools.lru_cache(maxsize=None)
def zero_bomb(size=8 << 30):
    """The data and the filter of a stream that decodes to `size` zero
    bytes: the zlib data of `deflated_zeros` deflated once more."""
    return zlib.compress(deflated_zeros(size), 9), "[/FlateDecode /FlateDecode]"


BOMBS = ("content", "contents part", "form", "image")


def bomb_pdf(kind, size=8 << 30):
    """A page of A4 that draws a numbered page and holds one stream that
    decodes to `size` zero bytes (`zero_bomb`), a few KB in the file: its
    content stream, one part of its /Contents array, a form XObject it
    draws, or an image it draws (of as many grey samples)."""
    data, filt = zero_bomb(size)
    stream = lambda d, body: b"<< %s /Length %d >>\nstream\n" % (d, len(body)) + body + b"\nendstream"
    bomb = lambda d: stream(b"%s /Filter %s" % (d, filt.encode()), data)
    w, h = A4_PDF
    cells = page_content(1, (0, 0, w, h))
    box = b"/MediaBox [0 0 %s %s]" % (_num(w).encode(), _num(h).encode())
    if kind == "content":
        head = [bomb(b"")]
        page = "/Contents 3 0 R"
    elif kind == "contents part":
        head = [stream(b"", cells), bomb(b""), stream(b"", b"\n0 0 1 rg 0 0 5 5 re f\n")]
        page = "/Contents [3 0 R 4 0 R 5 0 R]"
    elif kind == "form":
        head = [stream(b"", cells + b"q /X Do Q\n"),
                bomb(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10]")]
        page = "/Contents 3 0 R /Resources << /XObject << /X 4 0 R >> >>"
    else:
        side = 1 << 16
        head = [stream(b"", cells + b"q 10 0 0 10 0 0 cm /X Do Q\n"),
                bomb(b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                     b"/ColorSpace /DeviceGray /BitsPerComponent 8" % (side, size // side))]
        page = "/Contents 3 0 R /Resources << /XObject << /X 4 0 R >> >>"
    return pdf_document([box.decode() + " " + page], [None], head=head)
