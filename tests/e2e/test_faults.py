"""Faults and bad input through the executables: missing folders,
unreadable and damaged inputs, closed standard streams, large and many
inputs. Every case checks its message and status, and that no output
file is left behind that looks complete but is not."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from qstest import A4_DUO, A4_SOLO, document, executable

NOT_SPS = b"Error: input file `%s' is not a Structured PostScript file\n"

DIR = object()  # a folder in the layout of a case


def page_count(data):
    """The pages a reader of the structure finds: "%%Page" lines outside
    nested documents."""
    depth = 0
    pages = 0
    for line in data.split(b"\n"):
        if line.startswith(b"%%BeginDocument"):
            depth += 1
        elif line.startswith(b"%%EndDocument") and depth > 0:
            depth -= 1
        elif depth == 0 and re.match(rb"%%Page(?![A-Za-z0-9])", line):
            pages += 1
    return pages


def complete(data):
    """Why an output is not a complete document, or None."""
    if not data.startswith(b"%!PS"):
        return "does not begin with %%!PS: %r" % data[:60]
    m = re.search(rb"\n%%Trailer\n(?:.*\n)?%%Pages: (\d+)\n\Z", data, re.S)
    if not m:
        return "does not end with the trailer: %r" % data[-80:]
    if int(m.group(1)) != page_count(data):
        return "says %s pages, holds %d" % (m.group(1).decode(), page_count(data))
    return None


class Case:
    def __init__(self, name, args, err, rc=1, deliverable=A4_SOLO, layout=None,
                 out=None, shell=None, outputs=(), gone=()):
        self.name = name
        self.args = args
        self.err = err  # bytes, or None when standard error is closed
        self.rc = rc
        self.deliverable = deliverable
        self.layout = layout or {}
        self.out = out  # bytes expected on standard output, or None
        self.shell = shell  # redirections for sh, e.g. "<&-"
        self.outputs = outputs  # names of complete outputs left behind
        self.gone = gone  # outputs that failed: no name of them may remain


def lay_out(folder, layout):
    for rel, what in layout.items():
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if what is DIR:
            os.makedirs(path, exist_ok=True)
        elif isinstance(what, tuple) and what[0] == "link":
            os.symlink(what[1], path)
        else:
            with open(path, "wb") as f:
                f.write(what)


def execute(case, folder):
    program = executable(case.deliverable)
    if case.shell is None:
        argv = [program] + case.args
    else:
        argv = ["sh", "-c", 'exec "$0" "$@" ' + case.shell, program] + case.args
    return subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=300)


GOOD = document(3)
TWO = document(2)
NESTED_CUT = document([b"%%BeginDocument: fig.eps\n%!PS\n%%Page: 1 1\n"
                       b"showpage\n"], trailer=False)
CONTROLS = bytes(b for b in range(1, 32)) * 40


CASES = [
    # A full disk, a file-size limit, an output that names an input and a
    # failing standard output: the table of test_safety.py.
    Case("output folder missing, one file", ["-B", "-onodir/x", "a.ps"],
         b"Error: cannot create output file `nodir/x.ps'\n",
         layout={"a.ps": GOOD}),
    Case("output folder missing, two files", ["-B", "-onodir/x", "a.ps"],
         b"Error: cannot create output file `nodir/x_2.ps'\n",
         deliverable=A4_DUO, layout={"a.ps": GOOD}),
    # No cap on the name: the system refuses it, and the message holds it
    # whole.
    Case("output name longer than the system takes", ["-B", "-o" + "x" * 300, "a.ps"],
         b"Error: cannot create output file `" + b"x" * 300 + b"_2.ps'\n",
         deliverable=A4_DUO, layout={"a.ps": GOOD}),
    Case("output name is a folder", ["-C", "a.ps"],
         b"Error: cannot create output file `psprint.ps'\n",
         layout={"a.ps": GOOD, "psprint.ps": DIR}),
    # A folder opens for reading; reading it fails.
    Case("input folder", ["-B", "d"],
         b"Error: cannot read input file `d': Is a directory\n", layout={"d": DIR}),
    Case("input missing", ["-B", "a.ps", "missing.ps"],
         b"Error: cannot open input file `missing.ps': No such file or directory\n",
         layout={"a.ps": GOOD}),
    Case("input path through a file", ["-B", "a.ps/x"],
         b"Error: cannot open input file `a.ps/x': Not a directory\n",
         layout={"a.ps": GOOD}),
    Case("input not PostScript", ["-B", "a.ps", "notes.txt"],
         NOT_SPS % b"notes.txt",
         layout={"a.ps": GOOD, "notes.txt": b"Dear reader,\nthese are notes.\n"}),
    Case("input truncated inside a nested document",
         ["-B", "a.ps", "b.ps", "cut.ps"],
         b"Error while reading PostScript file `cut.ps':\n"
         b"end of file inside nested document\n",
         layout={"a.ps": GOOD, "b.ps": TWO, "cut.ps": NESTED_CUT}),
    Case("input of NUL bytes only", ["-B", "nul.ps"], NOT_SPS % b"nul.ps",
         layout={"nul.ps": b"\0" * 5000}),
    Case("input of control bytes only", ["-B", "ctl.ps"], NOT_SPS % b"ctl.ps",
         layout={"ctl.ps": CONTROLS}),
    Case("PostScript head, then control and NUL bytes", ["-B", "ctl.ps"],
         b"Error: the input contains no pages, or is not Structured PostScript\n",
         layout={"ctl.ps": b"%!PS-Adobe-3.0\n" + CONTROLS + b"\0" * 100},
         out=b"Input file `ctl.ps' originates from unknown source; >>>> THIS"
             b" MAY NOT WORK <<<<.\n"
             b"Warning: input file `ctl.ps' contains no pages.\n"
             b"Warning: input file `ctl.ps' has no trailer;\n"
             b"\tthe file may be damaged.\n"),
    Case("standard input empty", ["-B", "-"], NOT_SPS % b"-"),
    Case("standard input closed", ["-B", "-"], NOT_SPS % b"-", shell="<&-"),
    # With descriptor 0 closed, an input or output file may be given it.
    Case("standard input closed, run from files", ["-B", "a.ps", "b.ps"], b"",
         rc=0, shell="<&-", layout={"a.ps": GOOD, "b.ps": TWO},
         outputs=("psprint.ps",)),
    # Messages meant for the closed streams must not land in the files that
    # took their descriptors; the failed report is the status.
    Case("standard output and error closed", ["-B", "a.ps"], None,
         deliverable=A4_DUO, shell=">&- 2>&-", layout={"a.ps": GOOD},
         outputs=("psprint_1.ps", "psprint_2.ps")),
]

if hasattr(os, "geteuid") and os.geteuid() != 0:
    # Root reads a file of mode 000 all the same.
    CASES.append(Case("input unreadable", ["-B", "locked.ps"],
                      b"Error: cannot open input file `locked.ps': Permission denied\n",
                      layout={"locked.ps": GOOD}))


class FaultTable(unittest.TestCase):
    def test_cases(self):
        for case in CASES:
            with self.subTest(case.name):
                folder = tempfile.mkdtemp(prefix="qs-faults-")
                try:
                    lay_out(folder, case.layout)
                    if case.name == "input unreadable":
                        os.chmod(os.path.join(folder, "locked.ps"), 0)
                    before = set(os.listdir(folder))
                    r = execute(case, folder)
                    self.assertEqual(r.returncode, case.rc, r.stderr)
                    if case.err is None:
                        self.assertEqual(r.stderr, b"")
                    elif isinstance(case.err, bytes):
                        self.assertEqual(r.stderr, case.err)
                    else:
                        self.assertRegex(r.stderr, case.err)
                    if case.out is not None:
                        self.assertEqual(r.stdout, case.out)
                    after = set(os.listdir(folder))
                    # A failed output is removed, a link to it included.
                    for name in before - after:
                        self.assertIsInstance(case.layout[name], tuple, name)
                        self.assertEqual(case.rc, 1)
                    self.assertEqual(after - before, set(case.outputs) - before)
                    # A failed output is gone, and only on a failed run.
                    self.assertTrue(not case.gone or case.rc == 1)
                    for name in case.gone:
                        self.assertFalse(os.path.lexists(os.path.join(folder, name)),
                                         name + " is left")
                    for name in case.outputs:
                        self.assertFalse(os.path.islink(os.path.join(folder, name)))
                        with open(os.path.join(folder, name), "rb") as f:
                            self.assertIsNone(complete(f.read()), name)
                finally:
                    shutil.rmtree(folder, ignore_errors=True)


PAGE_BODY = (b"0 0 moveto (" + b"x" * 60 + b") show\n") * 27 + b"showpage\n"


def write_big_document(path, size):
    """Writes a document of about `size` bytes; returns its page count."""
    pages = max(1, size // len(PAGE_BODY))
    with open(path, "wb") as f:
        f.write(b"%!PS-Adobe-3.0\n%%Creator: test\n%%EndComments\n%%EndProlog\n")
        chunk = []
        for i in range(pages):
            chunk.append(b"%%%%Page: %d %d\n" % (i + 1, i + 1))
            chunk.append(PAGE_BODY)
            if len(chunk) >= 2000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        f.write(b"%%Trailer\n%%EOF\n")
    return pages


def book_run(folder, args, deliverable=A4_SOLO):
    return subprocess.run([executable(deliverable)] + args, cwd=folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=3600)


class LargeInputs(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qs-large-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    # How the time grows with the input is the benchmark's to judge
    # (bench/run, its linearity check); here only what is written.
    def run_book(self, size):
        """Action B on a document of `size` bytes: every page is placed."""
        pages = write_big_document(os.path.join(self.folder, "big.ps"), size)
        # Past the default range end (label 30000) only with a range.
        r = book_run(self.folder, ["-B", "-p0-2147483647", "big.ps"])
        self.assertEqual(r.returncode, 0, r.stderr[:400])
        self.assertEqual(r.stderr, b"")
        with open(os.path.join(self.folder, "psprint.ps"), "rb") as f:
            out = f.read()
        self.assertIsNone(complete(out))
        self.assertEqual(out.count(PAGE_BODY), pages)

    def test_large_input(self):
        self.run_book(32 << 20)

    @unittest.skipUnless(os.environ.get("QS_HUGE_INPUT"),
                         "set QS_HUGE_INPUT=1 for a 1 GB input")
    def test_one_gigabyte(self):
        self.run_book(1 << 30)


class ManyInputs(unittest.TestCase):
    def test_thousands_of_files_from_an_argument_file(self):
        # More files than the system allows mappings (65530 by default), as
        # far as that stays affordable.
        try:
            with open("/proc/sys/vm/max_map_count") as f:
                count = min(int(f.read()) + 500, 100000)
        except (OSError, ValueError):
            count = 70000
        count -= count % 2
        folder = tempfile.mkdtemp(prefix="qs-many-")
        try:
            names = []
            for i in range(count):
                name = "in/p%06d.ps" % i
                names.append(name)
                lay_out(folder, {name: document(1)})
            with open(os.path.join(folder, "list"), "w") as f:
                f.write("\n".join(names) + "\n")
            r = subprocess.run([executable(A4_SOLO), "-C", "@list"], cwd=folder,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=300)
            self.assertEqual(r.returncode, 0, r.stderr[:400])
            self.assertEqual(r.stderr, b"")
            lines = r.stdout.decode().splitlines()
            self.assertEqual(len(lines), count + 2)
            self.assertEqual(lines[count - 1], "Input file `in/p%06d.ps' "
                             "originates from unknown source; >>>> THIS MAY"
                             " NOT WORK <<<<." % (count - 1))
            self.assertEqual(lines[-1], "This file prints %d sheets of paper."
                             % (count // 2))
            with open(os.path.join(folder, "psprint.ps"), "rb") as f:
                out = f.read()
            self.assertIsNone(complete(out))
            self.assertEqual(page_count(out), count)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
