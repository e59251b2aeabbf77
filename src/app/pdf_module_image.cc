// The PDF module's bytes, built into each deliverable: the program is one
// file, and the module it loads is the one it was built with.
#ifdef QS_PDF_MODULE_FILE
asm(".section .rodata.qs_pdf_module,\"a\"\n"
    ".balign 64\n"
    ".globl qs_pdf_module_begin\n"
    "qs_pdf_module_begin:\n"
    ".incbin \"" QS_PDF_MODULE_FILE "\"\n"
    ".globl qs_pdf_module_end\n"
    "qs_pdf_module_end:\n"
    ".previous\n");
#endif
