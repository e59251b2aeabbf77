"""First use: `cmake --install` into a fresh prefix gives the four
deliverables, an action-named link for every action of every build, and a
manual page, compressed, that renders without warnings and lists what was
installed; the
bundled sample imposes into a booklet that Ghostscript prints, and its
picture shows the side the README describes."""
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import gsutil
import qstest

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

BUILDS = {
    # deliverable: (name suffix of its links, one file?, scale of a side)
    qstest.A4_DUO: ("a4", False, "0.707107"),
    qstest.A4_SOLO: ("a4-solo", True, "0.707107"),
    qstest.LETTER_DUO: ("letter", False, "0.647059"),
    qstest.LETTER_SOLO: ("letter-solo", True, "0.647059"),
}
ACTIONS = {"book": "`Quirestitch'", "copy": "`Pagerelay'",
           "folder": "`Crimpleaf'", "glue": "`Spinepaste'"}


def links():
    """(link name, deliverable, report name) for all sixteen links."""
    return [(action + "-" + suffix, deliverable, report)
            for deliverable, (suffix, _, _) in BUILDS.items()
            for action, report in ACTIONS.items()]


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="qs-install-")
        proc = subprocess.run(
            ["cmake", "--install", qstest.BUILD_DIR, "--prefix", cls.prefix],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if proc.returncode != 0:
            shutil.rmtree(cls.prefix, ignore_errors=True)
            raise AssertionError("cmake --install failed:\n"
                                 + proc.stdout.decode(errors="replace"))
        cls.bin = os.path.join(cls.prefix, "bin")
        cls.man = os.path.join(cls.prefix, "share", "man", "man1")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def run_installed(self, name, args, inputs):
        folder = tempfile.mkdtemp(prefix="qs-installed-run-")
        try:
            for rel, data in inputs.items():
                with open(os.path.join(folder, rel), "wb") as f:
                    f.write(data)
            proc = subprocess.run([os.path.join(self.bin, name)] + args,
                                  cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)
            files = {}
            for n in sorted(os.listdir(folder)):
                if n not in inputs:
                    with open(os.path.join(folder, n), "rb") as f:
                        files[n] = f.read()
            return proc, files
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def render_man(self, path):
        # -ww: groff reports every warning, which the test then refuses.
        env = dict(os.environ, MANWIDTH="80", MANROFFOPT="-ww")
        proc = subprocess.run(["man", "-l", path], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr, b"", "man -l warns on " + path)
        # Drop the overstrike of bold and underlined text, if any.
        return re.sub(r".\x08", "", proc.stdout.decode("utf-8"))

    def test_deliverables_and_relative_links(self):
        for deliverable in BUILDS:
            path = os.path.join(self.bin, deliverable)
            self.assertTrue(os.path.isfile(path) and not os.path.islink(path),
                            path)
            self.assertTrue(os.access(path, os.X_OK), path)
        for name, deliverable, _ in links():
            with self.subTest(link=name):
                path = os.path.join(self.bin, name)
                self.assertTrue(os.path.islink(path), path)
                self.assertEqual(os.readlink(path), deliverable)
        self.assertEqual(
            sorted(os.listdir(self.bin)),
            sorted(list(BUILDS) + [name for name, _, _ in links()]))

    def test_every_link_runs_its_action_in_its_build(self):
        doc = qstest.document(6, creator="test")
        for name, deliverable, report in links():
            suffix, one_file, scale = BUILDS[deliverable]
            with self.subTest(link=name):
                proc, files = self.run_installed(name, ["in.ps"],
                                                 {"in.ps": doc})
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stderr, b"")
                lines = proc.stdout.decode("latin-1").splitlines()
                self.assertEqual(len(lines), 3, lines)
                self.assertEqual(lines[1].split(" ")[0], report)
                expected = (["psprint.ps"] if one_file
                            else ["psprint_1.ps", "psprint_2.ps"])
                self.assertEqual(sorted(files), expected)
                text = files[expected[0]].decode("latin-1")
                if name.startswith("copy-"):
                    self.assertNotIn("two_in_one", text)
                else:
                    # The paper of the build decides the scale of a side.
                    self.assertIn("\n%s dup scale\n" % scale, text)

    def test_action_flag_overrides_the_link_name(self):
        proc, files = self.run_installed(
            "book-letter-solo", ["-G", "in.ps"],
            {"in.ps": qstest.document(3)})
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn(b"\n`Spinepaste' produced one file, `psprint.ps'.\n",
                      proc.stdout)
        self.assertEqual(sorted(files), ["psprint.ps"])

    def test_manual_page_renders_under_every_name(self):
        page = os.path.join(self.man, "quirestitch.1.gz")
        self.assertTrue(os.path.isfile(page) and not os.path.islink(page))
        # The source, compressed as Debian's packages are: -9, no name and
        # no time stamp in the header.
        with open(page, "rb") as f:
            packed = f.read()
        with open(os.path.join(REPO, "man", "quirestitch.1"), "rb") as f:
            self.assertEqual(gzip.decompress(packed), f.read())
        self.assertEqual((packed[3], packed[4:8], packed[8]), (0, bytes(4), 2))
        groff = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"],
                               input=gzip.decompress(packed),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((groff.returncode, groff.stderr), (0, b""))
        text = self.render_man(page)
        for line in text.splitlines():
            self.assertLessEqual(len(line), 80, line)
        names = [name for name, _, _ in links()] + list(BUILDS)
        for name in names:
            with self.subTest(name=name):
                link = os.path.join(self.man, name + ".1.gz")
                self.assertEqual(os.readlink(link), "quirestitch.1.gz")
                self.assertEqual(self.render_man(link), text)
        # man finds the page under a link's name from the programs' folder
        # on the PATH, as the README says.
        env = {k: v for k, v in os.environ.items() if k != "MANPATH"}
        env["PATH"] = self.bin + os.pathsep + "/usr/bin:/bin"
        where = subprocess.run(["man", "-w", "book-a4"], env=env,
                               stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(where.stdout.strip().decode(), page)

    def test_manual_page_lists_the_installed_names_and_every_flag(self):
        text = self.render_man(os.path.join(self.man, "quirestitch.1.gz"))
        # The table of action names: one row per action flag.
        table = {}
        for line in text.splitlines():
            m = re.match(r"^\s+-([BCFG])\s+((?:[a-z0-9-]+\s*){4})$", line)
            if m:
                table[m.group(1)] = m.group(2).split()
        flag_of = {"book": "B", "copy": "C", "folder": "F", "glue": "G"}
        expected = {}
        for name, _, _ in links():
            expected.setdefault(flag_of[name.split("-")[0]], []).append(name)
        self.assertEqual(table, expected)
        # Every flag of the usage text (and -o, which it does not list) has
        # its own entry among the options.
        proc, _ = self.run_installed(qstest.A4_DUO, ["-B", "-q"], {})
        self.assertEqual(proc.returncode, 1)
        usage = proc.stderr.decode("latin-1")
        flags = set(re.findall(r"^  -([a-z0-9])[<: ]", usage, re.M))
        self.assertEqual(flags, set("ab2lswhmgxyp"))
        options = text[text.index("\nOPTIONS\n"):text.index("\nPAGE SELECTION\n")]
        for letter in sorted(flags | {"d", "r", "o"}):
            with self.subTest(flag=letter):
                self.assertRegex(options, r"\n {7}(?:-\S+ and )?-%s" % letter)

    def test_readme_names_the_installed_links(self):
        with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
            rows = [line for line in f if line.startswith("| `quirestitch-")]
        table = {}
        for row in rows:
            cells = re.findall(r"`([^`]+)`", row)
            for link in cells[-4:]:
                table[link] = cells[0]
        installed = {name: os.readlink(os.path.join(self.bin, name))
                     for name, _, _ in links()}
        self.assertEqual(table, installed)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError("not a PNG: " + path)
    return struct.unpack(">II", head[16:24])


class SampleBooklet(unittest.TestCase):
    """The first job of the README: the bundled sample as a bound booklet,
    and the picture of the side that the README shows."""

    def read(self, rel):
        with open(os.path.join(REPO, rel), "rb") as f:
            return f.read()

    def test_sample_is_what_groff_writes_from_its_source(self):
        gsutil.require(self, "groff")
        sample = self.read("sample/sample.ps")
        made = re.search(rb"^%%Creator: groff version (\S+)\n", sample, re.M)
        self.assertIsNotNone(made, "sample.ps is not a groff document")
        version = subprocess.run(["groff", "--version"], stdout=subprocess.PIPE,
                                 check=True).stdout.split(b"\n")[0].split()[-1]
        if version != made.group(1):
            self.skipTest("groff %s here, the sample was written by groff %s"
                          % (version.decode(), made.group(1).decode()))
        proc = subprocess.run([os.path.join(REPO, "sample", "make_sample")],
                              stdout=subprocess.PIPE, check=True)
        self.assertEqual(proc.stdout, sample)

    def test_pdf_sample_is_what_groff_writes_from_its_source(self):
        gsutil.require(self, "groff")
        sample = self.read("sample/sample.pdf")
        made = re.search(rb"/Creator \(groff version (\S+)\)", sample)
        self.assertIsNotNone(made, "sample.pdf is not a groff document")
        version = subprocess.run(["groff", "--version"], stdout=subprocess.PIPE,
                                 check=True).stdout.split(b"\n")[0].split()[-1]
        if version != made.group(1):
            self.skipTest("groff %s here, the sample was written by groff %s"
                          % (version.decode(), made.group(1).decode()))
        proc = subprocess.run([os.path.join(REPO, "sample", "make_sample"), "pdf"],
                              stdout=subprocess.PIPE, check=True)
        self.assertEqual(proc.stdout, sample)

    def test_pdf_booklet_prints_the_same_sides(self):
        gsutil.require(self, "gs")
        r = qstest.run(["-B", "sample.pdf"], deliverable=qstest.A4_DUO,
                       inputs={"sample.pdf": self.read("sample/sample.pdf")})
        self.assertEqual((r.rc, r.err), (0, b""))
        self.assertEqual(
            r.out,
            b"Input file `sample.pdf' is a PDF document of 14 pages.\n"
            b"`Quirestitch' produced the files `psprint_1.pdf' and "
            b"`psprint_2.pdf'.\n"
            b"These files print 2 signatures, requiring 6 sheets of paper.\n")
        folder = tempfile.mkdtemp(prefix="qs-sample-")
        try:
            for name, data in r.files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            first, second = (os.path.join(folder, n)
                             for n in ("psprint_1.pdf", "psprint_2.pdf"))
            for path in (first, second):
                self.assertEqual(len(gsutil.render(path, gsutil.A4, dpi=10)), 6)
            side = gsutil.page_texts(first, gsutil.A4)[0]
            self.assertLess(side.index("Folding"),
                            side.index("Asmallhandbookofbookletmaking"))
            back = gsutil.page_texts(second, gsutil.A4)[0]
            self.assertLess(back.index("Aboutthisbooklet"),
                            back.index("Thesheet"))
            picture = os.path.join(folder, "sheet.png")
            subprocess.run([os.path.join(REPO, "sample", "picture.sh"), first,
                            "1", picture], check=True)
            self.assertEqual(png_size(picture), (842, 595))
            self.assertEqual(png_size(os.path.join(REPO, "docs", "sheet-pdf.png")),
                             (842, 595))
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_booklet_prints_and_the_picture_shows_its_first_side(self):
        gsutil.require(self, "gs")
        r = qstest.run(["-B", "sample.ps"], deliverable=qstest.A4_DUO,
                       inputs={"sample.ps": self.read("sample/sample.ps")})
        self.assertEqual((r.rc, r.err), (0, b""))
        self.assertEqual(
            r.out,
            b"Input file `sample.ps' originates from groff.\n"
            b"`Quirestitch' produced the files `psprint_1.ps' and "
            b"`psprint_2.ps'.\n"
            b"These files print 2 signatures, requiring 6 sheets of paper.\n")
        self.assertEqual(sorted(r.files), ["psprint_1.ps", "psprint_2.ps"])
        folder = tempfile.mkdtemp(prefix="qs-sample-")
        try:
            for name, data in r.files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            first, second = (os.path.join(folder, n)
                             for n in ("psprint_1.ps", "psprint_2.ps"))
            for path in (first, second):
                self.assertEqual(len(gsutil.render(path, gsutil.A4, dpi=10)), 6)
            # The side in the README: page 4 left, the title page right; on
            # its back pages 2 and 3.
            side = gsutil.page_texts(first, gsutil.A4)[0]
            self.assertLess(side.index("Folding"),
                            side.index("Asmallhandbookofbookletmaking"))
            back = gsutil.page_texts(second, gsutil.A4)[0]
            self.assertLess(back.index("Aboutthisbooklet"),
                            back.index("Thesheet"))
            picture = os.path.join(folder, "sheet.png")
            subprocess.run([os.path.join(REPO, "sample", "picture.sh"), first,
                            "1", picture], check=True)
            self.assertEqual(png_size(picture), (842, 595))
            self.assertEqual(png_size(os.path.join(REPO, "docs", "sheet.png")),
                             (842, 595))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
