#include "input/readfls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/fatal.h"
#include "base/fd.h"
#include "input/pstypes.h"

namespace qs {

namespace {

constexpr const char kStandardInput[] = "-";
// Headers of one producer that differ by more bytes than this draw a warning.
constexpr std::size_t kHeaderTolerance = 10;

// Room for `count` entries in `block`, or the end of the program: it never
// returns without memory.
template <typename T>
void Malloc(std::vector<T>& block, std::size_t count) {
  try {
    block.reserve(count);
  } catch (const std::bad_alloc&) {
    fatal(kNoMemoryToCombine);
  } catch (const std::length_error&) {
    fatal(kNoMemoryToCombine);
  }
}

// The input's file as it was opened, for the outputs to be kept from.
void remember_identity(int fd, const std::string& name, RunState& state) {
  InputIdentity id;
  id.path = name;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.known = true;
  }
  state.inputs.push_back(std::move(id));
}

void print_warning_head(const std::string& first, const std::string& name) {
  std::printf("Warning: input files `%s' and `%s'\n", first.c_str(),
              name.c_str());
}

// Warns when an input comes from another producer than the first, or from
// the same with a prolog of a length that differs by more than the tolerance.
void compare_with_first(const std::string& first_name, const PS_type* first_type,
                        std::size_t first_prolog_length, const std::string& name,
                        const PS_type* type, std::size_t length) {
  if (type != first_type) {
    print_warning_head(first_name, name);
    std::printf("\toriginate from different sources.\n");
    std::printf("\tThis will almost certainly not work.\n");
    return;
  }
  std::size_t difference = length > first_prolog_length
                               ? length - first_prolog_length
                               : first_prolog_length - length;
  if (difference > kHeaderTolerance) {
    print_warning_head(first_name, name);
    std::printf("\toriginate from the same source,\n");
    std::printf("\tbut their headers seem to differ.\n");
    std::printf("\tThis may or may not work.\n");
  }
}

// Reads, tests, recognises, reports, patches and compares each input in turn.
void collect_SPS_files(const std::vector<std::string>& names,
                       std::vector<SPS_doc>& docs,
                       const char** doc_no_showpage_code, RunState& state,
                       const InputRef& first) {
  const PS_type* first_type = nullptr;
  std::size_t first_prolog_length = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    SPS_doc& doc = docs[i];
    const char* error = nullptr;
    int ok;
    bool mapped = false;
    try {
      InputRef in = i == 0 && first != nullptr ? first : open_input(name, state);
      if (is_PDF_input(in->bytes())) fatal_with(kCannotMerge, {name, names[0]});
      // A mapped input cut short ends the run at once, from the guard:
      // what the earlier inputs printed is out by then.
      mapped = in->mapped();
      if (mapped) std::fflush(stdout);
      ok = read_SPS(in, doc, &error);
    } catch (const std::bad_alloc&) {
      ok = 0;
      error = kOutOfMemory;
    }
    if (!ok) fatal_with(kReadError, {name, error});
    if (doc.first_line.str().substr(0, 4) != "%!PS") fatal_with(kNotSPS, {name});

    const PS_type* type = PS_type_of(doc.prolog.str());
    std::printf("Input file `%s' originates from %s.\n", name.c_str(),
                type->name);
    if (mapped && type->patch != nullptr) std::fflush(stdout);
    if (i == 0) {
      first_type = type;
      first_prolog_length = doc.prolog.size();
    }
    // Patches touch page texts and the trailer only: the prolog keeps its
    // length for the comparison below.
    if (type->patch != nullptr) type->patch(doc);
    if (*doc_no_showpage_code == nullptr)
      *doc_no_showpage_code = type->no_showpage_code;

    compare_with_first(names[0], first_type, first_prolog_length, name, type,
                       doc.prolog.size());
    if (doc.page_count == 0)
      std::printf("Warning: input file `%s' contains no pages.\n", name.c_str());
    if (!doc.trailer.present()) {
      std::printf("Warning: input file `%s' has no trailer;\n", name.c_str());
      std::printf("\tthe file may be damaged.\n");
    }
  }
}

// The first input's head and trailer, then every page of every input in
// order; the page texts and the input bytes they point into are moved.
void concat_SPS_files(std::vector<SPS_doc>& docs, SPS_doc& document) {
  SPS_doc& first = docs[0];
  document.first_line = std::move(first.first_line);
  document.prolog = std::move(first.prolog);
  document.setup = std::move(first.setup);
  document.trailer = std::move(first.trailer);

  std::int64_t total = 0;
  std::size_t source_count = 0;
  for (const SPS_doc& d : docs) {
    total += d.page_count;
    source_count += d.sources.size();
  }
  if (total == 0) fatal(kNoPages);
  if (total > std::numeric_limits<std::int32_t>::max()) fatal(kNoMemoryToCombine);

  // The first input's page vector becomes the merged one: with one input
  // no page record is copied.
  std::vector<SPS_page> pages = std::move(first.pages);
  std::int64_t copied = static_cast<std::int64_t>(pages.size());
  Malloc(pages, static_cast<std::size_t>(total));
  Malloc(document.sources, source_count);
  for (SPS_doc& d : docs) {
    if (&d != &first)
      for (SPS_page& p : d.pages) {
        pages.push_back(std::move(p));
        ++copied;
      }
    for (InputRef& source : d.sources)
      document.sources.push_back(std::move(source));
  }
  if (copied != total) fatal(kPagesLost);
  document.pages = std::move(pages);
  document.page_count = static_cast<std::int32_t>(copied);
  for (SPS_doc& d : docs) free_SPS(d);
}

}  // namespace

bool is_PDF_input(std::string_view bytes) {
  return bytes.substr(0, kPDFMagic.size()) == kPDFMagic;
}

InputRef open_input(const std::string& name, RunState& state) {
  InputRef in;
  if (name == kStandardInput) {
    if (state.stdin_consumed) return InputBuffer::from_string("");
    state.stdin_consumed = true;
    remember_identity(STDIN_FILENO, name, state);
    in = InputBuffer::from_fd(STDIN_FILENO, name);
  } else {
    FileDescriptor fd(name.c_str(), O_RDONLY);
    if (!fd.valid()) fatal_with(kCannotOpenInput, {name, std::strerror(errno)});
    remember_identity(fd.get(), name, state);
    in = InputBuffer::from_fd(fd.get(), name);
  }
  if (in->read_error() != 0)
    fatal_with(kCannotReadInput, {name, std::strerror(in->read_error())});
  return in;
}

void read_SPS_files(const std::vector<std::string>& names, SPS_doc& document,
                    const char** doc_no_showpage_code, RunState& state,
                    const InputRef& first) {
  std::vector<SPS_doc> docs;
  Malloc(docs, names.size());
  docs.resize(names.size());
  *doc_no_showpage_code = nullptr;
  collect_SPS_files(names, docs, doc_no_showpage_code, state, first);
  concat_SPS_files(docs, document);
}

}  // namespace qs
