"""Inputs through the executables: the report line of each input, the
warnings about inputs that do not look alike, the merge of all pages, standard
input, the Windows 3.11 repair, and every input error."""
import re
import unittest

from qstest import A4_DUO, A4_SOLO, LETTER_SOLO, document, run

UNKNOWN = "unknown source; >>>> THIS MAY NOT WORK <<<<"
WIN311 = "Windows PSCRIPT"
SV = b"SVDoc restore /SVDoc save def\n"


def report(name, source):
    return "Input file `%s' originates from %s.\n" % (name, source)


def different_sources(first, name):
    return ("Warning: input files `%s' and `%s'\n"
            "\toriginate from different sources.\n"
            "\tThis will almost certainly not work.\n" % (first, name))


def headers_differ(first, name):
    return ("Warning: input files `%s' and `%s'\n"
            "\toriginate from the same source,\n"
            "\tbut their headers seem to differ.\n"
            "\tThis may or may not work.\n" % (first, name))


def no_pages(name):
    return "Warning: input file `%s' contains no pages.\n" % name


def no_trailer(name):
    return ("Warning: input file `%s' has no trailer;\n"
            "\tthe file may be damaged.\n" % name)


def input_lines(out):
    """The part of standard output written by the input stage."""
    text = out.decode("latin-1")
    end = text.find("\n`")  # the closing report names the program first
    return text if end < 0 else text[:end + 1]


def with_trailer(doc, trailer):
    return doc + b"%%Trailer\n" + trailer


def page_labels(ps):
    return [int(m) for m in re.findall(r"^%%Page: (-?\d+) \d+$", ps, re.M)]


class Warnings(unittest.TestCase):
    def test_every_warning_in_order(self):
        # Prologs of one producer are compared with the first input's (21
        # bytes beyond the header), not with the one before: 11 bytes more or
        # less warn, 10 do not. f.ps is 10 bytes from c.ps but 21 from a.ps;
        # d.ps is 11 bytes from f.ps but 10 from a.ps.
        def unknown(extra, pages=2, trailer=True):
            return document(pages, prolog=b"%" * (extra - 1) + b"\n",
                            trailer=trailer)

        inputs = {
            "a.ps": unknown(21),
            "b.ps": document(0, creator=WIN311),
            "c.ps": unknown(32, pages=0, trailer=False),
            "d.ps": unknown(31),
            "g.ps": unknown(10),
            "h.ps": unknown(11),
            "f.ps": unknown(42),
            "e.ps": document(1, creator=WIN311, trailer=False),
        }
        names = ["a.ps", "b.ps", "c.ps", "f.ps", "d.ps", "g.ps", "h.ps",
                 "e.ps"]
        r = run(["-B"] + names, inputs=inputs)
        self.assertEqual(r.rc, 0, r)
        self.assertEqual(r.err, b"")
        expected = (
            report("a.ps", UNKNOWN)
            + report("b.ps", "Windows 3.11 PSCRIPT")
            + different_sources("a.ps", "b.ps") + no_pages("b.ps")
            + report("c.ps", UNKNOWN)
            + headers_differ("a.ps", "c.ps") + no_pages("c.ps")
            + no_trailer("c.ps")
            + report("f.ps", UNKNOWN) + headers_differ("a.ps", "f.ps")
            + report("d.ps", UNKNOWN)
            + report("g.ps", UNKNOWN) + headers_differ("a.ps", "g.ps")
            + report("h.ps", UNKNOWN)
            + report("e.ps", "Windows 3.11 PSCRIPT")
            + different_sources("a.ps", "e.ps") + no_trailer("e.ps"))
        self.assertEqual(input_lines(r.out), expected)
        self.assertEqual(sorted(r.files), ["psprint_1.ps", "psprint_2.ps"])

    def test_first_input_without_trailer(self):
        inputs = {"a.ps": document(2, trailer=False), "b.ps": document(2)}
        r = run(["-C", "a.ps", "b.ps"], deliverable=A4_SOLO, inputs=inputs)
        self.assertEqual(r.rc, 0, r)
        self.assertEqual(input_lines(r.out),
                         report("a.ps", UNKNOWN) + no_trailer("a.ps")
                         + report("b.ps", UNKNOWN))
        # The merged document has no trailer text; b.ps's %%EOF is not used,
        # and a.ps's last page runs to its end.
        self.assertNotIn("%%EOF", r.text("psprint.ps"))

    def test_no_showpage_code_of_the_first_input(self):
        w95 = document(2, creator="PSCRIPT.DRV Version 4.0")
        other = document(2)
        for names, present, absent in (
                (["w.ps", "o.ps"], "/LH {} def\n", "/showpage {} def"),
                (["o.ps", "w.ps"], "/showpage {} def\n", "/LH {} def")):
            with self.subTest(names=names):
                r = run(["-G"] + names, deliverable=A4_SOLO,
                        inputs={"w.ps": w95, "o.ps": other})
                self.assertEqual(r.rc, 0, r)
                out = r.text("psprint.ps")
                # Every page of both inputs is placed with that one code.
                self.assertEqual(out.count(present), 4)
                self.assertNotIn(absent, out)


class Merge(unittest.TestCase):
    def inputs(self):
        a = document([b"(a%d)\n" % i for i in range(1, 5)],
                     prolog=b"/a-prolog\n", setup=b"/a-setup\n", trailer=False)
        b = document([b"(b%d)\n" % i for i in range(1, 5)],
                     prolog=b"/b-prolog\n", setup=b"/b-setup\n",
                     trailer=False, first_line=b"%!PS-Adobe-2.0 b\n")
        return {"a.ps": with_trailer(a, b"(a-trailer)\n"),
                "b.ps": with_trailer(b, b"(b-trailer)\n")}

    def test_pages_in_order_with_their_own_numbers(self):
        r = run(["-C", "a.ps", "b.ps"], deliverable=A4_SOLO,
                inputs=self.inputs())
        self.assertEqual(r.rc, 0, r)
        out = r.text("psprint.ps")
        self.assertEqual(page_labels(out), [1, 2, 3, 4, 1, 2, 3, 4])
        self.assertEqual(re.findall(r"^\((\w\d)\)$", out, re.M),
                         ["a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4"])
        # The head and trailer are the first input's only.
        self.assertTrue(out.startswith("%!PS-Adobe-3.0\n"))
        for mine in ("/a-prolog", "/a-setup", "(a-trailer)"):
            self.assertEqual(out.count(mine), 1, mine)
        for theirs in ("/b-prolog", "/b-setup", "(b-trailer)", "-2.0 b"):
            self.assertNotIn(theirs, out)
        self.assertIn("%%Pages: 8\n", out)

    def test_selection_sees_repeated_numbers(self):
        r = run(["-C", "-p3", "a.ps", "b.ps"], deliverable=LETTER_SOLO,
                inputs=self.inputs())
        self.assertEqual(r.rc, 0, r)
        out = r.text("psprint.ps")
        # Page 3 of each input, each with its pair partner.
        self.assertEqual(re.findall(r"^\((\w\d)\)$", out, re.M),
                         ["a3", "a4", "b3", "b4"])


class StandardInput(unittest.TestCase):
    def test_dash_reads_standard_input(self):
        piped = document([b"(piped)\n"], creator="PScript5.dll Version 5.2")
        r = run(["-C", "a.ps", "-"], deliverable=A4_SOLO,
                inputs={"a.ps": document([b"(file)\n"])}, stdin=piped)
        self.assertEqual(r.rc, 0, r)
        self.assertEqual(
            input_lines(r.out),
            report("a.ps", UNKNOWN)
            + report("-", "Windows PostScript Version 5 or higher")
            + different_sources("a.ps", "-"))
        self.assertEqual(re.findall(r"^\((\w+)\)$", r.text("psprint.ps"),
                                    re.M), ["file", "piped"])

    def test_standard_input_first_gives_the_head(self):
        piped = document(2, prolog=b"/from-stdin\n")
        r = run(["-C", "-"], deliverable=A4_SOLO, stdin=piped)
        self.assertEqual(r.rc, 0, r)
        self.assertIn("/from-stdin\n", r.text("psprint.ps"))

    def test_name_that_begins_with_a_dash_is_a_file(self):
        r = run(["-C", "a.ps", "-x"], deliverable=A4_SOLO,
                inputs={"a.ps": document(1), "-x": document(1)})
        self.assertEqual(r.rc, 0, r)
        self.assertEqual(input_lines(r.out),
                         report("a.ps", UNKNOWN) + report("-x", UNKNOWN))


class Producers(unittest.TestCase):
    def test_report_line_names_the_producer(self):
        def creator_line(line):
            return document(1, creator=None,
                            prolog=b"%%Title: t\n" + line + b"%%Pages: 1\n")

        cases = [
            (b"%%Creator: Windows PSCRIPT\n", "Windows 3.11 PSCRIPT"),
            # A CR LF line end arrives as a line feed.
            (b"%%Creator: Windows PSCRIPT\r\n", "Windows 3.11 PSCRIPT"),
            (b"%%Creator: Windows PSCRIPT 3\n", UNKNOWN),
            (b"%%Creator: PSCRIPT.DRV Version 4.0\n",
             "Windows 95 PSCRIPT, Version 4.0"),
            (b"%%Creator: ADOBEPS4.DRV Version 4.10\n",
             "Adobe PostScript Version 4.X"),
            (b"%%Creator: PScript5.dll Version 5.2\n",
             "Windows PostScript Version 5 or higher"),
            (b"%%Creator: PScript5.dll Version 4.0\n", UNKNOWN),
            (b"%%Creator: QuireStitch, using input from:\n"
             b"%%Creator: Windows PSCRIPT\n", "QuireStitch"),
            (b"%%Creator: devps (Pipeline Associates, Inc.)\n", "DevPS"),
            (b"%%Creator: devps Pipeline Associates, Inc.\n", "DevPS"),
            (b"%%Creator: PSCRIPT.DRV Version 4.0\n"
             b"%%Creator: Windows PSCRIPT\n",
             "Windows 95 PSCRIPT, Version 4.0"),
            (b"", UNKNOWN),
        ]
        for line, source in cases:
            with self.subTest(line=line):
                r = run(["-C", "in.ps"], deliverable=A4_SOLO,
                        inputs={"in.ps": creator_line(line)})
                self.assertEqual(r.rc, 0, r)
                self.assertEqual(input_lines(r.out), report("in.ps", source))

    def test_creator_lines_after_the_prolog_are_not_searched(self):
        in_setup = document(1, creator="test",
                            setup=b"%%Creator: Windows PSCRIPT\n")
        in_page = document([b"%%Creator: Windows PSCRIPT\n"], creator="test")
        no_end_prolog = (b"%!PS-Adobe-3.0\n%%Page: 1 1\n"
                         b"%%Creator: Windows PSCRIPT\n%%Trailer\n")
        for doc in (in_setup, in_page, no_end_prolog):
            with self.subTest(doc=doc):
                r = run(["-C", "in.ps"], deliverable=A4_SOLO,
                        inputs={"in.ps": doc})
                self.assertEqual(r.rc, 0, r)
                self.assertEqual(input_lines(r.out), report("in.ps", UNKNOWN))

    def test_windows311_pages_and_trailer_repaired(self):
        first = with_trailer(
            document([b"a\n" + SV + b"b\n" + SV, SV + b"c\n"],
                     creator=WIN311, prolog=b"x\n" + SV, trailer=False),
            b"SVDoc restore\n%%EOF\n")
        second = with_trailer(
            document([b"d\n" + SV + b"e\n"], creator=WIN311, trailer=False),
            b"(second) SVDoc restore\n")
        r = run(["-C", "w1.ps", "w2.ps"], deliverable=A4_SOLO,
                inputs={"w1.ps": first, "w2.ps": second})
        self.assertEqual(r.rc, 0, r)
        out = r.text("psprint.ps")
        prolog, rest = out.split("%%EndProlog\n")
        self.assertIn("x\n" + SV.decode(), prolog)
        self.assertEqual(
            rest,
            "%%BeginSetup\n%%EndSetup\n"
            "%%Page: 1 1\na\nb\n" + SV.decode()
            + "%%Page: 2 2\n" + SV.decode() + "c\n"
            + "%%Page: 1 3\nd\ne\n"
            + "%%Page: 0 4\nshowpage\n"  # the blank partner of the odd page
            + "%%Trailer\n%%EOF\n%%Pages: 4\n")

    def test_own_output_read_back_is_not_repaired(self):
        own = document([b"a\n" + SV],
                       creator="QuireStitch, using input from:",
                       prolog=b"%%Creator: Windows PSCRIPT\n")
        r = run(["-C", "own.ps"], deliverable=A4_SOLO,
                inputs={"own.ps": own})
        self.assertEqual(r.rc, 0, r)
        self.assertEqual(input_lines(r.out), report("own.ps", "QuireStitch"))
        self.assertIn("%%Page: 1 1\na\n" + SV.decode(), r.text("psprint.ps"))

    def test_output_read_back_as_input(self):
        r = run(["-B", "w.ps"], deliverable=A4_SOLO,
                inputs={"w.ps": document(3, creator=WIN311)})
        self.assertEqual(r.rc, 0, r)
        again = run(["-B", "back.ps"], deliverable=A4_SOLO,
                    inputs={"back.ps": r.files["psprint.ps"]})
        self.assertEqual(again.rc, 0, again)
        self.assertEqual(input_lines(again.out),
                         report("back.ps", "QuireStitch"))


class Errors(unittest.TestCase):
    def test_input_errors(self):
        good = document(2)
        nested = document([b"%%BeginDocument: fig.eps\n%%Page: 1 1\n"
                           b"%%BeginDocument: inner.eps\n%%EndDocument\n"])
        not_sps = "Error: input file `%s' is not a Structured PostScript file\n"
        # (arguments, inputs, standard input, standard output, standard error)
        cases = [
            (["a.ps", "missing.ps"], {"a.ps": good}, b"",
             report("a.ps", UNKNOWN),
             "Error: cannot open input file `missing.ps': "
             "No such file or directory\n"),
            (["a.ps", "b.ps", "missing.ps", "c.ps", "d.ps"],
             {"a.ps": good, "b.ps": good, "c.ps": good, "d.ps": good}, b"",
             report("a.ps", UNKNOWN) + report("b.ps", UNKNOWN),
             "Error: cannot open input file `missing.ps': "
             "No such file or directory\n"),
            (["a.ps", "a.ps/x"], {"a.ps": good}, b"",
             report("a.ps", UNKNOWN),
             "Error: cannot open input file `a.ps/x': Not a directory\n"),
            (["a.ps", "dir"], {"a.ps": good, "dir/inside.ps": good}, b"",
             report("a.ps", UNKNOWN),
             "Error: cannot read input file `dir': Is a directory\n"),
            (["empty.ps"], {"empty.ps": b""}, b"", "", not_sps % "empty.ps"),
            (["text.txt"], {"text.txt": b"hello\nworld\n"}, b"", "",
             not_sps % "text.txt"),
            (["bom.ps"], {"bom.ps": b"\xef\xbb\xbf" + good}, b"", "",
             not_sps % "bom.ps"),
            (["bang.ps"], {"bang.ps": good.replace(b"%!PS", b"%!", 1)}, b"",
             "", not_sps % "bang.ps"),
            (["lower.ps"], {"lower.ps": good.replace(b"%!PS", b"%!ps", 1)},
             b"", "", not_sps % "lower.ps"),
            (["a.ps", "nested.ps", "c.ps"],
             {"a.ps": good, "nested.ps": nested, "c.ps": good}, b"",
             report("a.ps", UNKNOWN),
             "Error while reading PostScript file `nested.ps':\n"
             "end of file inside nested document\n"),
            (["-", "-"], {}, good, report("-", UNKNOWN), not_sps % "-"),
            (["-"], {}, b"", "", not_sps % "-"),
            (["e1.ps", "e2.ps"],
             {"e1.ps": document(0), "e2.ps": document(0, trailer=False)}, b"",
             report("e1.ps", UNKNOWN) + no_pages("e1.ps")
             + report("e2.ps", UNKNOWN) + no_pages("e2.ps")
             + no_trailer("e2.ps"),
             "Error: the input contains no pages, or is not Structured "
             "PostScript\n"),
        ]
        for args, inputs, stdin, out, err in cases:
            for action in ("-B", "-C"):
                with self.subTest(args=args, action=action):
                    r = run([action] + args, deliverable=A4_DUO,
                            inputs=inputs, stdin=stdin)
                    self.assertEqual(r.rc, 1, r)
                    self.assertEqual(r.err.decode("latin-1"), err)
                    self.assertEqual(r.out.decode("latin-1"), out)
                    self.assertEqual(r.files, {})


if __name__ == "__main__":
    unittest.main()
