"""Documents of real producers, imposed and printed by Ghostscript.

The documents are made at test time, for A4 paper, by groff, dvips (from
groff's DVI), GNU Enscript, GNU a2ps, poppler's pdftops and pdftocairo, and
Ghostscript's pdf2ps and ps2ps. Each
is imposed as a bound and as a glued book by every build and printed by a
printer that holds the build's paper: every output must print without
error, with as many sides as its "%%Pages" count, on the printer's paper
(unless the document's setup asks for its own), with ink exactly on the
halves that carry a page, and with the text of each page on the side and in
the half where it belongs. Last, a PDF goes through the commands that turn
it into a booklet.
"""
import concurrent.futures
import os
import shutil
import subprocess
import tempfile
import unittest

import gsutil
import qstest

DPI = 20

# Producer -> (input file, name in the report line, words its pages show).
PRODUCERS = {
    "groff": ("groff.ps", "groff", ("Groffwordalpha", "Groffwordbeta",
                                    "Groffwordgamma")),
    # TeX's font sets "ff" as one ligature.
    "dvips": ("dvips.ps", "dvips", ("wordalpha", "wordbeta", "wordgamma")),
    "a2ps": ("a2ps.ps", "GNU a2ps", ("Enscriptwordone", "Enscriptwordtwo",
                                     "Enscriptwordthree")),
    "enscript": ("enscript.ps", "GNU Enscript", ("Enscriptwordone",
                                                 "Enscriptwordtwo",
                                                 "Enscriptwordthree")),
    "pdftops": ("pdftops.ps", "poppler pdftops", ("Groffwordalpha",
                                                  "Groffwordbeta",
                                                  "Groffwordgamma")),
    # pdftops copies the creator line of the PDF, here one of enscript's.
    "pdftops of an enscript PDF": ("pdftops-enscript.ps", "poppler pdftops",
                                   ("Enscriptwordone", "Enscriptwordtwo",
                                    "Enscriptwordthree")),
    "pdftocairo": ("cairo.ps", "cairo", ("Groffwordalpha", "Groffwordbeta",
                                         "Groffwordgamma")),
    # Its fonts come back without a character mapping, so its text is only
    # compared with what the unimposed document shows.
    "pdf2ps": ("pdf2ps.ps", "Ghostscript ps2write", None),
    "ps2ps": ("ps2ps.ps", "Ghostscript ps2write", ("Groffwordalpha",
                                                   "Groffwordbeta",
                                                   "Groffwordgamma")),
}
# These ask for their paper once, in the document setup, which the output
# keeps: the whole job then prints on A4. The others set their paper on every
# page (which the placed page must not do), or not at all.
PAPER_IN_SETUP = ("groff", "dvips", "enscript")
TOOLS = ("gs", "ps2pdf", "pdf2ps", "ps2ps", "groff", "enscript", "pdftops",
         "pdftocairo", "a2ps", "dvips")

FILLER = b"Some lines of ordinary text follow, so that the page shows ink. "
FILLER *= 6
MS_TEXT = b".bp\n".join(b".PP\nGroffword %s on the %s page.\n%s\n"
                         % (word, nth, FILLER)
                         for word, nth in ((b"alpha", b"first"),
                                           (b"beta", b"second"),
                                           (b"gamma", b"third")))
PLAIN_TEXT = b"\f".join(b"Enscriptword %s\n%s\n" % (word, FILLER[:64] * 5)
                        for word in (b"one", b"two", b"three"))


def sh(cmd, cwd, stdout=None):
    with open(os.path.join(cwd, stdout), "wb") if stdout else \
            open(os.devnull, "wb") as out:
        proc = subprocess.run(cmd, cwd=cwd, stdout=out,
                              stderr=subprocess.PIPE, timeout=120)
    if proc.returncode != 0:
        raise AssertionError("%s: %s" % (" ".join(cmd),
                                         proc.stderr.decode("latin-1")))


def make_documents(folder):
    with open(os.path.join(folder, "pages.ms"), "wb") as f:
        f.write(MS_TEXT)
    with open(os.path.join(folder, "pages.txt"), "wb") as f:
        f.write(PLAIN_TEXT)
    sh(["groff", "-ms", "-Tps", "-dpaper=a4", "-P-pa4", "pages.ms"], folder,
       "groff.ps")
    sh(["enscript", "-q", "--media=A4", "-p", "enscript.ps", "pages.txt"],
       folder)
    sh(["groff", "-ms", "-Tdvi", "-dpaper=a4", "pages.ms"], folder,
       "pages.dvi")
    sh(["dvips", "-q", "-t", "a4", "-o", "dvips.ps", "pages.dvi"], folder)
    # One page to a sheet, the text set by a2ps itself.
    sh(["a2ps", "-q", "-1", "--medium=A4", "--delegate=no", "-o", "a2ps.ps",
        "pages.txt"], folder)
    sh(["ps2pdf", "-sPAPERSIZE=a4", "groff.ps", "doc.pdf"], folder)
    sh(["pdftops", "doc.pdf", "pdftops.ps"], folder)
    sh(["pdftocairo", "-ps", "doc.pdf", "cairo.ps"], folder)
    sh(["pdf2ps", "doc.pdf", "pdf2ps.ps"], folder)
    sh(["ps2ps", "groff.ps", "ps2ps.ps"], folder)
    sh(["ps2pdf", "-sPAPERSIZE=a4", "enscript.ps", "enscript.pdf"], folder)
    sh(["pdftops", "enscript.pdf", "pdftops-enscript.ps"], folder)


def expected_sides(action, count, one_file):
    """File -> per side, the page numbers (None for blank) left and right."""
    sheets = qstest.page_order(action, count)
    page = lambda i: i + 1 if 0 <= i < count else None
    front = [(page(s[0]), page(s[1])) for s in sheets]
    back = [(page(s[2]), page(s[3])) for s in sheets]
    return gsutil.files_of_sides(front, back, one_file)


def impose_and_print(folder, producer, action, deliverable):
    name = PRODUCERS[producer][0]
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    paper = gsutil.A4 if deliverable.startswith("quirestitch-a4") \
        else gsutil.LETTER
    keep = []
    result = qstest.run(["-" + action, name], deliverable=deliverable,
                        inputs={name: data}, keep=keep)
    printed = {}
    try:
        for out in sorted(result.files):
            path = os.path.join(keep[0], out)
            printed[out] = (gsutil.render(path, paper, dpi=DPI, named=True),
                            gsutil.page_texts(path, paper, named=True))
    finally:
        shutil.rmtree(keep[0], ignore_errors=True)
    return result, printed


class ProducersTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qs-producers-")
        cls.results = {}
        cls.page_texts = {}
        if any(shutil.which(t) is None for t in TOOLS):
            return
        make_documents(cls.folder)
        cases = [(p, a, d) for p in PRODUCERS for a in "BG"
                 for d in qstest.DELIVERABLES]
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as ex:
            texts = {p: ex.submit(gsutil.page_texts,
                                  os.path.join(cls.folder, PRODUCERS[p][0]),
                                  gsutil.A4)
                     for p in PRODUCERS}
            futures = {c: ex.submit(impose_and_print, cls.folder, *c)
                       for c in cases}
            for p, future in texts.items():
                cls.page_texts[p] = future.result()
            for c, future in futures.items():
                try:
                    cls.results[c] = future.result()
                except Exception as e:  # reported by the case itself
                    cls.results[c] = e

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        gsutil.require(self, *TOOLS)

    def test_documents_as_made(self):
        """Each producer's document shows its three pages and its words,
        and names its producer as the table expects."""
        for producer, (_, _, words) in PRODUCERS.items():
            with self.subTest(producer):
                texts = self.page_texts[producer]
                self.assertEqual(len(texts), 3)
                self.assertEqual(len(set(texts)), 3, texts)
                self.assertTrue(all(texts), texts)
                if words:
                    for word, text in zip(words, texts):
                        self.assertIn(word, text)

    def test_imposed_and_printed(self):
        for (producer, action, deliverable), got in sorted(
                self.results.items()):
            with self.subTest(producer=producer, action=action,
                              build=deliverable):
                if isinstance(got, Exception):
                    raise got
                result, printed = got
                self.assertEqual(result.rc, 0, result.err)
                name, report_name = PRODUCERS[producer][:2]
                with self.subTest("report line"):
                    self.assertIn(("Input file `%s' originates from %s.\n"
                                   % (name, report_name)).encode(),
                                  result.out)
                texts = [""] + self.page_texts[producer]
                one_file = deliverable.endswith("solo")
                expected = expected_sides(action, 3, one_file)
                self.assertEqual(sorted(printed), sorted(expected))
                paper = gsutil.A4 if "a4" in deliverable else gsutil.LETTER
                fold = paper[1] / 2 * DPI
                if producer in PAPER_IN_SETUP:
                    paper = gsutil.A4
                for out, (sides, side_texts) in sorted(printed.items()):
                    count = gsutil.dsc_page_count(result.files[out])
                    self.assertEqual(len(sides), count, out)
                    self.assertEqual(len(side_texts), count, out)
                    for k, (side, text, pages) in enumerate(
                            zip(sides, side_texts, expected[out])):
                        where = "%s side %d" % (out, k + 1)
                        self.assertEqual(
                            (side.width, side.height),
                            paper_pixels(paper, DPI), where + ": paper")
                        ink = gsutil.ink_by_half(side, fold)
                        self.assertEqual(
                            tuple(n > 0 for n in ink),
                            tuple(p is not None for p in pages),
                            where + ": ink on halves %s" % (ink,))
                        self.assertEqual(
                            text, texts[pages[0] or 0] + texts[pages[1] or 0],
                            where)


# Printing a PDF as a booklet, as the README shows it; {in} is one of the
# two converters, and the Letter form differs only in its paper names.
BOOKLET_COMMANDS = {
    "a4": ["{in} thesis.pdf thesis.ps",
           "book-a4 -d thesis.ps",
           "ps2pdf -sPAPERSIZE=a4 -dAutoRotatePages=/None psprint.ps "
           "thesis-booklet.pdf"],
    "letter": ["{in} thesis.pdf thesis.ps",
               "book-letter -d thesis.ps",
               "ps2pdf -sPAPERSIZE=letter -dAutoRotatePages=/None psprint.ps "
               "thesis-booklet.pdf"],
}
CONVERTERS = {"pdftops": "poppler pdftops", "pdf2ps": "Ghostscript ps2write"}


class BookletFromPdfTest(unittest.TestCase):
    """A three-page PDF in, the commands above, a booklet PDF out."""

    def setUp(self):
        gsutil.require(self, *TOOLS)
        self.folder = tempfile.mkdtemp(prefix="qs-booklet-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.bin = os.path.join(self.folder, "bin")
        os.mkdir(self.bin)
        for link, deliverable in (("book-a4", qstest.A4_DUO),
                                  ("book-letter", qstest.LETTER_DUO)):
            os.symlink(qstest.executable(deliverable),
                       os.path.join(self.bin, link))

    def test_booklet(self):
        for paper_name, commands in BOOKLET_COMMANDS.items():
            paper = gsutil.A4 if paper_name == "a4" else gsutil.LETTER
            for converter, producer in CONVERTERS.items():
                with self.subTest(paper=paper_name, converter=converter):
                    work = os.path.join(self.folder, paper_name + converter)
                    os.mkdir(work)
                    with open(os.path.join(work, "pages.ms"), "wb") as f:
                        f.write(MS_TEXT)
                    sh(["groff", "-ms", "-Tps", "-dpaper=" + paper_name,
                        "-P-p" + paper_name, "pages.ms"], work, "made.ps")
                    sh(["ps2pdf", "-sPAPERSIZE=" + paper_name, "made.ps",
                        "thesis.pdf"], work)
                    env = dict(os.environ)
                    env["PATH"] = self.bin + os.pathsep + env["PATH"]
                    script = "\n".join(commands).format(**{"in": converter})
                    proc = subprocess.run(["sh", "-ec", script], cwd=work,
                                          env=env, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, timeout=120)
                    self.assertEqual(proc.returncode, 0, proc.stderr)
                    self.assertEqual(
                        proc.stdout.decode(),
                        "Input file `thesis.ps' originates from %s.\n"
                        "`Quirestitch' produced one file, `psprint.ps'.\n"
                        "This file prints 1 signature, requiring 3 sheets of "
                        "paper.\n" % producer)
                    texts = [""] + gsutil.page_texts(
                        os.path.join(work, "thesis.ps"), paper)
                    self.assertEqual(len(texts), 4)
                    booklet = os.path.join(work, "thesis-booklet.pdf")
                    sides = gsutil.render(booklet, paper, dpi=DPI, named=True)
                    side_texts = gsutil.page_texts(booklet, paper)
                    expected = expected_sides("B", 3, True)["psprint.ps"]
                    self.assertEqual(len(sides), len(expected))
                    self.assertEqual(len(side_texts), len(expected))
                    fold = paper[1] / 2 * DPI
                    for k, (side, text, pages) in enumerate(
                            zip(sides, side_texts, expected)):
                        where = "side %d" % (k + 1)
                        self.assertEqual((side.width, side.height),
                                         paper_pixels(paper, DPI), where)
                        self.assertEqual(
                            tuple(n > 0 for n in
                                  gsutil.ink_by_half(side, fold)),
                            tuple(p is not None for p in pages), where)
                        want = texts[pages[0] or 0] + texts[pages[1] or 0]
                        if converter == "pdf2ps":
                            # Its fonts carry no character names, and the
                            # PDF gives their codes other characters: only
                            # the number of characters drawn is kept.
                            text, want = len(text), len(want)
                        self.assertEqual(text, want, where)


def paper_pixels(paper, dpi):
    """Device pixels of the printer's named paper."""
    points = (595, 842) if paper == gsutil.A4 else (612, 792)
    return tuple(int(p * dpi / 72 + 0.5) for p in points)


if __name__ == "__main__":
    unittest.main()
