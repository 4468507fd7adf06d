// LeakSanitizer asks the program for suppressions through this hook when the
// program is built with it; elsewhere nothing calls it. ONNX Runtime, a
// foreign library loaded at run time and never instrumented, keeps a few
// bytes for the life of the process once it has been loaded. Only
// allocations whose stack runs through that library are suppressed: the
// runtime never calls back into our code, so none of ours can hide there.
extern "C" const char* __lsan_default_suppressions() { return "leak:libonnxruntime.so\n"; }
