// The whole program on one generated input: flags from the first line, the
// document from the rest. A run either ends with a user error or writes
// outputs that read back as complete documents: every "%%Page" a page, and
// a last line "%%Pages: N" that counts them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "exit_stub.h"
#include "app/quirestitch.h"
#include "plan/actions.h"
#include "sps/document.h"
#include "sps/input_buffer.h"
#include "sps/output.h"

using qs_fuzz::fail;

namespace {

// The outputs of a PostScript run, then those of a run whose input starts
// as a PDF does.
const char* const kOutputs[] = {"psprint.ps", "psprint_1.ps", "psprint_2.ps",
                                "psprint.pdf", "psprint_1.pdf", "psprint_2.pdf"};
constexpr int kPostScriptOutputs = 3;

// A word of the argument line is kept when it is a flag that writes inside
// the run's folder and asks for a bounded number of blank pages.
bool usable_flag(const std::string& w) {
  if (w.size() < 2 || w[0] != '-' || w[1] == 'o') return false;
  if (w[1] != 'a' && w[1] != 'b') return true;
  int digits = 0;
  for (char c : w) {
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits > 3) return false;
  }
  return true;
}

void check_output(const char* name, char action) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return;
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::size_t last = bytes.rfind('\n', bytes.size() >= 2 ? bytes.size() - 2 : 0);
  std::string last_line = bytes.substr(last == std::string::npos ? 0 : last + 1);
  long pages = -1;
  if (std::sscanf(last_line.c_str(), "%%%%Pages: %ld\n", &pages) != 1 ||
      last_line != "%%Pages: " + std::to_string(pages) + "\n")
    fail("output", std::string(name) + " ends with " + last_line);
  qs::SPS_doc doc;
  const char* error = nullptr;
  if (!qs::read_SPS(qs::InputBuffer::from_string(bytes), doc, &error))
    fail("output", std::string(name) + " reads back with: " + error);
  if (doc.page_count != pages)
    fail("output", std::string(name) + " has " + std::to_string(doc.page_count) +
                       " pages and says " + std::to_string(pages));
  if (!doc.trailer.present()) fail("output", std::string(name) + " has no trailer");
  if (qs::find_action(action)->writes_own_ID &&
      doc.prolog.str().substr(0, sizeof qs::own_ID - 1) != qs::own_ID)
    fail("output", std::string(name) + " lacks the identification line");
}

// A PDF output is whole: its header, and the end of its last section.
void check_pdf_output(const char* name) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return;
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.compare(0, 5, "%PDF-") != 0 ||
      bytes.size() < 6 || bytes.compare(bytes.size() - 6, 6, "%%EOF\n") != 0)
    fail("output", std::string(name) + " is not a whole PDF document");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/qs-fuzz-run-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) fail("work folder", folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t lf = input.find('\n');
  std::string line = lf == std::string::npos ? input : input.substr(0, lf);
  std::string document = lf == std::string::npos ? "" : input.substr(lf + 1);

  std::vector<std::string> args = {"quirestitch"};
  std::istringstream words(line);
  bool twice = false;
  for (std::string w; words >> w;) {
    if (w == "+") twice = true;
    if (usable_flag(w)) args.push_back(w);
  }
  if (args.size() == 1 || args[1].size() != 2 ||
      qs::find_action(args[1][1]) == nullptr)
    args.insert(args.begin() + 1, "-B");
  const char action = args[1][1];
  args.push_back("in.ps");
  if (twice) args.push_back("in.ps");
  {
    std::ofstream f("in.ps", std::ios::binary | std::ios::trunc);
    f << document;
  }
  for (const char* name : kOutputs) std::remove(name);

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const qs::BuildProfile profile{(line.size() & 1) != 0, (line.size() & 2) != 0};

  int status = -1;
  bool help = false;
  std::string err;
  {
    qs_fuzz::CapturedStderr captured;
    try {
      status = qs::run(static_cast<int>(args.size()), argv.data(), profile);
    } catch (const qs_fuzz::ProgramExit& e) {
      status = e.status;
      help = e.status == 0;
    }
    err = captured.text();
  }
  if (help) {
    // --help or --version: the text went to stdout, and no file was made.
    if (!err.empty()) fail("stderr after help", err);
    for (const char* name : kOutputs)
      if (std::ifstream(name)) fail("output left after help", name);
    return 0;
  }
  // Internal failures and write errors are lines that begin ">>>>"; user
  // errors may quote a flag that holds those bytes.
  if (err.compare(0, 4, ">>>>") == 0 || err.find("\n>>>>") != std::string::npos)
    fail("program error", err);
  if (status != 0) {
    if (err.compare(0, 5, "Error") != 0 &&
        err.find("Call is: quirestitch") == std::string::npos)
      fail("error message", err);
    for (const char* name : kOutputs)
      if (std::ifstream(name)) fail("output left after an input error", name);
    return 0;
  }
  if (!err.empty()) fail("stderr after success", err);
  for (int i = 0; i < kPostScriptOutputs; ++i) check_output(kOutputs[i], action);
  for (int i = kPostScriptOutputs; i < 6; ++i) check_pdf_output(kOutputs[i]);
  return 0;
}
