#include "pdf/pdf_doc.h"

#include <qpdf/QPDFExc.hh>

#include <cctype>
#include <cstdio>
#include <new>
#include <set>

#include "base/fatal.h"
#include "input/readfls.h"
#include "pdf/pdf_doc_impl.h"
#include "sps/document.h"

namespace qs {

namespace {

// At most this many of the library's warnings are named in the line.
constexpr std::size_t kWarningsNamed = 3;

[[noreturn]] void fail_to_read(const std::string& name, const std::string& reason) {
  fatal_with(kCannotReadPDF, {name, reason});
}

}  // namespace

std::string library_reason(const std::exception& e) {
  if (const auto* q = dynamic_cast<const QPDFExc*>(&e)) {
    std::string where = q->getObject();
    std::string detail = q->getMessageDetail();
    return where.empty() ? detail : where + ": " + detail;
  }
  return e.what();
}

void warn_about_repairs(PDF_source& source) {
  std::vector<QPDFExc> warnings = source.pdf->getWarnings();
  if (warnings.empty() || source.warned) return;
  source.warned = true;
  // The library opens every repair with the same words; what follows says
  // what was wrong and what was done.
  std::vector<std::string> named;
  std::set<std::string> seen;
  std::size_t more = 0;
  for (const QPDFExc& w : warnings) {
    std::string detail = w.getMessageDetail();
    if (detail == "file is damaged" || !seen.insert(detail).second) continue;
    if (named.size() == kWarningsNamed) {
      ++more;
      continue;
    }
    if (!detail.empty())
      detail[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(detail[0])));
    named.push_back(detail);
  }
  std::string line = "Warning: PDF file `" + source.name + "' is damaged and was repaired";
  for (std::size_t i = 0; i < named.size(); ++i)
    line += (i == 0 ? ": " : "; ") + named[i];
  if (more > 0) line += "; and " + std::to_string(more) + " more";
  line += ".\n";
  std::fputs(line.c_str(), stdout);
}

PDF_doc::PDF_doc() : impl_(std::make_unique<Impl>()) {}
PDF_doc::~PDF_doc() = default;

void PDF_doc::read(const std::string& name, const InputRef& bytes) {
  auto source = std::make_unique<PDF_source>();
  source->name = name;
  source->bytes = bytes;
  std::vector<QPDFObjectHandle> pages;
  try {
    source->pdf = std::make_unique<QPDF>();
    QPDF& pdf = *source->pdf;
    pdf.setSuppressWarnings(true);
    std::string_view b = bytes->bytes();
    // A null password is the empty one: a file that it opens is decrypted.
    pdf.processMemoryFile(name.c_str(), b.data(), b.size(), nullptr);
    // Every page carries its inherited box, rotation and resources, so that
    // it can be placed or copied on its own.
    pdf.pushInheritedAttributesToPage();
    pages = pdf.getAllPages();
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password)
      fatal_with(kPDFEncrypted, {name});
    fail_to_read(name, library_reason(e));
  } catch (const std::bad_alloc&) {
    fail_to_read(name, kOutOfMemory);
  } catch (const std::exception& e) {
    fail_to_read(name, library_reason(e));
  }
  std::printf("Input file `%s' is a PDF document of %zu page%s.\n", name.c_str(),
              pages.size(), pages.size() == 1 ? "" : "s");
  warn_about_repairs(*source);
  if (pages.empty())
    std::printf("Warning: input file `%s' contains no pages.\n", name.c_str());
  std::int32_t number = 0;
  for (QPDFObjectHandle& p : pages)
    impl_->pages.push_back(PDF_page{source.get(), ++number, p});
  impl_->sources.push_back(std::move(source));
}

std::int64_t PDF_doc::page_count() const {
  return static_cast<std::int64_t>(impl_->pages.size());
}

std::int32_t PDF_doc::logical_page_number(std::int64_t index) const {
  if (index < 0 || index >= page_count()) return NO_PAGE;
  return impl_->pages[static_cast<std::size_t>(index)].number;
}

void read_PDF_files(const std::vector<std::string>& names, const InputRef& first,
                    PDF_doc& doc, RunState& state) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    InputRef bytes = i == 0 ? first : open_input(names[i], state);
    if (!is_PDF_input(bytes->bytes())) fatal_with(kCannotMerge, {names[0], names[i]});
    doc.read(names[i], bytes);
  }
  if (doc.page_count() == 0) fatal(kNoPages);
}

SPS_doc page_table(const PDF_doc& doc) {
  SPS_doc table;
  table.pages.resize(static_cast<std::size_t>(doc.page_count()));
  for (std::size_t i = 0; i < table.pages.size(); ++i)
    table.pages[i].log_page_number = doc.logical_page_number(static_cast<std::int64_t>(i));
  table.page_count = static_cast<std::int32_t>(table.pages.size());
  return table;
}

}  // namespace qs
