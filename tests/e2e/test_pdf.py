"""PDF books through the built programs.

Numbered pages (pdfutil) are imposed by every action in every build and
read back from the rendered sides, half by half, against the orders of the
page-order oracle, with page selections by position in the file, blank
pages, signatures, turned pages, one or two files and other output names.
Documents of real producers (groff, Ghostscript's pdfwrite, cairo) are
imposed as PDF and, converted by pdftops, as PostScript: every rendered side
of the PDF book must match the PostScript book's. Then the report, and the
errors and warnings of inputs that are mixed, encrypted, damaged, unreadable
or without pages.
"""
import concurrent.futures
import errno
import functools
import os
import resource
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

import gsutil
import pdfutil
import qstest
from test_valgrind import sanitizer_build

DPI = 20


def paper_of(deliverable, args=()):
    """The paper in inches: the build's, or -w and -h in the build's unit."""
    mm = deliverable.startswith("quirestitch-a4")
    w, h = gsutil.A4 if mm else gsutil.LETTER
    for a in args:
        if a[:2] in ("-w", "-h"):
            v = float(a[2:]) / (25.4 if mm else 1)
            w, h = (v, h) if a[1] == "w" else (w, v)
    return (w, h)


def pdf_size_of(deliverable, args=()):
    """Pages of the paper's size as PDF producers write them: the build's
    paper as A4 or Letter, or -w by -h."""
    if any(a[:2] in ("-w", "-h") for a in args):
        w, h = paper_of(deliverable, args)
        return (w * 72, h * 72)
    return (pdfutil.A4_PDF if deliverable.startswith("quirestitch-a4")
            else pdfutil.LETTER_PDF)


def expected_files(action, count, flags, one_file, base="psprint",
                   left_down=False, right_down=False):
    """File -> sides expected: for a two-up side (left, right) halves, each
    (page, turned) or None; for a copied side the page or None."""
    page = lambda i: i + 1 if 0 <= i < count else None
    order = qstest.page_order(action, count, flags)
    if action == "C":
        front = [page(a) for a, _ in order]
        back = [page(b) for _, b in order]
    else:
        half = lambda i, down: None if page(i) is None else (page(i), down)
        front = [(half(s[0], left_down), half(s[1], right_down)) for s in order]
        back = [(half(s[2], left_down), half(s[3], right_down)) for s in order]
    if not order:
        return {}  # a PDF document has at least one page: no book at all
    files = gsutil.files_of_sides(front, back, one_file)
    return {n.replace("psprint", base)[:-3] + ".pdf": s for n, s in files.items()}


def read_copied(side, count):
    """The numbered page a copied side shows, upright at full size, or None."""
    colours = []
    for row in range(4):
        for col in range(3):
            x = int((col + 0.5) / 3 * side.width)
            y = int((row + 0.5) / 4 * side.height)
            colours.append(tuple(side.rgb(x, y)))
    if all(c == (255, 255, 255) for c in colours):
        return None
    k = pdfutil.numbered_page(colours, count)
    if k is None:
        raise AssertionError("copied side shows no numbered page: %r" % colours)
    return k


def read_outputs(result, folder, deliverable, count, action, args=()):
    """File -> the sides read back from its rendering."""
    paper = paper_of(deliverable, args)
    read = {}
    for name in sorted(result.files):
        sides = pdfutil.render(os.path.join(folder, name), DPI)
        if action == "C":
            read[name] = [read_copied(s, count) for s in sides]
        else:
            read[name] = [tuple(pdfutil.read_half(s, paper, right, count, DPI)
                                for right in (False, True)) for s in sides]
    return read


# (deliverable, action and flags, pages, order flags for the oracle)
NUMBERED = []
for _d in qstest.DELIVERABLES:
    NUMBERED += [
        (_d, ["-B"], 9, []),
        (_d, ["-C"], 5, []),
        (_d, ["-F"], 7, []),
        (_d, ["-G"], 10, []),
    ]
NUMBERED += [
    (qstest.A4_DUO, ["-B", "-s1", "-b2", "-a0"], 9, ["-s1", "-b2", "-a0"]),
    (qstest.A4_SOLO, ["-B", "-s0", "-l", "-r"], 13, ["-s0"]),
    (qstest.LETTER_DUO, ["-B", "-p5,12"], 14, ["-p5,12"]),
    (qstest.LETTER_SOLO, ["-G", "-p3-6", "-r"], 12, ["-p3-6"]),
    (qstest.A4_DUO, ["-F", "-d", "-obook"], 6, []),
    (qstest.A4_SOLO, ["-G", "-2", "-ob/book"], 6, []),
    (qstest.LETTER_DUO, ["-C", "-p2,5"], 5, ["-p2,5"]),
    (qstest.A4_SOLO, ["-B", "-p30-40"], 6, ["-p30-40"]),
    (qstest.A4_DUO, ["-F", "-w148", "-h210"], 5, []),
    (qstest.LETTER_SOLO, ["-G", "-w5.5", "-h8.5", "-l"], 6, []),
]


def one_file_of(deliverable, args):
    one = deliverable.endswith("solo")
    for a in args:
        if a == "-d":
            one = True
        elif a == "-2":
            one = False
    return one


def base_of(args):
    for a in args:
        if a.startswith("-o"):
            return a[2:]
    return "psprint"


def run_numbered(case):
    deliverable, args, count, order_flags = case
    doc = pdfutil.numbered_pdf(count, pdf_size_of(deliverable, args))
    keep = []
    inputs = {"doc.pdf": doc}
    if "-ob/book" in args:
        inputs["b/.keep"] = b""
    result = qstest.run(args + ["doc.pdf"], deliverable=deliverable,
                        inputs=inputs, keep=keep)
    try:
        result.files.pop("b/.keep", None)
        read = read_outputs(result, keep[0], deliverable, count, args[0][1], args)
    finally:
        shutil.rmtree(keep[0], ignore_errors=True)
    return result, read


class NumberedPagesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        if shutil.which("pdftoppm") is None:
            return
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as ex:
            futures = {i: ex.submit(run_numbered, c)
                       for i, c in enumerate(NUMBERED)}
            for i, f in futures.items():
                try:
                    cls.results[i] = f.result()
                except Exception as e:  # reported by the case itself
                    cls.results[i] = e

    def setUp(self):
        gsutil.require(self, "pdftoppm")

    def test_every_action_and_build(self):
        for i, (deliverable, args, count, order_flags) in enumerate(NUMBERED):
            with self.subTest(deliverable=deliverable, args=args):
                got = self.results[i]
                if isinstance(got, Exception):
                    raise got
                result, read = got
                self.assertEqual(result.rc, 0, result.err)
                self.assertEqual(result.err, b"")
                want = expected_files(
                    args[0][1], count, order_flags, one_file_of(deliverable, args),
                    base_of(args), "-l" in args, "-r" in args)
                self.assertEqual(read, want)

    def test_report(self):
        result, _ = self.results[0]  # B, 9 pages, A4, two files
        self.assertEqual(
            result.out,
            b"Input file `doc.pdf' is a PDF document of 9 pages.\n"
            b"`Quirestitch' produced the files `psprint_1.pdf' and "
            b"`psprint_2.pdf'.\n"
            b"These files print 1 signature, requiring 5 sheets of paper.\n")


class MergedFilesTest(unittest.TestCase):
    """Pages of several files in order; -p counts in each file."""

    def setUp(self):
        gsutil.require(self, "pdftoppm")

    def run_merged(self, args):
        inputs = {"a.pdf": pdfutil.numbered_pdf(3),
                  "b.pdf": pdfutil.numbered_pdf(4, first=4, version="1.7")}
        keep = []
        result = qstest.run(args + ["a.pdf", "b.pdf"], deliverable=qstest.A4_SOLO,
                            inputs=inputs, keep=keep)
        try:
            read = read_outputs(result, keep[0], qstest.A4_SOLO, 7, args[0][1])
        finally:
            shutil.rmtree(keep[0], ignore_errors=True)
        return result, read

    def test_pages_merged_in_order(self):
        result, read = self.run_merged(["-F"])
        self.assertEqual(result.rc, 0, result.err)
        self.assertEqual(result.out.splitlines()[:2], [
            b"Input file `a.pdf' is a PDF document of 3 pages.",
            b"Input file `b.pdf' is a PDF document of 4 pages."])
        self.assertEqual(read, expected_files("F", 7, [], True))
        self.assertTrue(result.files["psprint.pdf"].startswith(b"%PDF-1.7"))

    def test_page_numbers_count_in_each_file(self):
        # Page 2 of each file: physical pages 1 and 4, on one glued sheet.
        result, read = self.run_merged(["-G", "-p2"])
        self.assertEqual(result.rc, 0, result.err)
        self.assertEqual(read, {"psprint.pdf": [((1, False), (5, False)),
                                                ((6, False), (2, False))]})
        self.assertTrue(result.out.endswith(b"This file prints 1 sheet of paper.\n"))


def pdftops(pdf, ps):
    subprocess.run(["pdftops", pdf, ps], check=True)


def producer_books(folder, producer, pdf, ps, deliverable, args):
    """(PDF run, PostScript run, {file: (PDF sides, PostScript sides)})."""
    runs = []
    for name in (pdf, ps):
        with open(name, "rb") as f:
            data = f.read()
        base = os.path.basename(name)
        keep = []
        result = qstest.run(args + [base], deliverable=deliverable,
                            inputs={base: data}, keep=keep)
        runs.append((result, keep[0]))
    rendered = {}
    try:
        for name in runs[0][0].files:
            twin = name[:-4] + ".ps"
            rendered[name] = (
                gsutil.render(os.path.join(runs[0][1], name), gsutil.A4, DPI),
                gsutil.render(os.path.join(runs[1][1], twin), gsutil.A4, DPI)
                if twin in runs[1][0].files else None)
    finally:
        for _, folder in runs:
            shutil.rmtree(folder, ignore_errors=True)
    return runs[0][0], runs[1][0], rendered


PRODUCER_ARGS = [["-B"], ["-B", "-m-10", "-g5", "-x3", "-y-2", "-l", "-s1"],
                 ["-C"], ["-F", "-r"], ["-G", "-p2-4"]]


class ProducersTest(unittest.TestCase):
    """Each side of a PDF book as the PostScript book of the same pages."""

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        cls.folder = tempfile.mkdtemp(prefix="qs-producers-")
        if any(shutil.which(t) is None
               for t in ("groff", "ps2pdf", "pdftocairo", "pdftops", "gs")):
            return
        cls.pdfs = pdfutil.producer_pdfs(cls.folder)
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as ex:
            for producer, pdf in cls.pdfs.items():
                ps = pdf[:-4] + ".ps"
                pdftops(pdf, ps)
                for d in (qstest.A4_DUO, qstest.A4_SOLO):
                    for args in PRODUCER_ARGS:
                        key = (producer, d, tuple(args))
                        jobs[key] = ex.submit(producer_books, cls.folder,
                                              producer, pdf, ps, d, args)
            for key, f in jobs.items():
                try:
                    cls.results[key] = f.result()
                except Exception as e:  # reported by the case itself
                    cls.results[key] = e

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        gsutil.require(self, "groff", "ps2pdf", "pdftocairo", "pdftops", "gs")

    def test_sides_match_the_postscript_book(self):
        self.assertEqual(len(self.results), 3 * 2 * len(PRODUCER_ARGS))
        for key, got in sorted(self.results.items()):
            with self.subTest(key=key):
                if isinstance(got, Exception):
                    raise got
                pdf_run, ps_run, rendered = got
                self.assertEqual(pdf_run.rc, 0, pdf_run.err)
                self.assertEqual(ps_run.rc, 0, ps_run.err)
                self.assertEqual(
                    sorted(rendered), sorted(n[:-3] + ".pdf" for n in ps_run.files))
                # The same report, but for the first line and the names.
                self.assertEqual(
                    pdf_run.out.splitlines()[1:],
                    ps_run.out.replace(b".ps'", b".pdf'").splitlines()[1:])
                for name, (pdf_sides, ps_sides) in sorted(rendered.items()):
                    self.assertEqual(len(pdf_sides), len(ps_sides), name)
                    for k, (a, b) in enumerate(zip(pdf_sides, ps_sides)):
                        self.assertLessEqual(pdfutil.block_mismatch(a, b), 3,
                                             "%s side %d" % (name, k + 1))
                        self.assertEqual(pdfutil.black_pixels(a) > 0,
                                         pdfutil.black_pixels(b) > 0)


# The layers of the layered documents: on and off in the default
# configuration, left to the base state, view-only and print-only by their
# usage, and on and off through forms that carry /OC.
LAYERS = [pdfutil.Layer("shown"), pdfutil.Layer("hidden", on=False),
          pdfutil.Layer("base", on=None),
          pdfutil.Layer("print only", print_state="ON", view_state="OFF"),
          pdfutil.Layer("view only", print_state="OFF", view_state="ON"),
          pdfutil.Layer("form hidden", on=False, via_form=True),
          pdfutil.Layer("form shown", via_form=True)]

# How a document is shown: on screen by poppler, and by Ghostscript as
# printed and as viewed.
INTENTS = {"pdftoppm": None, "gs printed": "-dPrinted",
           "gs viewed": "-dPrinted=false"}


def render_as(path, intent):
    if INTENTS[intent] is None:
        return pdfutil.render(path, DPI)
    return gsutil.parse_ppm_stream(gsutil.gs(
        ["-sDEVICE=ppmraw", "-r%d" % DPI, "-sOutputFile=-", INTENTS[intent],
         path]))


def marks_alone(side):
    return pdfutil.marks_shown(side, [
        (int(u * side.width), int(v * side.height))
        for u, v in map(pdfutil.layer_spot, range(len(LAYERS)))])


def marks_on_side(side, action, count):
    """(page, marks shown) of each page a side shows."""
    if action == "C":
        k = read_copied(side, count)
        return [] if k is None else [(k, marks_alone(side))]
    found = []
    for right in (False, True):
        half = pdfutil.read_half(side, gsutil.A4, right, count, DPI)
        if half is None:
            continue
        points = [pdfutil.half_point(side, gsutil.A4, right, half[1], u, v, DPI)
                  for u, v in map(pdfutil.layer_spot, range(len(LAYERS)))]
        found.append((half[0], pdfutil.marks_shown(side, points)))
    return found


# (action and flags, inputs): one document of five pages, or two merged,
# the first of base state OFF and the second of base state ON.
LAYERED = [(["-B"], 1), (["-C"], 1)] + [
    ([a] + mode, 2) for a in ("-B", "-C", "-F", "-G") for mode in ([], ["-d"])]


def layered_inputs(documents):
    if documents == 1:
        return {"a.pdf": pdfutil.layered_pdf(5, LAYERS)}
    return {"a.pdf": pdfutil.layered_pdf(3, LAYERS, base_state="OFF"),
            "b.pdf": pdfutil.layered_pdf(4, LAYERS, first=4)}


def layered_book(case):
    """Page -> marks shown alone, and of each output, side by side,
    (page, marks shown) of every page placed or copied: for each intent."""
    args, documents = case
    inputs = layered_inputs(documents)
    keep = []
    result = qstest.run(args + sorted(inputs), inputs=inputs, keep=keep)
    folder = keep[0]
    alone, book = {}, {}
    try:
        for intent in INTENTS:
            first = 1
            for name in sorted(inputs):
                for side in render_as(os.path.join(folder, name), intent):
                    alone[intent, first] = marks_alone(side)
                    first += 1
            for name in sorted(result.files):
                if name.startswith("psprint"):
                    book[intent, name] = [
                        marks_on_side(side, args[0][1], first - 1)
                        for side in render_as(os.path.join(folder, name), intent)]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return result, alone, book


class LayersTest(unittest.TestCase):
    """A page placed or copied shows the layers it shows alone, on screen
    and on paper: the books keep the inputs' optional content, merged."""

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        if any(shutil.which(t) is None for t in ("pdftoppm", "gs")):
            return
        cls.results = qstest.in_parallel(
            {i: functools.partial(layered_book, c) for i, c in enumerate(LAYERED)})

    def setUp(self):
        gsutil.require(self, "pdftoppm", "gs")

    def test_pages_show_their_own_layers(self):
        for i, (args, documents) in enumerate(LAYERED):
            with self.subTest(args=args, documents=documents):
                got = self.results[i]
                if isinstance(got, Exception):
                    raise got
                result, alone, book = got
                self.assertEqual(result.rc, 0, result.err)
                count = 5 if documents == 1 else 7
                for intent in INTENTS:
                    # Alone, every renderer hides what is off and shows
                    # what is on; the base state counts in its own file.
                    for k in range(1, count + 1):
                        marks = alone[intent, k]
                        self.assertEqual(marks[:3], (True, False, documents == 1 or k > 3),
                                         (intent, k))
                        self.assertTrue(marks[6], (intent, k))
                    placed = 0
                    for name in result.files:
                        for n, side in enumerate(book[intent, name]):
                            for k, marks in side:
                                placed += 1
                                self.assertEqual(marks, alone[intent, k],
                                                 "%s: %s side %d page %d"
                                                 % (intent, name, n + 1, k))
                    self.assertGreaterEqual(placed, count, intent)


    def test_odd_configurations_change_nothing_else(self):
        # One group, off by the base state (its /ON is no array); the
        # configuration also lists the page tree and the page as groups, an
        # order that holds itself twice, and usage entries of other kinds.
        mark = b"/OC /G BDC 0 0 0 rg 100 600 80 80 re f EMC\n"
        doc = pdfutil.pdf_document(
            ["/MediaBox [0 0 595.276 841.89] /Resources << /Properties"
             " << /G 3 0 R >> >>"],
            [pdfutil.page_content(1, (0, 0, 595.276, 841.89)) + mark],
            head=[b"<< /Type /OCG /Name (g) >>", b"[4 0 R 4 0 R 3 0 R (label)]"],
            catalog="/OCProperties << /OCGs [3 0 R 2 0 R 6 0 R 3 0 R] /D <<"
                    " /BaseState /OFF /ON 9 /Order 4 0 R /RBGroups [[3 0 R] 7]"
                    " /AS [<< /Event /Print /Category /Print /OCGs [3 0 R 2 0 R] >> 5]"
                    " >> >> ")
        for args in (["-C", "-d"], ["-B", "-d"]):
            with self.subTest(args=args):
                keep = []
                r = qstest.run(args + ["odd.pdf"], inputs={"odd.pdf": doc},
                               keep=keep, timeout=20)
                try:
                    self.assertEqual((r.rc, r.err), (0, b""))
                    for intent in INTENTS:
                        alone = render_as(os.path.join(keep[0], "odd.pdf"), intent)[0]
                        ink = lambda side, x, y: max(side.rgb(x, y)) < 80
                        at = (int(140 / 595.276 * alone.width),
                              int((841.89 - 640) / 841.89 * alone.height))
                        self.assertFalse(ink(alone, *at), intent)
                        shown = []
                        for side in render_as(os.path.join(keep[0], "psprint.pdf"), intent):
                            if args[0] == "-C":
                                shown.append(read_copied(side, 1))
                                self.assertFalse(ink(side, *at), intent)
                            else:
                                shown += [pdfutil.read_half(side, gsutil.A4, right, 1, DPI)
                                          for right in (False, True)]
                                self.assertEqual(pdfutil.black_pixels(side), 0, intent)
                        self.assertEqual([k for k in shown if k], [1] if args[0] == "-C"
                                         else [(1, False)], intent)
                finally:
                    shutil.rmtree(keep[0], ignore_errors=True)


def limited_run(args, folder, limit):
    """The deliverable run in `folder` within 10 seconds, under an
    address-space limit of `limit` bytes (None: none)."""
    def small_memory():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return subprocess.run([qstest.executable(qstest.A4_DUO)] + args, cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=10, preexec_fn=small_memory if limit else None)


class StreamBombTest(unittest.TestCase):
    """A stream of a few KB that decodes to 8 GiB is copied as it is, not
    decoded: the book is made at once in little memory. What must be
    decoded (the parts of a /Contents array, joined) stops at its budget
    with a message naming the file."""

    def test_streams_that_decode_to_8_GiB(self):
        gsutil.require(self, "qpdf")
        # AddressSanitizer reserves more address space than the limit.
        limit = None if sanitizer_build() else 2 << 30
        for kind in pdfutil.BOMBS:
            doc = pdfutil.bomb_pdf(kind)
            self.assertIn(pdfutil.zero_bomb()[0], doc)
            self.assertLess(len(doc), 40000)
            for args in (["-B"], ["-B", "-d"], ["-C"], ["-C", "-d"]):
                with self.subTest(kind=kind, args=args), \
                        tempfile.TemporaryDirectory() as folder:
                    with open(os.path.join(folder, "bomb.pdf"), "wb") as f:
                        f.write(doc)
                    proc = limited_run(args + ["bomb.pdf"], folder, limit)
                    self.assertIn(proc.returncode, (0, 1), proc.stderr)
                    left = sorted(os.listdir(folder))
                    if proc.returncode == 1:
                        self.assertEqual(proc.stderr,
                                         b"Error: PDF file `bomb.pdf' is damaged: its content "
                                         b"streams decode to more than 1073741824 bytes\n")
                        self.assertEqual(left, ["bomb.pdf"])
                        continue
                    self.assertEqual(proc.stderr, b"")
                    self.assertEqual(left, ["bomb.pdf"] + (
                        ["psprint.pdf"] if "-d" in args else ["psprint_1.pdf", "psprint_2.pdf"]))
                    # qpdf reads every object of the book without a
                    # warning (its --check would decode the 8 GiB), and
                    # the stream is there as the input has it.
                    books = b""
                    for name in left[1:]:
                        subprocess.run(["qpdf", "--stream-data=preserve", name,
                                        "check.pdf"], cwd=folder, check=True,
                                       stdout=subprocess.DEVNULL, timeout=60)
                        with open(os.path.join(folder, name), "rb") as f:
                            books += f.read()
                    self.assertIn(pdfutil.zero_bomb()[0], books)


def make_with_qpdf(data, *args):
    """The document rewritten by qpdf with `args` (encryption)."""
    with tempfile.TemporaryDirectory() as folder:
        src, dst = os.path.join(folder, "in.pdf"), os.path.join(folder, "out.pdf")
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run(["qpdf"] + list(args) + ["--", src, dst], check=True)
        with open(dst, "rb") as f:
            return f.read()


def open_fifo_for_writing(path, proc, timeout=60):
    """The FIFO opened for writing once `proc` has opened it for reading;
    fails rather than waits when the run ends or stalls first."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            os.set_blocking(fd, True)
            return fd
        except OSError as e:
            if e.errno != errno.ENXIO:
                raise
        if proc.poll() is not None or time.monotonic() > deadline:
            proc.kill()
            out, err = proc.communicate()
            raise AssertionError("the run never read the FIFO: %r %r" % (out, err))
        time.sleep(0.001)


MODULE = "quirestitch-pdf.so"
NOT_REGULAR = b"it is not a regular file"
OTHER_BUILD = b"it belongs to another build"
MISSING = b"it is neither in module/ nor in ../lib/quirestitch/ beside the program"


def module_file():
    return os.path.join(qstest.BUILD_DIR, "module", MODULE)


def qs_symbols(path, which):
    """The names of namespace qs among the dynamic symbols of the file that
    it defines or leaves undefined."""
    out = subprocess.run(["nm", "-D", "--format=posix", which, path],
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    return {line.split()[0] for line in out.splitlines() if "N2qs" in line}


def put_module(root, rel, data=None):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if data is None:
        shutil.copy(module_file(), path)
    else:
        with open(path, "wb") as f:
            f.write(data)
    os.chmod(path, 0o755)
    return path


def module_bytes(size=None):
    with open(module_file(), "rb") as f:
        data = f.read()
    return data if size is None else data[:size]


def rebuilt_module(root):
    """The module as another build may have made it: a valid object with a
    section more."""
    note = os.path.join(root, "note")
    with open(note, "wb") as f:
        f.write(b"another build\n")
    path = put_module(root, "module/" + MODULE)
    subprocess.run(["objcopy", "--add-section", ".qs_other=" + note, path],
                   check=True)
    os.unlink(note)


def owned_by_nobody(*rels):
    def give(root):
        for rel in rels:
            os.chown(os.path.join(root, rel), NOBODY, NOBODY)
    return give


def steps(*actions):
    def apply(root):
        for a in actions:
            a(root)
    return apply


def chmod(rel, mode):
    return lambda root: os.chmod(os.path.join(root, rel), mode)


def beside(root):
    put_module(root, "module/" + MODULE)


def folder_of_others(rel):
    return lambda root: (b"its folder `" + os.path.realpath(
        os.path.join(root, rel)).encode() + b"' may be written by other users")


NOBODY = 65534
IS_ROOT = os.geteuid() == 0

# name, program's place in the tree, how the tree is made, the reason of
# the error (a function of the tree's root where it names a folder; None:
# the module loads), whether the case needs root.
MODULE_CASES = [
    ("beside the program", ".", beside, None, False),
    ("in an installed tree", "bin",
     lambda r: put_module(r, "lib/quirestitch/" + MODULE), None, False),
    ("in a sticky folder that others may write", ".",
     steps(beside, chmod("module", 0o1777)), None, False),
    ("none", ".", lambda r: None, MISSING, False),
    ("of another build", ".", rebuilt_module, OTHER_BUILD, False),
    ("with one byte changed", ".",
     lambda r: put_module(r, "module/" + MODULE, module_bytes()[:-1] + b"\1"),
     OTHER_BUILD, False),
    ("truncated to 1000 bytes", ".",
     lambda r: put_module(r, "module/" + MODULE, module_bytes(1000)),
     OTHER_BUILD, False),
    ("truncated to 80000 bytes", ".",
     lambda r: put_module(r, "module/" + MODULE, module_bytes(80000)),
     OTHER_BUILD, False),
    ("a FIFO", ".", lambda r: (os.makedirs(os.path.join(r, "module")),
                               os.mkfifo(os.path.join(r, "module", MODULE))),
     NOT_REGULAR, False),
    ("a symlink to the module", ".",
     lambda r: (os.makedirs(os.path.join(r, "module")),
                os.symlink(module_file(), os.path.join(r, "module", MODULE))),
     NOT_REGULAR, False),
    ("a folder", ".", lambda r: os.makedirs(os.path.join(r, "module", MODULE)),
     NOT_REGULAR, False),
    ("a device", ".", lambda r: (os.makedirs(os.path.join(r, "module")), os.mknod(
        os.path.join(r, "module", MODULE), 0o644 | stat.S_IFCHR, os.makedev(1, 3))),
     NOT_REGULAR, True),
    ("writable by others", ".",
     steps(beside, chmod("module/" + MODULE, 0o757)),
     b"it may be written by other users", False),
    ("writable by its group", ".",
     steps(beside, chmod("module/" + MODULE, 0o775)),
     b"it may be written by other users", False),
    ("owned by another user", ".",
     steps(beside, owned_by_nobody("module/" + MODULE)),
     b"it belongs to another user", True),
    ("in a folder that others may write", ".",
     steps(beside, chmod("module", 0o777)), folder_of_others("module"), False),
    ("in a folder of another user", ".",
     steps(beside, owned_by_nobody("module")), folder_of_others("module"), True),
    ("below a folder that others may write", ".",
     steps(beside, chmod(".", 0o777)), folder_of_others("."), False),
    # Another user plants a module where a program in a sticky folder that
    # anyone may write looks for one: beside it, or one level up.
    ("planted beside a program in a sticky folder", ".",
     steps(beside, owned_by_nobody("module", "module/" + MODULE),
           chmod(".", 0o1777)), folder_of_others("module"), True),
    ("planted one level up", "x/bin",
     steps(lambda r: put_module(r, "x/lib/quirestitch/" + MODULE),
           owned_by_nobody("x/lib", "x/lib/quirestitch",
                           "x/lib/quirestitch/" + MODULE),
           chmod("x", 0o1777)), folder_of_others("x/lib"), True),
]


class ModuleTest(unittest.TestCase):
    """libqpdf comes with the PDF module, a file beside the program that it
    loads for PDF inputs only, and only if the file is the one of its own
    build, where no one but root and the program's owner can change it."""

    def test_libqpdf_for_pdf_only(self):
        needed = subprocess.run(
            ["readelf", "-d", qstest.executable(qstest.A4_DUO)],
            stdout=subprocess.PIPE, check=True).stdout
        self.assertIn(b"libstdc++", needed)
        self.assertNotIn(b"qpdf", needed)
        with tempfile.TemporaryDirectory() as folder:
            inputs = {"in.ps": qstest.document(3), "in.pdf": pdfutil.numbered_pdf(3)}
            for name, data in inputs.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            # The libraries mapped by a run, read while it waits on a FIFO
            # for its second input.
            fifo = os.path.join(folder, "more")
            for first in ("in.ps", "in.pdf"):
                with self.subTest(first=first):
                    os.mkfifo(fifo)
                    proc = subprocess.Popen(
                        [qstest.executable(qstest.A4_DUO), "-B", "-d", first, "more"],
                        cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    fd = open_fifo_for_writing(fifo, proc)
                    with open("/proc/%d/maps" % proc.pid) as f:
                        maps = f.read()
                    with os.fdopen(fd, "wb") as writer:
                        writer.write(inputs[first])
                    out, err = proc.communicate(timeout=60)
                    os.unlink(fifo)
                    self.assertEqual((proc.returncode, err), (0, b""))
                    self.assertEqual("libqpdf" in maps, first == "in.pdf", maps)
            self.assertTrue(os.path.exists(os.path.join(folder, "psprint.ps")))
            self.assertTrue(os.path.exists(os.path.join(folder, "psprint.pdf")))

    def test_exports_what_the_module_takes_and_no_more(self):
        wanted = qs_symbols(module_file(), "--undefined-only")
        self.assertTrue(wanted)
        for d in qstest.DELIVERABLES:
            with self.subTest(deliverable=d):
                self.assertEqual(qs_symbols(qstest.executable(d), "--defined-only"),
                                 wanted)

    def test_stripped_as_built(self):
        """What installing or packaging may do to the file changes none of
        its bytes: the digest stays the module's."""
        with tempfile.TemporaryDirectory() as folder:
            for options in ([], ["--strip-unneeded"], ["--strip-all"],
                            ["--remove-section=.comment", "--remove-section=.note",
                             "--strip-unneeded"]):
                with self.subTest(options=options):
                    copy = put_module(folder, MODULE)
                    subprocess.run(["strip"] + options + [copy], check=True)
                    with open(copy, "rb") as f:
                        self.assertTrue(f.read() == module_bytes())

    def test_which_module_is_loaded(self):
        for name, place, make, reason, needs_root in MODULE_CASES:
            with self.subTest(name):
                if needs_root and not IS_ROOT:
                    self.skipTest("needs root")
                self.check_module_case(place, make, reason)

    def check_module_case(self, place, make, reason):
        root = tempfile.mkdtemp(prefix="qs-module-")
        work = tempfile.mkdtemp(prefix="qs-module-run-")
        try:
            os.chmod(root, 0o755)
            program = os.path.join(root, place, "book-a4")
            os.makedirs(os.path.dirname(program), exist_ok=True)
            shutil.copy(qstest.executable(qstest.A4_DUO), program)
            make(root)
            with open(os.path.join(work, "in.pdf"), "wb") as f:
                f.write(pdfutil.numbered_pdf(3))
            r = subprocess.run([program, "in.pdf"], cwd=work, timeout=60,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            left = sorted(os.listdir(work))
            if reason is None:
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(left, ["in.pdf", "psprint_1.pdf", "psprint_2.pdf"])
                return
            if callable(reason):
                reason = reason(root)
            self.assertEqual((r.returncode, r.stdout, r.stderr, left),
                             (1, b"", b"Error: cannot load the PDF module: " +
                              reason + b"\n", ["in.pdf"]))
        finally:
            for top in (root, work):
                for folder, _, _ in os.walk(top):
                    os.chmod(folder, 0o755)
            shutil.rmtree(root, ignore_errors=True)
            shutil.rmtree(work, ignore_errors=True)

    def test_copied_alone(self):
        """A program copied away on its own reads PostScript as before, and
        says why it reads no PDF."""
        with tempfile.TemporaryDirectory() as folder:
            alone = os.path.join(folder, "book-a4")
            shutil.copy(qstest.executable(qstest.A4_DUO), alone)
            for name, data in (("in.ps", qstest.document(3)),
                               ("in.pdf", pdfutil.numbered_pdf(3))):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            ps = subprocess.run([alone, "-d", "in.ps"], cwd=folder,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual((ps.returncode, ps.stderr), (0, b""))
            pdf = subprocess.run([alone, "-d", "in.pdf"], cwd=folder,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual((pdf.returncode, pdf.stdout, pdf.stderr),
                             (1, b"", b"Error: cannot load the PDF module: " +
                              MISSING + b"\n"))
            self.assertEqual(sorted(os.listdir(folder)),
                             ["book-a4", "in.pdf", "in.ps", "psprint.ps"])


class BadInputsTest(unittest.TestCase):

    def test_mixed_inputs_end_before_any_output(self):
        pdf, ps = pdfutil.numbered_pdf(2), qstest.document(2)
        for names, err in (
                (["a.ps", "b.pdf"],
                 b"Error: cannot merge PDF file `b.pdf' with PostScript file `a.ps'\n"),
                (["b.pdf", "a.ps"],
                 b"Error: cannot merge PDF file `b.pdf' with PostScript file `a.ps'\n")):
            for d in (qstest.A4_DUO, qstest.LETTER_SOLO):
                with self.subTest(names=names, deliverable=d):
                    r = qstest.run(["-B"] + names, deliverable=d,
                                   inputs={"a.ps": ps, "b.pdf": pdf})
                    self.assertEqual((r.rc, r.err, r.files), (1, err, {}))
                    self.assertNotIn(b"produced", r.out)

    def test_encrypted(self):
        doc = pdfutil.numbered_pdf(2)
        locked = make_with_qpdf(doc, "--encrypt", "user", "owner", "256")
        r = qstest.run(["-F", "locked.pdf"], inputs={"locked.pdf": locked})
        self.assertEqual((r.rc, r.err, r.files),
                         (1, b"Error: PDF file `locked.pdf' is encrypted\n", {}))
        opened = make_with_qpdf(doc, "--encrypt", "", "owner", "256")
        self.assertIn(b"/Encrypt", opened)
        r = qstest.run(["-F", "open.pdf"], inputs={"open.pdf": opened},
                       deliverable=qstest.A4_SOLO)
        self.assertEqual(r.rc, 0, r.err)
        gsutil.require(self, "pdftoppm")
        sides = pdfutil.render(r.files["psprint.pdf"], DPI)
        self.assertEqual(
            [pdfutil.read_half(sides[0], gsutil.A4, right, 2, DPI)
             for right in (False, True)], [(1, False), (2, False)])

    def test_damaged_file_is_repaired_with_one_warning(self):
        doc = pdfutil.numbered_pdf(3)
        cut = doc.rindex(b"startxref")
        damaged = doc[:cut] + b"startxref\n999999\n%%EOF\n"
        r = qstest.run(["-G", "-d", "d.pdf"], inputs={"d.pdf": damaged})
        self.assertEqual(r.rc, 0, r.err)
        lines = r.out.splitlines()
        self.assertEqual(lines[0], b"Input file `d.pdf' is a PDF document of 3 pages.")
        self.assertTrue(lines[1].startswith(
            b"Warning: PDF file `d.pdf' is damaged and was repaired: "), lines[1])
        self.assertEqual(sum(1 for l in lines if l.startswith(b"Warning")), 1)
        gsutil.require(self, "pdftoppm")
        sides = pdfutil.render(r.files["psprint.pdf"], DPI)
        self.assertEqual(pdfutil.read_half(sides[0], gsutil.A4, False, 3, DPI),
                         (1, False))

    def test_unreadable_and_empty(self):
        r = qstest.run(["-B", "ok.pdf", "bad.pdf"],
                       inputs={"ok.pdf": pdfutil.numbered_pdf(1),
                               "bad.pdf": b"%PDF-1.4\nnothing of a PDF\n"})
        self.assertEqual(r.rc, 1)
        self.assertTrue(r.err.startswith(b"Error: cannot read PDF file `bad.pdf': "), r.err)
        self.assertEqual(r.err.count(b"\n"), 1)
        self.assertEqual(r.files, {})
        empty = pdfutil.pdf_document([], [])
        r = qstest.run(["-B", "e.pdf"], inputs={"e.pdf": empty})
        self.assertEqual((r.rc, r.files), (1, {}))
        self.assertEqual(r.out, b"Input file `e.pdf' is a PDF document of 0 pages.\n"
                                b"Warning: input file `e.pdf' contains no pages.\n")
        self.assertEqual(r.err, b"Error: PDF file `e.pdf' has no pages\n")

    def test_outputs_never_replace_inputs_or_earlier_files(self):
        r = qstest.run(["-C", "psprint.pdf"], deliverable=qstest.A4_SOLO,
                       inputs={"psprint.pdf": pdfutil.numbered_pdf(2)})
        self.assertEqual((r.rc, r.err, r.files),
                         (1, b"Error: output file `psprint.pdf' is also an input file\n", {}))
        # A book that cannot be written whole leaves the earlier files.
        folder = tempfile.mkdtemp(prefix="qs-pdf-limit-")
        try:
            doc = pdfutil.numbered_pdf(40)
            with open(os.path.join(folder, "doc.pdf"), "wb") as f:
                f.write(doc)
            for name in ("psprint_1.pdf", "psprint_2.pdf"):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(b"earlier\n")
            limit = len(doc) // 4

            def small_files():
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            proc = subprocess.run([qstest.executable(qstest.A4_DUO), "-B", "doc.pdf"],
                                  cwd=folder, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, preexec_fn=small_files)
            self.assertEqual(proc.returncode, 1)
            self.assertEqual(proc.stderr,
                             b"Error: write error on `psprint_2.pdf'; file removed\n")
            self.assertEqual(sorted(os.listdir(folder)),
                             ["doc.pdf", "psprint_1.pdf", "psprint_2.pdf"])
            for name in ("psprint_1.pdf", "psprint_2.pdf"):
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertEqual(f.read(), b"earlier\n")
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_no_book_when_no_page_is_requested(self):
        # A PDF document has at least one page: a selection that leaves no
        # sheet writes no file, says so, and leaves earlier files alone.
        report = (b"Input file `doc.pdf' is a PDF document of 6 pages.\n"
                  b"`%s' produced no file, since the input file did not"
                  b" contain the requested pages.\n")
        earlier = {"psprint_1.pdf": b"earlier 1\n", "psprint_2.pdf": b"earlier 2\n",
                   "psprint.pdf": b"earlier\n"}
        cases = [(["-B", "-p30-40"], b"Quirestitch"), (["-C", "-p7,9", "-d"], b"Pagerelay"),
                 (["-G", "-p0"], b"Spinepaste"), (["-F", "-d", "-p8-9"], b"Crimpleaf")]
        for args, name in cases:
            with self.subTest(args=args):
                keep = []
                inputs = dict(earlier, **{"doc.pdf": pdfutil.numbered_pdf(6)})
                r = qstest.run(args + ["doc.pdf"], inputs=inputs, keep=keep)
                try:
                    self.assertEqual((r.rc, r.err, r.files), (0, b"", {}))
                    self.assertEqual(r.out, report % name)
                    self.assertEqual(sorted(os.listdir(keep[0])), sorted(inputs))
                    for n, data in earlier.items():
                        with open(os.path.join(keep[0], n), "rb") as f:
                            self.assertEqual(f.read(), data)
                finally:
                    shutil.rmtree(keep[0], ignore_errors=True)

    def test_standard_input(self):
        r = qstest.run(["-C", "-"], stdin=pdfutil.numbered_pdf(2),
                       deliverable=qstest.LETTER_SOLO)
        self.assertEqual(r.rc, 0, r.err)
        self.assertTrue(r.out.startswith(b"Input file `-' is a PDF document of 2 pages.\n"))
        self.assertEqual(sorted(r.files), ["psprint.pdf"])


if __name__ == "__main__":
    unittest.main()
