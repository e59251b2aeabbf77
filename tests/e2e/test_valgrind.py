"""The executables under valgrind's memcheck: no invalid read or write on any
run, and no leak on a run that completes. An error run ends the program
without releasing what it holds, so only its memory accesses are checked."""
import os
import resource
import re
import shutil
import subprocess
import tempfile
import unittest

from qstest import A4_DUO, A4_SOLO, BUILD_DIR, LETTER_SOLO, document, executable

VALGRIND = shutil.which("valgrind")


def sanitizer_build():
    """valgrind cannot run programs built with AddressSanitizer."""
    try:
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
            return re.search(r"^QS_SANITIZE:BOOL=(ON|1|TRUE)$", f.read(), re.M) is not None
    except OSError:
        return False


def inputs():
    win311 = document([b"a\nSVDoc restore /SVDoc save def\nshowpage\n"] * 3,
                      creator="Windows PSCRIPT")
    nested = document([b"%%BeginDocument: fig.eps\n%!PS\n%%Page: 1 1\n"
                       b"%%EndDocument\nshowpage\n", b"showpage\n"])
    return {
        "a.ps": document(5),
        # Large enough to be mapped rather than read.
        "big.ps": document([b"%" + b"x" * 1000 + b"\nshowpage\n"] * 100),
        "b.ps": nested.replace(b"\n", b"\r\n"),
        "w.ps": win311,
        "last.ps": document(2)[:-1],  # no LF after the last line
        "cut.ps": document([b"%%BeginDocument: x\n%%Page: 1 1\n"], trailer=False),
        "list": b"a.ps b.ps\n",
    }


# (deliverable, arguments, expected status, standard input)
COMPLETE_RUNS = [
    (A4_SOLO, ["-B", "-s1", "a.ps", "b.ps", "big.ps", "last.ps"], b""),
    (A4_DUO, ["-C", "@list", "-"], document(3)),
    (A4_DUO, ["-F", "-l", "-p2,3,5", "a.ps", "w.ps"], b""),
    (LETTER_SOLO, ["-G", "-r", "-p1-3", "-m-5", "-g2", "w.ps", "b.ps"], b""),
]
ERROR_RUNS = [
    (A4_SOLO, ["-B", "a.ps", "cut.ps"]),  # a reader error after a good input
    (A4_SOLO, ["-B", "-p3-1", "a.ps"]),  # a flag error
    (A4_SOLO, ["-Q", "a.ps"]),  # the usage text
    (A4_DUO, ["-B", "a.ps", "b.ps"]),  # a write error: the file-size limit
]


@unittest.skipIf(sanitizer_build(), "a sanitizer build checks its own memory")
class Memcheck(unittest.TestCase):
    def setUp(self):
        if VALGRIND is None:
            if os.environ.get("CI"):
                self.fail("valgrind is not installed")
            self.skipTest("valgrind is not installed")
        self.folder = tempfile.mkdtemp(prefix="qs-valgrind-")
        for name, data in inputs().items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def memcheck(self, deliverable, args, leaks, stdin=b"", file_size=None):
        log = os.path.join(self.folder, "valgrind.log")
        options = ["--error-exitcode=99", "--log-file=" + log]
        if leaks:
            options += ["--leak-check=full",
                        "--errors-for-leak-kinds=definite,indirect,possible",
                        "--show-leak-kinds=definite,indirect,possible"]
        else:
            options += ["--leak-check=no"]
        r = subprocess.run([VALGRIND, "-q"] + options +
                           [executable(deliverable)] + args,
                           cwd=self.folder, input=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=600,
                           preexec_fn=None if file_size is None else lambda:
                           resource.setrlimit(resource.RLIMIT_FSIZE,
                                              (file_size, file_size)))
        with open(log) as f:
            report = f.read()
        self.assertNotEqual(r.returncode, 99, report)
        self.assertEqual(report, "")
        return r

    def test_complete_runs_are_clean_and_leak_nothing(self):
        for deliverable, args, stdin in COMPLETE_RUNS:
            with self.subTest(args=args):
                r = self.memcheck(deliverable, args, leaks=True, stdin=stdin)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b" produced ", r.stdout)

    def test_error_runs_are_clean(self):
        for deliverable, args in ERROR_RUNS:
            with self.subTest(args=args):
                r = self.memcheck(deliverable, args, leaks=False, file_size=2048)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertRegex(r.stderr, rb"\A(>>>> write error.*\n)*(Error|Action)")


if __name__ == "__main__":
    unittest.main()
