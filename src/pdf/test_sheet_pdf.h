// The pages of the test sheet as a PDF document of their own, made with the
// library, for the PDF way of --test-sheet.
#ifndef QS_PDF_TEST_SHEET_PDF_H
#define QS_PDF_TEST_SHEET_PDF_H

#include <vector>

#include "pdf/pdf_doc.h"
#include "plan/test_sheet.h"

namespace qs {

// Appends `pages`, each of `width` by `height` points, to `doc` as the
// pages of one more file.
void add_test_sheet(PDF_doc& doc, const std::vector<TestPage>& pages, double width,
                    double height);

}  // namespace qs

#endif
