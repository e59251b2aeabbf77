"""Runs the built executables the way a user does, in a fresh folder.

Each run gets its own temporary folder holding the input files; the chosen
deliverable is linked there under the chosen program name (the name decides
the default action), and the program runs with that folder as its current
directory. The result carries the exit status, both output streams and every
file the run left behind.
"""
import concurrent.futures
import os
import shutil
import subprocess
import tempfile

BUILD_DIR = os.environ.get("QS_BUILD_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build")
FIXTURES = os.environ.get("QS_FIXTURES") or os.path.join(
    os.path.dirname(__file__), "..", "fixtures")

A4_DUO = "quirestitch-a4-duo"
A4_SOLO = "quirestitch-a4-solo"
LETTER_DUO = "quirestitch-letter-duo"
LETTER_SOLO = "quirestitch-letter-solo"
DELIVERABLES = (A4_DUO, A4_SOLO, LETTER_DUO, LETTER_SOLO)


def executable(deliverable):
    path = os.path.join(BUILD_DIR, deliverable)
    if not os.path.exists(path):
        raise RuntimeError("not built: " + path)
    return os.path.abspath(path)


class Result:
    def __init__(self, rc, out, err, files):
        self.rc = rc
        self.out = out  # bytes
        self.err = err  # bytes
        self.files = files  # name -> bytes, files created by the run

    def text(self, name):
        return self.files[name].decode("latin-1")

    def __repr__(self):
        return "Result(rc=%r, out=%r, err=%r, files=%r)" % (
            self.rc, self.out[:400], self.err[:400], sorted(self.files))


def run(args, deliverable=A4_DUO, name="quirestitch", inputs=None,
        stdin=b"", timeout=300, keep=None):
    """Runs `name args...` in a new folder holding `inputs` (name -> bytes).

    `stdin` is bytes, or None for a closed standard input. When `keep` is a
    list, the folder is left in place and its path appended.
    """
    folder = tempfile.mkdtemp(prefix="qs-e2e-")
    try:
        inputs = inputs or {}
        for rel, data in inputs.items():
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        bindir = tempfile.mkdtemp(prefix="qs-bin-")
        program = os.path.join(bindir, name)
        os.symlink(executable(deliverable), program)
        try:
            if stdin is None:
                proc = subprocess.run([program] + list(args), cwd=folder,
                                      stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=timeout,
                                      close_fds=True)
            else:
                proc = subprocess.run([program] + list(args), cwd=folder,
                                      input=stdin, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=timeout)
        finally:
            shutil.rmtree(bindir)
        files = {}
        for root, _, names in os.walk(folder):
            for n in names:
                path = os.path.join(root, n)
                rel = os.path.relpath(path, folder)
                if rel in inputs or os.path.islink(path):
                    continue
                with open(path, "rb") as f:
                    files[rel] = f.read()
        return Result(proc.returncode, proc.stdout, proc.stderr, files)
    finally:
        if keep is not None:
            keep.append(folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def document(pages, creator="test", prolog=b"", setup=b"", trailer=True,
             first_line=b"%!PS-Adobe-3.0\n"):
    """A small DSC document; `pages` is a count or a list of page bodies."""
    if isinstance(pages, int):
        pages = [b"(page %d) show showpage\n" % (i + 1) for i in range(pages)]
    out = [first_line]
    if creator is not None:
        out.append(b"%%Creator: " + creator.encode() + b"\n")
    out.append(b"%%Pages: " + str(len(pages)).encode() + b"\n")
    out.append(b"%%EndComments\n")
    out.append(prolog)
    out.append(b"%%EndProlog\n")
    out.append(b"%%BeginSetup\n" + setup + b"%%EndSetup\n")
    for i, body in enumerate(pages):
        out.append(b"%%%%Page: %d %d\n" % (i + 1, i + 1))
        out.append(body)
    if trailer:
        out.append(b"%%Trailer\n%%EOF\n")
    return b"".join(out)


def page_order(action, count, flags=()):
    """The sheets the page-order oracle gives for a document of `count`
    pages after the action's defaults and `flags` (-b, -a, -s, -p): per
    sheet the physical page indices (front left, front right, back left,
    back right); for action C, per pair (front, back)."""
    proc = subprocess.run([executable("qs_page_order"), action, str(count)]
                          + list(flags), stdout=subprocess.PIPE, check=True)
    return [tuple(int(n) for n in line.split())
            for line in proc.stdout.decode().splitlines()]


def in_parallel(jobs, workers=None):
    """{key: job()} run on threads (at most six, the machine's share); a
    failed job's exception stands in for its result, for the case that
    needs it to report."""
    out = {}
    with concurrent.futures.ThreadPoolExecutor(workers or min(6, os.cpu_count() or 2)) as ex:
        futures = {k: ex.submit(j) for k, j in jobs.items()}
        for k, f in futures.items():
            try:
                out[k] = f.result()
            except Exception as e:  # reported by the case that needs it
                out[k] = e
    return out
