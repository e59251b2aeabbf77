"""The Debian package: `cpack -G DEB` makes a .deb that holds exactly what
`cmake --install` installs, under /usr, that lintian passes without an error
or a warning, and that installs with apt-get and removes with dpkg -r,
leaving nothing behind."""
import glob
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import gsutil
import qstest

PACKAGE = "quirestitch"


def installed_tree(root):
    """Path (from the root, with ./) -> ("file", mode) or ("link", target)."""
    tree = {}
    for folder, _, names in os.walk(root):
        for n in names:
            path = os.path.join(folder, n)
            rel = "./" + os.path.relpath(path, root)
            if os.path.islink(path):
                tree[rel] = ("link", os.readlink(path))
            else:
                tree[rel] = ("file", os.stat(path).st_mode & 0o777)
    return tree


def package_tree(deb):
    """The same for the files and links that the package holds."""
    out = subprocess.run(["dpkg-deb", "--contents", deb], check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    tree = {}
    for line in out.splitlines():
        fields = line.split(None, 5)
        mode, name = fields[0], fields[5]
        if mode.startswith("d"):
            continue
        if mode.startswith("l"):
            name, target = name.split(" -> ")
            tree[name] = ("link", target)
        else:
            bits = 0
            for i, c in enumerate(mode[1:]):
                if c != "-":
                    bits |= 1 << (8 - i)
            tree[name] = ("file", bits)
    return tree


def is_installed():
    proc = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}",
                           PACKAGE], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    return proc.stdout.startswith(b"i")


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qs-package-")
        cls.deb = None
        if any(shutil.which(t) is None
               for t in ("cpack", "dpkg-deb", "dpkg-shlibdeps")):
            return
        proc = subprocess.run(
            ["cpack", "-G", "DEB", "--config",
             os.path.join(qstest.BUILD_DIR, "CPackConfig.cmake"),
             "-B", cls.folder],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        cls.cpack_output = proc.stdout.decode(errors="replace")
        debs = glob.glob(os.path.join(cls.folder, "quirestitch_*.deb"))
        if proc.returncode == 0 and len(debs) == 1:
            cls.deb = debs[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        gsutil.require(self, "cpack", "dpkg-deb", "dpkg-shlibdeps")
        self.assertIsNotNone(self.deb, getattr(self, "cpack_output", ""))

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True,
                              stdout=subprocess.PIPE).stdout.decode().strip()

    def test_holds_what_cmake_installs_under_usr(self):
        prefix = os.path.join(self.folder, "prefix")
        subprocess.run(["cmake", "--install", qstest.BUILD_DIR, "--prefix",
                        os.path.join(prefix, "usr")], check=True,
                       stdout=subprocess.DEVNULL)
        expected = installed_tree(prefix)
        self.assertIn("./usr/bin/book-a4", expected)
        self.assertEqual(package_tree(self.deb), expected)

    def test_lintian_finds_nothing(self):
        gsutil.require(self, "lintian")
        # Only a Release build links the PDF module stripped, and the
        # package holds the module as built.
        with open(os.path.join(qstest.BUILD_DIR, "CMakeCache.txt")) as f:
            release = "\nCMAKE_BUILD_TYPE:STRING=Release\n" in f.read()
        if not release:
            self.skipTest("the package of a build other than Release")
        proc = subprocess.run(["lintian", "--fail-on", "error,warning",
                               self.deb], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=600)
        output = proc.stdout.decode(errors="replace")
        tags = [line for line in output.splitlines()
                if re.match(r"[EW]: ", line)]
        self.assertEqual((proc.returncode, tags), (0, []), output)

    def test_sizes_and_files_as_built(self):
        tree = os.path.join(self.folder, "tree")
        subprocess.run(["dpkg-deb", "-x", self.deb, tree], check=True)
        # Installed-Size as dpkg-gencontrol counts: each file in KiB rounded
        # up, one KiB for each link and folder.
        kib = 0
        for folder, dirs, files in os.walk(tree):
            for n in dirs + files:
                path = os.path.join(folder, n)
                if os.path.islink(path) or os.path.isdir(path):
                    kib += 1
                else:
                    kib += -(-os.path.getsize(path) // 1024)
        self.assertEqual(int(self.field("Installed-Size")), kib)
        # The PDF module as the build made it, byte for byte: the programs
        # check the module they load.
        with open(os.path.join(qstest.BUILD_DIR, "module",
                               "quirestitch-pdf.so"), "rb") as f:
            built = f.read()
        with open(os.path.join(tree, "usr/lib/quirestitch/quirestitch-pdf.so"),
                  "rb") as f:
            self.assertEqual(f.read(), built)
        # The changelog's latest entry is this package's version.
        with gzip.open(os.path.join(tree, "usr/share/doc", PACKAGE,
                                    "changelog.gz")) as f:
            first = f.readline().decode()
        self.assertEqual(first.split()[:2],
                         [PACKAGE, "(%s)" % self.field("Version")])

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), PACKAGE)
        version = subprocess.run(
            [os.path.join(qstest.BUILD_DIR, qstest.A4_DUO), "--version"],
            stdout=subprocess.PIPE, check=True).stdout.decode().split()[1]
        self.assertEqual(self.field("Version"), version)
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True,
                              stdout=subprocess.PIPE).stdout.decode().strip()
        self.assertEqual(self.field("Architecture"), arch)
        # The C and C++ runtimes, as dpkg-shlibdeps found them.
        depends = self.field("Depends")
        for library in ("libc6", "libstdc++6"):
            self.assertIn(library, depends)

    def test_install_and_remove(self):
        if os.geteuid() != 0:
            self.skipTest("installing the package needs root")
        if is_installed() or os.path.lexists("/usr/bin/quirestitch-a4-duo"):
            self.skipTest("quirestitch is installed on this machine already; "
                          "the test would remove it")
        paths = sorted("/" + p[2:] for p in package_tree(self.deb))
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        try:
            proc = subprocess.run(
                ["apt-get", "install", "-y", self.deb],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                timeout=300)
            self.assertEqual(proc.returncode, 0, proc.stdout.decode())
            self.assertTrue(is_installed())
            for path in paths:
                self.assertTrue(os.path.lexists(path), path)
            # An installed link runs its action; man finds the page under
            # the link's name.
            work = os.path.join(self.folder, "run")
            os.mkdir(work)
            with open(os.path.join(work, "in.ps"), "wb") as f:
                f.write(qstest.document(3))
            run = subprocess.run(["/usr/bin/glue-letter-solo", "in.ps"],
                                 cwd=work, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=60)
            self.assertEqual((run.returncode, run.stderr), (0, b""))
            self.assertIn(b"`Spinepaste' produced one file, `psprint.ps'.",
                          run.stdout)
            if shutil.which("man"):
                where = subprocess.run(["man", "-w", "book-a4"],
                                       stdout=subprocess.PIPE, timeout=60)
                # man follows the link to the page itself.
                self.assertEqual(where.stdout.strip(),
                                 b"/usr/share/man/man1/quirestitch.1.gz")
        finally:
            removed = subprocess.run(["dpkg", "-r", PACKAGE], env=env,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, timeout=300)
        self.assertEqual(removed.returncode, 0, removed.stdout.decode())
        self.assertFalse(is_installed())
        for path in paths:
            self.assertFalse(os.path.lexists(path), path)


if __name__ == "__main__":
    unittest.main()
