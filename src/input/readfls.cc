#include "input/readfls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "input/pstypes.h"
#include "run/fatal.h"

namespace qs {

namespace {

constexpr const char kNotSPS[] = "a Structured PostScript file";

bool stdin_consumed = false;

[[noreturn]] void Malloc_failure() {
  fatal("Error: insufficient memory to combine the PostScript files");
}

// The bytes of one input; ends the program when it cannot be opened.
InputRef open_input(const std::string& name) {
  if (name == "-") {
    if (stdin_consumed) return InputBuffer::from_string("");
    stdin_consumed = true;
    return InputBuffer::from_fd(STDIN_FILENO);
  }
  int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) {
    int e = errno;
    fatal("Error: cannot open input file `" + name + "': " +
          std::strerror(e) + "\n");
  }
  InputRef in = InputBuffer::from_fd(fd);
  close(fd);
  return in;
}

void collect_SPS_files(const std::vector<std::string>& names,
                       std::vector<SPS_doc>& docs,
                       const char** doc_no_showpage_code) {
  const PS_type* first_type = nullptr;
  std::size_t first_prolog_length = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    SPS_doc& doc = docs[i];
    const char* error = nullptr;
    int ok;
    try {
      ok = read_SPS(open_input(name), doc, &error);
    } catch (const std::bad_alloc&) {
      ok = 0;
      error = "out of memory";
    }
    if (!ok)
      fatal("Error while reading PostScript file `" + name + "':\n" + error +
            "\n");
    if (doc.first_line.str().substr(0, 4) != "%!PS")
      fatal("Error: input file `" + name + "' is not " + kNotSPS + "\n");
    const PS_type* type = PS_type_of(doc.prolog.str());
    std::printf("Input file `%s' originates from %s.\n", name.c_str(),
                type->name);
    if (i == 0) {
      first_type = type;
      first_prolog_length = doc.prolog.size();
      *doc_no_showpage_code = type->no_showpage_code;
    }
    if (type->patch != nullptr) type->patch(doc);
    const char* first_name = names[0].c_str();
    if (type != first_type) {
      std::printf("Warning: input files `%s' and `%s'\n", first_name,
                  name.c_str());
      std::printf("\toriginate from different sources.\n");
      std::printf("\tThis will almost certainly not work.\n");
    } else {
      std::size_t len = doc.prolog.size();
      std::size_t diff = len > first_prolog_length ? len - first_prolog_length
                                                   : first_prolog_length - len;
      if (diff > 10) {
        std::printf("Warning: input files `%s' and `%s'\n", first_name,
                    name.c_str());
        std::printf("\toriginate from the same source,\n");
        std::printf("\tbut their headers seem to differ.\n");
        std::printf("\tThis may or may not work.\n");
      }
    }
    if (doc.page_count == 0)
      std::printf("Warning: input file `%s' contains no pages.\n", name.c_str());
    if (!doc.trailer.present()) {
      std::printf("Warning: input file `%s' has no trailer;\n", name.c_str());
      std::printf("\tthe file may be damaged.\n");
    }
  }
}

void concat_SPS_files(std::vector<SPS_doc>& docs, SPS_doc& document) {
  SPS_doc& first = docs[0];
  document.first_line = std::move(first.first_line);
  document.prolog = std::move(first.prolog);
  document.setup = std::move(first.setup);
  document.trailer = std::move(first.trailer);
  std::int64_t total = 0;
  for (const SPS_doc& d : docs) total += d.page_count;
  if (total == 0)
    fatal("Error: the input contains no pages, or is not Structured "
          "PostScript\n");
  if (total > std::numeric_limits<std::int32_t>::max()) Malloc_failure();
  std::vector<SPS_page> pages;
  try {
    pages.reserve(static_cast<std::size_t>(total));
    for (SPS_doc& d : docs) {
      for (SPS_page& p : d.pages) pages.push_back(std::move(p));
      for (InputRef& src : d.sources) document.sources.push_back(std::move(src));
    }
  } catch (const std::bad_alloc&) {
    Malloc_failure();
  }
  if (static_cast<std::int64_t>(pages.size()) != total)
    fatal(">>>> PROGRAM ERROR: pages lost\n");
  document.pages = std::move(pages);
  document.page_count = static_cast<std::int32_t>(total);
  for (SPS_doc& d : docs) free_SPS(d);
}

}  // namespace

void read_SPS_files(const std::vector<std::string>& names, SPS_doc& document,
                    const char** doc_no_showpage_code) {
  std::vector<SPS_doc> docs;
  try {
    docs.resize(names.size());
  } catch (const std::bad_alloc&) {
    Malloc_failure();
  }
  collect_SPS_files(names, docs, doc_no_showpage_code);
  concat_SPS_files(docs, document);
}

}  // namespace qs
