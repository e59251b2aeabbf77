"""Output files through the four executables: their names, creation order,
head, page ordinals and count, the closing report, and failures to create
or to write a file."""
import os
import re
import resource
import shutil
import subprocess
import tempfile
import unittest

from qstest import (A4_DUO, A4_SOLO, LETTER_DUO, LETTER_SOLO, document,
                    executable, run)

OWN_ID = b"%%Creator: QuireStitch, using input from:\n"
WRITE_ERROR = b">>>> write error while writing PostScript <<<<\n"
ORIGIN = b"Input file `in.ps' originates from unknown source; >>>> THIS MAY NOT WORK <<<<.\n"
NAME = {"B": b"`Quirestitch'", "C": b"`Pagerelay'", "F": b"`Crimpleaf'",
        "G": b"`Spinepaste'"}
PAGE_LINE = re.compile(rb"^%%Page: (-?\d+) (\d+)\n", re.M)


def page_comments(data):
    return [(int(a), int(b)) for a, b in PAGE_LINE.findall(data)]


class FileNames(unittest.TestCase):
    # (deliverable, arguments before the input, files, report's first line)
    CASES = [
        (A4_DUO, [], ["psprint_1.ps", "psprint_2.ps"],
         b" the files `psprint_1.ps' and `psprint_2.ps'"),
        (LETTER_DUO, [], ["psprint_1.ps", "psprint_2.ps"],
         b" the files `psprint_1.ps' and `psprint_2.ps'"),
        (A4_SOLO, [], ["psprint.ps"], b" one file, `psprint.ps'"),
        (LETTER_SOLO, [], ["psprint.ps"], b" one file, `psprint.ps'"),
        (A4_DUO, ["-d"], ["psprint.ps"], b" one file, `psprint.ps'"),
        (LETTER_SOLO, ["-2"], ["psprint_1.ps", "psprint_2.ps"],
         b" the files `psprint_1.ps' and `psprint_2.ps'"),
        (A4_DUO, ["-obook"], ["book_1.ps", "book_2.ps"],
         b" the files `book_1.ps' and `book_2.ps'"),
        (A4_SOLO, ["-obook"], ["book.ps"], b" one file, `book.ps'"),
        (LETTER_DUO, ["-obook", "-d"], ["book.ps"], b" one file, `book.ps'"),
        (A4_SOLO, ["-obook.ps"], ["book.ps.ps"], b" one file, `book.ps.ps'"),
        (A4_DUO, ["-obook.ps"], ["book.ps_1.ps", "book.ps_2.ps"],
         b" the files `book.ps_1.ps' and `book.ps_2.ps'"),
        (A4_DUO, ["-oout/book"], ["out/book_1.ps", "out/book_2.ps"],
         b" the files `out/book_1.ps' and `out/book_2.ps'"),
        (LETTER_SOLO, ["-oout/v1.2/book"], ["out/v1.2/book.ps"],
         b" one file, `out/v1.2/book.ps'"),
        (A4_SOLO, ["-o./out/../x"], ["x.ps"], b" one file, `./out/../x.ps'"),
        (A4_DUO, ["-ofirst", "-osecond"], ["second_1.ps", "second_2.ps"],
         b" the files `second_1.ps' and `second_2.ps'"),
    ]

    def test_names(self):
        inputs = {"in.ps": document(4), "out/v1.2/keep": b""}
        for deliverable, args, files, named in self.CASES:
            with self.subTest(deliverable=deliverable, args=args):
                r = run(["-F"] + args + ["in.ps"], deliverable=deliverable,
                        inputs=inputs)
                self.assertEqual(r.rc, 0, r.err)
                self.assertEqual(sorted(r.files), files)
                self.assertEqual(r.out.split(b"\n")[1],
                                 b"`Crimpleaf' produced" + named + b".")

    def test_long_name_is_not_cut(self):
        folder = "d" * 200
        base = folder + "/" + "b" * 150
        r = run(["-G", "-o" + base, "in.ps"], deliverable=A4_SOLO,
                inputs={"in.ps": document(2), folder + "/keep": b""})
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(sorted(r.files), [base + ".ps"])
        self.assertIn(b"`" + base.encode() + b".ps'", r.out)

    def test_front_is_created_before_back(self):
        # A folder in the way of the second file: the first is not left
        # either.
        r = run(["-G", "in.ps"], inputs={"in.ps": document(4),
                                          "psprint_1.ps/keep": b""})
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.err, b"Error: cannot create output file `psprint_1.ps'\n")
        self.assertEqual(r.files, {})
        self.assertEqual(r.out, ORIGIN)
        # In the way of the first: the second is never tried.
        r = run(["-G", "in.ps"], inputs={"in.ps": document(4),
                                          "psprint_2.ps/keep": b""})
        self.assertEqual(r.err, b"Error: cannot create output file `psprint_2.ps'\n")
        self.assertEqual(r.files, {})

    def test_cannot_create(self):
        cases = [
            (A4_DUO, "nodir/book", "nodir/book_2.ps"),
            (LETTER_SOLO, "nodir/book", "nodir/book.ps"),
            (A4_SOLO, "n" * 300, "n" * 300 + ".ps"),
            (LETTER_DUO, "in.ps/x", "in.ps/x_2.ps"),
        ]
        for deliverable, base, name in cases:
            with self.subTest(deliverable=deliverable, base=base[:20]):
                r = run(["-B", "-o" + base, "in.ps"], deliverable=deliverable,
                        inputs={"in.ps": document(4)})
                self.assertEqual(r.rc, 1)
                self.assertEqual(
                    r.err,
                    b"Error: cannot create output file `" + name.encode() + b"'\n")
                self.assertEqual(r.out, ORIGIN)
                self.assertEqual(r.files, {})


class Head(unittest.TestCase):
    DOC = document(4, prolog=b"/p 1 def\n", setup=b"/s 2 def\n")
    HEAD = (b"%!PS-Adobe-3.0\n%%Creator: test\n%%Pages: 4\n%%EndComments\n"
            b"/p 1 def\n%%EndProlog\n%%BeginSetup\n/s 2 def\n%%EndSetup\n"
            b"%%Page: ")

    def test_head_of_every_output(self):
        first, rest = self.HEAD.split(b"\n", 1)
        for action in "BCFG":
            for deliverable in (A4_DUO, A4_SOLO):
                with self.subTest(action=action, deliverable=deliverable):
                    r = run(["-" + action, "in.ps"], deliverable=deliverable,
                            inputs={"in.ps": self.DOC})
                    self.assertEqual(r.rc, 0, r.err)
                    head = first + b"\n" + (b"" if action == "C" else OWN_ID) + rest
                    for name, data in r.files.items():
                        self.assertTrue(data.startswith(head), (name, data[:300]))
                        self.assertEqual(data.count(OWN_ID),
                                         0 if action == "C" else 1)

    def test_input_without_prolog_end_or_setup(self):
        doc = (b"%!PS\n%%Creator: none\n/p 1 def\n%%Page: 1 1\n"
               b"(a) show showpage\n%%Page: 2 2\n(b) show showpage\n")
        r = run(["-C", "in.ps"], deliverable=A4_SOLO, inputs={"in.ps": doc})
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(r.files["psprint.ps"],
                         b"%!PS\n%%Creator: none\n/p 1 def\n%%EndProlog\n"
                         b"%%Page: 1 1\n(a) show showpage\n"
                         b"%%Page: 2 2\n(b) show showpage\n"
                         b"%%Trailer\n%%Pages: 2\n")


class Pages(unittest.TestCase):
    def test_ordinals_and_count_per_stream(self):
        # 12 pages make 3 sheets of two sides each.
        for action in "BFG":
            args = ["-" + action] + (["-b0", "-a0"] if action == "B" else []) + ["in.ps"]
            with self.subTest(action=action):
                one = run(args, deliverable=A4_SOLO, inputs={"in.ps": document(12)})
                data = one.files["psprint.ps"]
                self.assertEqual(page_comments(data), [(i, i) for i in range(1, 7)])
                self.assertTrue(data.endswith(b"%%Trailer\n%%EOF\n%%Pages: 6\n"))
                two = run(args, deliverable=A4_DUO, inputs={"in.ps": document(12)})
                for name in ("psprint_1.ps", "psprint_2.ps"):
                    data = two.files[name]
                    self.assertEqual(page_comments(data), [(1, 1), (2, 2), (3, 3)])
                    self.assertTrue(data.endswith(b"%%Trailer\n%%EOF\n%%Pages: 3\n"))

    def test_copied_pages_keep_their_labels(self):
        doc = document([b"(%d %s) show showpage\n"] * 3).replace(
            b"%%Page: 2 2", b"%%Page: 12 2")
        r = run(["-C", "in.ps"], deliverable=LETTER_DUO, inputs={"in.ps": doc})
        self.assertEqual(r.rc, 0, r.err)
        front, back = r.files["psprint_2.ps"], r.files["psprint_1.ps"]
        self.assertEqual(page_comments(front), [(1, 1), (3, 2)])
        self.assertEqual(page_comments(back), [(12, 1), (0, 2)])
        self.assertIn(b"%%Page: 0 2\nshowpage\n%%Trailer\n%%EOF\n%%Pages: 2\n", back)
        self.assertIn(b"%%Page: 3 2\n(%d %s) show showpage\n%%Trailer\n", front)

    def test_no_page_written(self):
        r = run(["-G", "-p40000-", "in.ps"], inputs={"in.ps": document(4)})
        self.assertEqual(r.rc, 0, r.err)
        for name in ("psprint_1.ps", "psprint_2.ps"):
            data = r.files[name]
            self.assertEqual(page_comments(data), [])
            self.assertTrue(data.endswith(b"%%EndSetup\n%%Trailer\n%%EOF\n%%Pages: 0\n"))

    def test_own_lines_after_text_without_line_end(self):
        # The last line of each input lacks its LF.
        doc = document(3)[:-1]
        r = run(["-C", "in.ps"], deliverable=A4_SOLO, inputs={"in.ps": doc})
        self.assertEqual(r.rc, 0, r.err)
        self.assertTrue(r.files["psprint.ps"].endswith(
            b"%%Trailer\n%%EOF\n%%Pages: 4\n"), r.files["psprint.ps"][-80:])
        doc = document(3, trailer=False)[:-1]
        r = run(["-C", "in.ps"], deliverable=A4_SOLO, inputs={"in.ps": doc})
        self.assertEqual(r.rc, 0, r.err)
        self.assertTrue(r.files["psprint.ps"].endswith(
            b"(page 3) show showpage\n%%Page: 0 4\nshowpage\n%%Trailer\n%%Pages: 4\n"),
            r.files["psprint.ps"][-120:])
        self.assertEqual(page_comments(r.files["psprint.ps"]),
                         [(1, 1), (2, 2), (3, 3), (0, 4)])
        r = run(["-F", "in.ps"], deliverable=A4_SOLO, inputs={"in.ps": doc})
        self.assertEqual(r.rc, 0, r.err)
        self.assertIn(b"(page 3) show showpage\n%%EndDocument\n",
                      r.files["psprint.ps"])
        self.assertEqual(page_comments(r.files["psprint.ps"]), [(1, 1), (2, 2)])


class Report(unittest.TestCase):
    def report(self, args, deliverable=A4_DUO, pages=41):
        r = run(args + ["in.ps"], deliverable=deliverable,
                inputs={"in.ps": document(pages)})
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(r.err, b"")
        self.assertTrue(r.out.startswith(ORIGIN), r.out)
        return r.out[len(ORIGIN):]

    def test_wordings(self):
        two = b" produced the files `psprint_1.ps' and `psprint_2.ps'.\nThese files print"
        one = b" produced one file, `psprint.ps'.\nThis file prints"
        # (arguments, deliverable, page count, report)
        cases = [
            (["-B", "-s2"], A4_DUO, 41,
             NAME["B"] + two + b" 7 signatures, requiring 13 sheets of paper.\n"),
            (["-B", "-b0", "-a0"], A4_SOLO, 4,
             NAME["B"] + one + b" 1 signature, requiring 1 sheet of paper.\n"),
            (["-B", "-b0", "-a0"], LETTER_DUO, 8,
             NAME["B"] + two + b" 1 signature, requiring 2 sheets of paper.\n"),
            (["-B", "-s1", "-b0", "-a0"], LETTER_SOLO, 8,
             NAME["B"] + one + b" 2 signatures, requiring 2 sheets of paper.\n"),
            (["-F"], A4_DUO, 4, NAME["F"] + two + b" 1 sheet of paper.\n"),
            (["-F"], A4_SOLO, 10, NAME["F"] + one + b" 3 sheets of paper.\n"),
            (["-G"], LETTER_DUO, 10, NAME["G"] + two + b" 3 sheets of paper.\n"),
            (["-C"], LETTER_SOLO, 1, NAME["C"] + one + b" 1 sheet of paper.\n"),
            (["-C"], A4_DUO, 5, NAME["C"] + two + b" 3 sheets of paper.\n"),
            # A page list counts separate sheets, without signatures.
            (["-G", "-p1"], A4_DUO, 10, NAME["G"] + two + b" 1 sheet of paper.\n"),
            (["-G", "-p1,3"], A4_SOLO, 10,
             NAME["G"] + one + b" 2 separate sheets of paper.\n"),
            (["-B", "-p5,30"], A4_DUO, 41,
             NAME["B"] + two + b" 2 separate sheets of paper.\n"),
            (["-B", "-p5"], A4_DUO, 41, NAME["B"] + two + b" 1 sheet of paper.\n"),
            (["-C", "-p4"], A4_DUO, 5, NAME["C"] + two + b" 1 sheet of paper.\n"),
            # Nothing printed.
            (["-G", "-p40000-"], A4_DUO, 4, NAME["G"] + two +
             b" nothing, since the input file did not contain the requested pages.\n"),
            (["-B", "-p99"], A4_SOLO, 4, NAME["B"] + one +
             b" nothing, since the input file did not contain the requested pages.\n"),
            (["-C", "-p20-30"], LETTER_SOLO, 4, NAME["C"] + one +
             b" nothing, since the input file did not contain the requested pages.\n"),
            (["-B", "-p10-20"], LETTER_DUO, 4, NAME["B"] + two +
             b" nothing, since the input file did not contain the requested pages.\n"),
        ]
        for args, deliverable, pages, expected in cases:
            with self.subTest(args=args, deliverable=deliverable, pages=pages):
                self.assertEqual(self.report(args, deliverable, pages), expected)

    def test_pages_outside_default_range(self):
        doc = document(2).replace(b"%%Page: 1 1", b"%%Page: 30001 1").replace(
            b"%%Page: 2 2", b"%%Page: -1 2")
        r = run(["-F", "in.ps"], deliverable=A4_SOLO, inputs={"in.ps": doc})
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(r.out, ORIGIN +
                         b"Warning: 2 pages are not printed: their labels lie outside\n"
                         b"\tthe default page range 0 to 30000; -p selects them.\n" +
                         NAME["F"] + b" produced one file, `psprint.ps'.\nThis file prints"
                         b" nothing, since the input file did not contain the requested pages.\n")
        self.assertEqual(page_comments(r.files["psprint.ps"]), [])


class WriteErrors(unittest.TestCase):
    """Write errors from a file-size limit: the failed file is named, and no
    output of the run is left."""

    def run_limited(self, args, deliverable, doc, limit):
        folder = tempfile.mkdtemp(prefix="qs-limit-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        with open(os.path.join(folder, "in.ps"), "wb") as f:
            f.write(doc)
        r = subprocess.run(
            [executable(deliverable)] + args + ["in.ps"], cwd=folder,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)),
            timeout=300)
        return r, sorted(os.listdir(folder))

    def expect_removed(self, r, left, name):
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stderr, b"^(" + re.escape(WRITE_ERROR) + b")+" +
                         re.escape(b"Error: write error on `" + name.encode() +
                                   b"'; file removed\n") + b"$")
        self.assertEqual(left, ["in.ps"])
        self.assertEqual(r.stdout, ORIGIN)

    def test_one_file(self):
        for pages in (4, 2000):  # found at close, and while writing
            with self.subTest(pages=pages):
                r, left = self.run_limited(["-G", "-ofull"], A4_SOLO,
                                           document([b"x" * 2000 + b"\n"] * pages), 4096)
                self.expect_removed(r, left, "full.ps")

    def test_front_file_full(self):
        # The run ends before the back file is closed; it is not published.
        doc = document([b"%" + b"x" * 8000 + b"\n", b"b\n", b"c\n", b"d\n"])
        r, left = self.run_limited(["-C", "-ofull"], LETTER_DUO, doc, 4096)
        self.expect_removed(r, left, "full_2.ps")

    def test_back_file_full(self):
        doc = document([b"a\n", b"%" + b"x" * 8000 + b"\n", b"c\n", b"d\n"])
        r, left = self.run_limited(["-C", "-ofull"], A4_DUO, doc, 4096)
        self.expect_removed(r, left, "full_1.ps")


if __name__ == "__main__":
    unittest.main()
