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

// How deep the page tree may go: the library walks it recursively.
constexpr std::size_t kMaxTreeDepth = 256;
// At most this many blank pages get a warning line of their own.
constexpr int kBlanksNamed = 3;

[[noreturn]] void fail_to_read(const std::string& name, const std::string& reason) {
  fatal_with(kCannotReadPDF, {name, reason});
}

bool is_type(QPDFObjectHandle h, const char* type) {
  if (!h.isDictionary()) return false;
  QPDFObjectHandle t = h.getKey("/Type");
  return t.isName() && t.getName() == type;
}

// A page, or what the library takes for one: a dictionary of no other type.
bool is_page_entry(QPDFObjectHandle kid) {
  return kid.isDictionary() && (!kid.hasKey("/Type") || is_type(kid, "/Page"));
}

// The node the library takes for the root of the page tree: where the
// catalog's /Pages leads, climbing /Parent.
QPDFObjectHandle tree_root(QPDF& pdf) {
  QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
  std::set<QPDFObjGen> seen;
  while (pages.isDictionary() && pages.hasKey("/Parent")) {
    if (pages.isIndirect() && !seen.insert(pages.getObjGen()).second) break;
    pages = pages.getKey("/Parent");
  }
  return pages;
}

// Walks the page tree as the library does, with a stack of its own, before
// the library's recursive walks: ends the program when it is nested deeper
// than kMaxTreeDepth. An entry among /Kids that is not a page (not a
// dictionary, a stream, a dictionary of another type) gives way to an
// empty page of the program's, which goes into `blanks`. A loop is left
// to the library, which reports it.
void check_page_tree(QPDF& pdf, const std::string& name,
                     std::set<QPDFObjGen>& blanks) {
  struct Node {
    QPDFObjectHandle kids;
    int next;
  };
  std::vector<Node> stack;
  std::set<QPDFObjGen> visited;
  auto enter = [&](QPDFObjectHandle node) {
    if (node.isIndirect() && !visited.insert(node.getObjGen()).second) return;
    if (stack.size() == kMaxTreeDepth) fatal_with(kPDFTreeTooDeep, {name});
    stack.push_back(Node{node.getKey("/Kids"), 0});
  };
  QPDFObjectHandle root = tree_root(pdf);
  if (root.isDictionary() && root.hasKey("/Kids")) enter(root);
  while (!stack.empty()) {
    QPDFObjectHandle kids = stack.back().kids;
    const int i = stack.back().next++;
    if (!kids.isArray() || i >= kids.getArrayNItems()) {
      stack.pop_back();
      continue;
    }
    QPDFObjectHandle kid = kids.getArrayItem(i);
    if (kid.isDictionary() && kid.hasKey("/Kids")) {
      enter(kid);
    } else if (!is_page_entry(kid)) {
      QPDFObjectHandle blank = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      blank.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      kids.setArrayItem(i, blank);
      blanks.insert(blank.getObjGen());
    }
  }
}

// The warnings of the entries that stand as blank pages.
void warn_about_blanks(const std::string& name, const std::vector<std::int32_t>& numbers) {
  const int n = static_cast<int>(numbers.size());
  for (int i = 0; i < n && i < kBlanksNamed; ++i)
    std::printf("Warning: PDF file `%s' is damaged: its page %d is not a page "
                "and is left blank.\n", name.c_str(), static_cast<int>(numbers[i]));
  if (n > kBlanksNamed)
    std::printf("Warning: PDF file `%s' is damaged: %d more of its pages are not "
                "pages and are left blank.\n", name.c_str(), n - kBlanksNamed);
}

}  // namespace

bool copy_within_depth(QPDFObjectHandle top, std::set<QPDFObjGen>& walked) {
  // One frame for each container on the way down, with what it holds.
  std::vector<std::vector<QPDFObjectHandle>> stack;
  std::vector<std::size_t> next;
  auto enter = [&](QPDFObjectHandle h, bool is_top) {
    if (is_type(h, "/Pages")) return true;
    if (h.isIndirect()) {
      if (!walked.insert(h.getObjGen()).second) return true;
      if (!is_top && is_type(h, "/Page")) return true;
    }
    std::vector<QPDFObjectHandle> items;
    if (h.isArray()) {
      items = h.getArrayAsVector();
    } else if (h.isDictionary()) {
      for (auto& [key, value] : h.getDictAsMap())
        if (key != "/Parent") items.push_back(value);
    } else if (h.isStream()) {
      items.push_back(h.getDict());
    } else {
      return true;
    }
    if (stack.size() == kMaxObjectDepth) return false;
    stack.push_back(std::move(items));
    next.push_back(0);
    return true;
  };
  if (!enter(top, true)) return false;
  while (!stack.empty()) {
    if (next.back() == stack.back().size()) {
      stack.pop_back();
      next.pop_back();
      continue;
    }
    QPDFObjectHandle h = stack.back()[next.back()++];
    if (!enter(h, false)) return false;
  }
  return true;
}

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
  std::set<QPDFObjGen> blanks;
  try {
    source->pdf = std::make_unique<QPDF>();
    QPDF& pdf = *source->pdf;
    pdf.setSuppressWarnings(true);
    std::string_view b = bytes->bytes();
    // A null password is the empty one: a file that it opens is decrypted.
    pdf.processMemoryFile(name.c_str(), b.data(), b.size(), nullptr);
    // The root of the tree has no parent: viewers read the pages of the
    // catalog's /Pages, where the library would climb to a stray ancestor.
    QPDFObjectHandle top = pdf.getRoot().getKey("/Pages");
    if (top.isDictionary() && top.hasKey("/Parent")) top.removeKey("/Parent");
    check_page_tree(pdf, name, blanks);
    // Every page carries its inherited box, rotation and resources, so that
    // it can be placed or copied on its own.
    pdf.pushInheritedAttributesToPage();
    pages = pdf.getAllPages();
    // Its information dictionary goes into the books.
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    std::set<QPDFObjGen> walked;
    if (!copy_within_depth(info, walked)) fatal_with(kPDFObjectsTooDeep, {name});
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
  std::vector<std::int32_t> blank_numbers;
  for (QPDFObjectHandle& p : pages) {
    const bool blank = blanks.count(p.getObjGen()) != 0;
    impl_->pages.push_back(PDF_page{source.get(), ++number, p, blank});
    if (blank) blank_numbers.push_back(number);
  }
  warn_about_blanks(name, blank_numbers);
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
  if (doc.page_count() == 0) fatal_with(kPDFNoPages, {names[0]});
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
